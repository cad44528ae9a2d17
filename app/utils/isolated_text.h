#pragma once

#include <QString>

// A value set into a line of text (a grading scale's name, a file's size or date, a subject): set
// between a first-strong isolate (U+2068) and its pop (U+2069). The value then takes its direction
// from its own first letter, left to right when it has none ("0 - 100% (60+)", "1-10"), and neither
// it nor the text around it reorders the other, in a line of either direction: its digits do not
// turn into the Arabic numbers of an Arabic sentence, and its brackets and signs stay with it.
// Qt's text layout honours the isolates (tst_isolated_text lays such lines out and reads their
// order). An empty value stays empty.
QString isolatedText(const QString &value);
