#pragma once

#include <QQuickItem>
#include <QString>

namespace quillora::test {

// The first item at or below `from` (depth first) whose "text" property is `text`; null if none.
inline QQuickItem *itemShowing(QQuickItem *from, const QString &text)
{
    if (from->property("text").toString() == text)
        return from;
    for (QQuickItem *child : from->childItems()) {
        if (QQuickItem *hit = itemShowing(child, text))
            return hit;
    }
    return nullptr;
}

} // namespace quillora::test
