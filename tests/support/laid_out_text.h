#pragma once

#include <QFont>
#include <QList>
#include <QString>

namespace quillora::test {

// Where a character of a line stands once Qt has laid the line out.
struct LaidOutChar {
    qreal x;
    qsizetype at; // its index in the text
};

// The text's characters from left to right, laid out in `font` on one line as a Text item lays it
// out (its direction from its first strong letter), read from where their glyphs stand. Format
// characters (isolates, marks) draw nothing and are left out; the characters of one glyph keep their
// order in the text.
QList<LaidOutChar> laidOutLine(const QString &text, const QFont &font);

// The characters of text[from, from + length) in the order they stand on the line, left to right.
QString shownOrder(const QString &text, const QList<LaidOutChar> &line, qsizetype from, qsizetype length);

} // namespace quillora::test
