/*
 * Adds two invisible characters to a non-empty text, one on each side.
 */
#include "utils/isolated_text.h"

QString isolatedText(const QString &value)
{
    if (value.isEmpty())
        return value;
    constexpr QChar firstStrongIsolate(0x2068);
    constexpr QChar popDirectionalIsolate(0x2069);
    return firstStrongIsolate + value + popDirectionalIsolate;
}
