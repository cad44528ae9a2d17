#pragma once

#include <QString>

// A short phrase that must stay on one line wherever it is shown (a duration such as "3 h 35 min"
// or "3時間35分"): every place where a line may break inside it is closed, a space by turning it
// into a no-break space, any other place (between a number and a CJK unit, after a hyphen) by a
// word joiner. The text reads the same; only where a line may end changes. Breaks before and after
// the phrase are left as they were.
QString unbrokenText(const QString &text);
