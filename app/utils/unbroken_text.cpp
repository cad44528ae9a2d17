/*
 * Copies the text piece by piece between the places where Qt would allow a line break, closing
 * each one on the way.
 */
#include "utils/unbroken_text.h"

#include <QTextBoundaryFinder>

QString unbrokenText(const QString &text)
{
    constexpr QChar noBreakSpace(0x00A0);
    constexpr QChar wordJoiner(0x2060);
    QString out;
    out.reserve(text.size() + 4);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    qsizetype copied = 0;
    // The boundary at the very end stops the loop, so the phrase may still be followed by a break.
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary()) {
        out += QStringView(text).mid(copied, at - copied);
        copied = at;
        // A break after spaces: they become spaces that hold their neighbours.
        if (!out.endsWith(QLatin1Char(' '))) {
            out += wordJoiner;
            continue;
        }
        // The whole run of spaces is changed, not just the last one.
        for (qsizetype i = out.size() - 1; i >= 0 && out.at(i) == QLatin1Char(' '); --i)
            out[i] = noBreakSpace;
    }
    out += QStringView(text).mid(copied);
    return out;
}
