#include "utils/row_merge.h"

namespace row_merge {

QVariantMap editedOnto(const QVariantMap &opened, const QVariantMap &edited, const QVariantMap &stored)
{
    QVariantMap out = stored;
    for (auto it = edited.cbegin(); it != edited.cend(); ++it) {
        const auto before = opened.constFind(it.key());
        const bool changed = before == opened.cend() ? !it.value().isNull() : before.value() != it.value();
        if (changed)
            out.insert(it.key(), it.value());
    }
    // A field the form cleared (present when it opened, absent now) is cleared too.
    for (auto it = opened.cbegin(); it != opened.cend(); ++it) {
        if (!edited.contains(it.key()) && !it.value().isNull())
            out.remove(it.key());
    }
    return out;
}

} // namespace row_merge
