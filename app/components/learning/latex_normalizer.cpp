/*
 * Prepares text with LaTeX in it for display. normalizeLatexForMathEquation() brings delimiters to
 * the dollar form or, in text without any, guesses line by line what is math. splitMathText() then
 * cuts dollar-delimited text into plain, inline and block spans and passes each formula through
 * normalizeMathTex(), which wraps loose multi-line TeX in an aligned environment.
 * unicodeApproximation() is a separate path that turns TeX into a single line of ordinary
 * characters, using a small recursive reader with one shared position.
 */
#include "components/learning/latex_normalizer.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// A letter, then letters or digits, then one or more "_" or "^" suffixes (a braced group or a run of
// letters and digits), standing on its own: the bare sub/superscripted tokens of a prose line.
const QRegularExpression &scriptTokenPattern()
{
    // Group 1 is the character before the token and group 2 the token itself. The character after
    // it is only looked at, not consumed, so in "x_1 x_2" the space is still free to serve as
    // group 1 of the second match.
    static const QRegularExpression re(QStringLiteral(
        "(^|[^A-Za-z0-9])([A-Za-z][A-Za-z0-9]*(?:_\\{[^}]+\\}|_[A-Za-z0-9]+|\\^\\{[^}]+\\}|\\^[A-Za-z0-9]+)+)(?![A-Za-z0-9])"));
    return re;
}

QString wrapScriptTokens(const QString &line)
{
    QString out;
    qsizetype last = 0;
    auto it = scriptTokenPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += line.mid(last, m.capturedStart(0) - last);
        // The match includes the character before the token, so it is written back outside the
        // dollars: "Find x_1 now" becomes "Find $x_1$ now".
        out += m.captured(1) + QLatin1Char('$') + m.captured(2) + QLatin1Char('$');
        last = m.capturedEnd(0);
    }
    out += line.mid(last);
    return out;
}

} // namespace

QString normalizeLatexForMathEquation(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString s = text;
    s.replace(QStringLiteral("\\("), QStringLiteral("$"));
    s.replace(QStringLiteral("\\)"), QStringLiteral("$"));
    s.replace(QStringLiteral("\\["), QStringLiteral("$$"));
    s.replace(QStringLiteral("\\]"), QStringLiteral("$$"));
    // Removed ahead of the dollar check, so that text which is already delimited loses the command
    // too.
    s.remove(QStringLiteral("\\nobreak"));
    // Any delimiter means the text is delimited already.
    if (s.contains(QLatin1Char('$')))
        return s;

    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = s.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // An equation line loses its indentation and becomes display math as a whole. Any other
        // line keeps its spacing, and only its scripted tokens are wrapped: "a_1 + b_2" scores 2,
        // too little for an equation, and becomes "$a_1$ + $b_2$".
        if (latex_text::looksLikeEquationLine(trimmed))
            line = QStringLiteral("$$") + trimmed + QStringLiteral("$$");
        else
            line = wrapScriptTokens(line);
    }
    return lines.join(QLatin1Char('\n'));
}

namespace latex_text {

// Weighs signs of math against the number of words. "E = mc^2" gets 2 for the equals sign and 1
// for the caret, has no word of three letters, and passes with a score of 3. A line with a dollar
// sign is refused, which keeps delimited math from being wrapped twice.
bool looksLikeEquationLine(const QString &line)
{
    if (line.isEmpty() || line.contains(QLatin1Char('$')))
        return false;
    int score = line.contains(QLatin1Char('=')) ? 2 : 0;
    static const QStringList commands = {QStringLiteral("\\frac"), QStringLiteral("\\sqrt"), QStringLiteral("\\sum"),
        QStringLiteral("\\int"), QStringLiteral("\\lim"), QStringLiteral("\\cdot"), QStringLiteral("\\times"),
        QStringLiteral("\\quad")};
    // Each listed command counts once, however often it occurs in the line.
    for (const QString &command : commands)
        if (line.contains(command))
            ++score;
    // The cap means that underscores alone, as in a long snake_case name, reach at most 2 and
    // cannot make an equation.
    score += int(std::min<qsizetype>(line.count(QLatin1Char('_')), 2));
    score += int(std::min<qsizetype>(line.count(QLatin1Char('^')), 2));

    static const QRegularExpression commandPattern(QStringLiteral("\\\\[a-zA-Z]+"));
    // The ranges take in accented Latin letters but leave out the multiplication and division
    // signs that sit between them.
    static const QRegularExpression wordPattern(QStringLiteral("[A-Za-z\\x{C0}-\\x{D6}\\x{D8}-\\x{F6}\\x{F8}-\\x{FF}]{3,}"));
    QString prose = line;
    // Commands are blanked first, or a name such as "frac" would count as a word of prose.
    prose.replace(commandPattern, QStringLiteral(" "));
    int words = 0;
    auto it = wordPattern.globalMatch(prose);
    while (it.hasNext()) {
        it.next();
        ++words;
    }
    // A higher score allows more prose: with 8 words, a score of 3 fails and a score of 4 passes.
    return (score >= 3 && words <= 6) || (score >= 4 && words <= 10);
}

bool isMultiLineTex(const QString &tex)
{
    return tex.contains(QStringLiteral("\\\\")) || tex.contains(QLatin1Char('\n'));
}

// Single-line TeX is only trimmed. "a=1" and "b=2" on two lines become "& a=1\\& b=2" inside an
// aligned environment. A second pass leaves the result alone, because it then contains a \begin.
QString normalizeMathTex(const QString &tex)
{
    QString t = tex.trimmed();
    if (t.isEmpty() || !isMultiLineTex(t))
        return t;
    static const QRegularExpression environment(QStringLiteral("\\\\begin\\{([a-zA-Z*]+)\\}"));
    // An environment already in the text arranges its own rows, so nothing is added around it.
    if (t.contains(environment))
        return t;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\n"), QStringLiteral("\\\\"));
    // Alignment marks already present are kept; extra ones would shift the columns.
    if (!t.contains(QLatin1Char('&'))) {
        // Every line starts with an alignment mark, so that all lines align at their left.
        static const QRegularExpression lineStart(QStringLiteral("(^|\\\\\\\\)\\s*"));
        t.replace(lineStart, QStringLiteral("\\1& "));
    }
    return QStringLiteral("\\begin{aligned}\n") + t + QStringLiteral("\n\\end{aligned}");
}

// Returns the spans in text order: "Let $x$ be" gives Plain "Let ", Inline "x" and Plain " be". A
// dollar sign without a partner stays in the plain text, and empty text gives an empty list.
QList<MathSpan> splitMathText(const QString &text)
{
    // Inline "$...$" is tried before display "$$...$$"; content may not end in a backslash, and
    // inline content needs at least one character, so "$$x$$" is display math.
    static const QRegularExpression pattern(
        QStringLiteral("((\\$)([^\\$]*[^\\\\\\$])(\\$)|(\\$\\$)([^\\$\\$]*[^\\\\\\$\\$])(\\$\\$))"));
    QList<MathSpan> spans;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart(0) > last)
            spans.append({MathSpan::Plain, text.mid(last, m.capturedStart(0) - last), {}});
        // Group 3 belongs to the inline alternative and has start -1 when the display alternative
        // matched, whose content is group 6.
        const bool inlineMath = m.capturedStart(3) >= 0;
        const QString raw = inlineMath ? m.captured(3) : m.captured(6);
        const QString tex = normalizeMathTex(raw);
        // Single-dollar math that spans several lines also becomes a block. The wrapped form from
        // normalizeMathTex() contains newlines, so it passes this test as well.
        const bool block = !inlineMath || isMultiLineTex(tex);
        spans.append({block ? MathSpan::Block : MathSpan::Inline, tex, raw});
        last = m.capturedEnd(0);
    }
    if (last < text.size())
        spans.append({MathSpan::Plain, text.mid(last), {}});
    return spans;
}

// ---------------------------------------------------------------------------------------------
// Unicode approximation

namespace {

// Keys are command names without the backslash. item() shows a name that is not listed here as it
// is written.
const QHash<QString, QString> &symbolTable()
{
    static const QHash<QString, QString> table = {
        {"alpha", "α"}, {"beta", "β"}, {"gamma", "γ"}, {"delta", "δ"}, {"epsilon", "ε"}, {"varepsilon", "ε"},
        {"zeta", "ζ"}, {"eta", "η"}, {"theta", "θ"}, {"vartheta", "ϑ"}, {"iota", "ι"}, {"kappa", "κ"},
        {"lambda", "λ"}, {"mu", "μ"}, {"nu", "ν"}, {"xi", "ξ"}, {"pi", "π"}, {"rho", "ρ"}, {"sigma", "σ"},
        {"tau", "τ"}, {"upsilon", "υ"}, {"phi", "φ"}, {"varphi", "φ"}, {"chi", "χ"}, {"psi", "ψ"},
        {"omega", "ω"}, {"Gamma", "Γ"}, {"Delta", "Δ"}, {"Theta", "Θ"}, {"Lambda", "Λ"}, {"Xi", "Ξ"},
        {"Pi", "Π"}, {"Sigma", "Σ"}, {"Phi", "Φ"}, {"Psi", "Ψ"}, {"Omega", "Ω"},
        {"cdot", "·"}, {"times", "×"}, {"div", "÷"}, {"pm", "±"}, {"mp", "∓"}, {"le", "≤"}, {"leq", "≤"},
        {"ge", "≥"}, {"geq", "≥"}, {"ne", "≠"}, {"neq", "≠"}, {"approx", "≈"}, {"equiv", "≡"}, {"sim", "∼"},
        {"infty", "∞"}, {"to", "→"}, {"rightarrow", "→"}, {"leftarrow", "←"}, {"Rightarrow", "⇒"},
        {"Leftarrow", "⇐"}, {"Leftrightarrow", "⇔"}, {"implies", "⇒"}, {"iff", "⇔"}, {"sum", "∑"},
        {"prod", "∏"}, {"int", "∫"}, {"oint", "∮"}, {"partial", "∂"}, {"nabla", "∇"}, {"in", "∈"},
        {"notin", "∉"}, {"subset", "⊂"}, {"subseteq", "⊆"}, {"cup", "∪"}, {"cap", "∩"}, {"emptyset", "∅"},
        {"forall", "∀"}, {"exists", "∃"}, {"neg", "¬"}, {"land", "∧"}, {"lor", "∨"}, {"circ", "∘"},
        {"degree", "°"}, {"ldots", "…"}, {"cdots", "⋯"}, {"dots", "…"}, {"quad", " "}, {"qquad", "  "},
        {"angle", "∠"}, {"perp", "⊥"}, {"parallel", "∥"}, {"propto", "∝"}, {"prime", "′"},
        {"sin", "sin"}, {"cos", "cos"}, {"tan", "tan"}, {"log", "log"}, {"ln", "ln"}, {"exp", "exp"},
        {"lim", "lim"}, {"max", "max"}, {"min", "min"}, {"det", "det"},
    };
    return table;
}

// Returns a null QChar when there is no raised form, which script() takes as its sign to fall
// back. Both the hyphen and the minus sign are listed because item() has already turned a hyphen
// into a minus sign: "x^{-1}" gives "x⁻¹".
QChar superscriptOf(QChar c)
{
    static const QHash<QChar, QChar> map = {{'0', u'⁰'}, {'1', u'¹'}, {'2', u'²'}, {'3', u'³'}, {'4', u'⁴'},
        {'5', u'⁵'}, {'6', u'⁶'}, {'7', u'⁷'}, {'8', u'⁸'}, {'9', u'⁹'}, {'+', u'⁺'}, {'-', u'⁻'}, {'=', u'⁼'},
        {'(', u'⁽'}, {')', u'⁾'}, {'n', u'ⁿ'}, {'i', u'ⁱ'}, {'x', u'ˣ'}, {'y', u'ʸ'}, {'a', u'ᵃ'}, {'b', u'ᵇ'},
        {'k', u'ᵏ'}, {'m', u'ᵐ'}, {'t', u'ᵗ'}, {u'−', u'⁻'}};
    return map.value(c);
}

QChar subscriptOf(QChar c)
{
    static const QHash<QChar, QChar> map = {{'0', u'₀'}, {'1', u'₁'}, {'2', u'₂'}, {'3', u'₃'}, {'4', u'₄'},
        {'5', u'₅'}, {'6', u'₆'}, {'7', u'₇'}, {'8', u'₈'}, {'9', u'₉'}, {'+', u'₊'}, {'-', u'₋'}, {'=', u'₌'},
        {'(', u'₍'}, {')', u'₎'}, {'a', u'ₐ'}, {'e', u'ₑ'}, {'i', u'ᵢ'}, {'j', u'ⱼ'}, {'k', u'ₖ'}, {'n', u'ₙ'},
        {'o', u'ₒ'}, {'x', u'ₓ'}, {'m', u'ₘ'}, {'t', u'ₜ'}};
    return map.value(c);
}

// A recursive reader over the TeX string. sequence(), argument() and item() all advance the same
// position m_i, so the order in which they are called decides what each one reads.
class Approximator {
public:
    explicit Approximator(const QString &tex) : m_s(tex) {}

    // Good for one call per object, since the position is not reset; a second call would return an
    // empty string.
    QString run() { return sequence(false); }

private:
    // Reads items up to the end, or up to the closing brace of a group when `inGroup`.
    QString sequence(bool inGroup)
    {
        QString out;
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i);
            // Inside a group this brace ends it; at the top level it is a stray and is skipped. A
            // group that is never closed ends with the text.
            if (c == u'}') {
                ++m_i;
                if (inGroup)
                    return out;
                continue;
            }
            if (c == u'^' || c == u'_') {
                ++m_i;
                // Only one argument is raised or lowered, as in TeX: "x^12" gives "x¹2", while
                // "x^{12}" gives "x¹²".
                out += script(argument(), c == u'^');
                continue;
            }
            out += item();
        }
        return out;
    }

    // One argument of a command or script: a braced group or a single item.
    QString argument()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        if (m_i >= m_s.size())
            return {};
        if (m_s.at(m_i) == u'{') {
            ++m_i;
            return sequence(true);
        }
        return item();
    }

    // Reads one item and moves past it. The caller must make sure that m_i is inside the text,
    // because the first character is read unchecked.
    QString item()
    {
        const QChar c = m_s.at(m_i);
        if (c == u'{') {
            ++m_i;
            return sequence(true);
        }
        if (c == u'&') {
            ++m_i;
            return {};
        }
        if (c == u'-') {
            ++m_i;
            return QStringLiteral("−");
        }
        if (c != u'\\') {
            ++m_i;
            return c;
        }
        ++m_i;
        if (m_i >= m_s.size())
            return {};
        if (!m_s.at(m_i).isLetter()) {
            const QChar escaped = m_s.at(m_i++);
            // A row break becomes a semicolon, so "a\\b" reads "a; b" on a single line.
            if (escaped == u'\\')
                return QStringLiteral("; ");
            if (escaped == u',' || escaped == u';' || escaped == u':' || escaped == u'!')
                return escaped == u'!' ? QString() : QStringLiteral(" ");
            return escaped;
        }
        const qsizetype start = m_i;
        // Only ASCII letters belong to a command name. A backslash before an accented letter gives
        // an empty name, and the letter is read as the next item.
        while (m_i < m_s.size() && m_s.at(m_i).isLetter() && m_s.at(m_i).unicode() < 128)
            ++m_i;
        const QString name = m_s.mid(start, m_i - start);
        if (name == QLatin1String("frac") || name == QLatin1String("dfrac") || name == QLatin1String("tfrac")) {
            // The numerator needs its own statement: C++ does not fix the order in which function
            // arguments are evaluated, and both calls advance m_i.
            const QString numerator = argument();
            return fraction(numerator, argument());
        }
        if (name == QLatin1String("sqrt")) {
            const QString body = argument();
            // Brackets show how far the root reaches: \sqrt{x} gives √x and \sqrt{ab} gives √(ab).
            return QStringLiteral("√") + (body.size() > 1 ? QLatin1Char('(') + body + QLatin1Char(')') : body);
        }
        if (name == QLatin1String("begin") || name == QLatin1String("end")) {
            // The environment name is read and dropped, so that it does not show up in the text.
            argument();
            return {};
        }
        // Only the command goes; the bracket after it is read as the next item.
        if (name == QLatin1String("left") || name == QLatin1String("right") || name == QLatin1String("displaystyle"))
            return {};
        // Styling and accents have no counterpart here, so just the content is shown: \vec{a}
        // gives "a".
        if (name == QLatin1String("text") || name == QLatin1String("mathrm") || name == QLatin1String("mathbf")
            || name == QLatin1String("mathit") || name == QLatin1String("operatorname") || name == QLatin1String("textbf")
            || name == QLatin1String("boldsymbol") || name == QLatin1String("vec") || name == QLatin1String("overline"))
            return argument();
        return symbolTable().value(name, name);
    }

    // Converts the whole body or none of it: "2n" raised gives "²ⁿ", but "2q" gives "^(2q)"
    // because q has no raised form in the table.
    static QString script(const QString &body, bool super)
    {
        QString converted;
        for (const QChar c : body) {
            const QChar mapped = super ? superscriptOf(c) : subscriptOf(c);
            if (mapped.isNull())
                return (super ? QStringLiteral("^") : QStringLiteral("_"))
                    + (body.size() > 1 ? QLatin1Char('(') + body + QLatin1Char(')') : body);
            converted += mapped;
        }
        return converted;
    }

    static QString fraction(const QString &num, const QString &den)
    {
        static const QHash<QString, QString> vulgar = {{"1/2", "½"}, {"1/3", "⅓"}, {"2/3", "⅔"}, {"1/4", "¼"},
            {"3/4", "¾"}, {"1/5", "⅕"}, {"1/6", "⅙"}, {"1/8", "⅛"}};
        const QString plain = num + QLatin1Char('/') + den;
        if (vulgar.contains(plain))
            return vulgar.value(plain);
        // Longer parts are bracketed to keep the meaning on one line: \frac{a+b}{2} gives
        // "(a+b)/2". The test is by length alone, so 10 over 3 gives "(10)/3".
        auto wrap = [](const QString &part) { return part.size() > 1 ? QLatin1Char('(') + part + QLatin1Char(')') : part; };
        return wrap(num) + QLatin1Char('/') + wrap(den);
    }

    // A reference, so the string must outlive the object; unicodeApproximation() uses the object
    // up within one expression.
    const QString &m_s;
    qsizetype m_i = 0;
};

} // namespace

// For example, "\frac{1}{2}mv^2 = E" gives "½mv² = E". The final simplified() trims the ends and
// folds newlines and the wide \qquad space into single spaces.
QString unicodeApproximation(const QString &tex)
{
    return Approximator(tex).run().simplified();
}

} // namespace latex_text
