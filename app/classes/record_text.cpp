/*
 * Formats doubles and date-times for debug texts. A UTC moment is converted to local time before
 * printing.
 */
#include "classes/record_text.h"

#include "utils/value_readers.h"

namespace record_text {

QString of(double value)
{
    return record_values::doubleToText(value);
}

QString of(const QDateTime &dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace record_text
