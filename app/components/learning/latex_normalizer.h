#pragma once

#include <QList>
#include <QString>

// Texts written by the AI tutor mix prose with TeX in several notations. These pure functions turn
// such a text into prose with "$"/"$$"-delimited formulas, split it into what the math text view
// shows, and prepare each formula for the typesetter.

// Rewrites `text` so that every formula it can find is delimited by "$" (inline) or "$$" (display).
// Never fails; an empty text comes back unchanged.
QString normalizeLatexForMathEquation(const QString &text);

namespace latex_text {

// Whether a trimmed line reads as a formula rather than prose (scored on "=", a few commands and
// sub/superscripts, against the number of words).
bool looksLikeEquationLine(const QString &trimmedLine);

// A formula's TeX as the typesetter gets it: trimmed; a multi-line formula without an environment
// of its own is wrapped in an "aligned" environment with every line aligned at its left.
QString normalizeMathTex(const QString &tex);

// True when prepared TeX spans several lines (a TeX line break or a line feed).
bool isMultiLineTex(const QString &tex);

// One piece of a math text: prose, a formula in the line, or a formula shown as its own block.
struct MathSpan {
    enum Kind { Plain, Inline, Block };
    Kind kind = Plain;
    // Prose for a plain span, prepared TeX for a formula.
    QString text;
    // The formula as it stood between its delimiters (shown when the typesetter cannot parse it).
    QString raw;
    bool operator==(const MathSpan &other) const = default;
};

// Splits a "$"/"$$"-delimited text into spans, left to right. A text without any formula gives a
// single plain span (or none when empty). An inline formula that spans several lines is a block.
QList<MathSpan> splitMathText(const QString &text);

// A readable stand-in for a formula while the typesetter is not ready (or not there at all):
// Greek letters and common operators as their characters, simple sub/superscripts as Unicode
// sub/superscript digits and letters, simple fractions as "a/b" (½ and friends where they exist).
QString unicodeApproximation(const QString &tex);

} // namespace latex_text
