/*
 * Gets visual order by asking QTextLayout for each character's glyph position, sorting by x, then
 * picking a range of text indices from that sorted list.
 */
#include "laid_out_text.h"

#include <QGlyphRun>
#include <QTextLayout>

#include <algorithm>

namespace quillora::test {

QList<LaidOutChar> laidOutLine(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Only one line is created, so the width must be large enough that nothing wraps out of it.
    line.setLineWidth(100000);
    layout.endLayout();
    QList<LaidOutChar> placed;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text.at(at).category() == QChar::Other_Format)
            continue;
        for (const QGlyphRun &run : line.glyphRuns(int(at), 1)) {
            if (!run.positions().isEmpty()) {
                placed.append({run.positions().first().x(), at});
                break;
            }
        }
    }
    // Stable, so characters with equal x stay in index order.
    std::stable_sort(placed.begin(), placed.end(), [](const LaidOutChar &a, const LaidOutChar &b) { return a.x < b.x; });
    return placed;
}

QString shownOrder(const QString &text, const QList<LaidOutChar> &line, qsizetype from, qsizetype length)
{
    QString out;
    for (const LaidOutChar &c : line) {
        // Half-open: from 2 with length 3 takes indices 2, 3 and 4.
        if (c.at >= from && c.at < from + length)
            out += text.at(c.at);
    }
    return out;
}

} // namespace quillora::test
