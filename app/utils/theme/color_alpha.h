#pragma once

#include <QColor>

namespace theme {

// The colour with its alpha replaced (0..1), as painted items tint their strokes and fills.
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace theme
