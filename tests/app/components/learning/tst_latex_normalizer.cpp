/*
 * Pins down, with tables of input and expected output, how text with LaTeX in it is prepared for
 * display. One function rewrites a whole text to dollar delimiters, guessing at bare formulas line
 * by line, and the equation test covers the guess on its own. Others cut delimited text into
 * plain, inline and block spans, prepare the TeX of one formula, and turn TeX into plain Unicode
 * text. The functions are called directly with strings and share no state between rows.
 */
#include "components/learning/latex_normalizer.h"

#include <QTest>

using latex_text::MathSpan;

class TestLatexNormalizer : public QObject {
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("paren delimiters") << "Risolvi: \\(x^2 = 4\\)" << "Risolvi: $x^2 = 4$";
        // The rows fit a score where "=" gives 2 and each script 1, up to 2, with 3 needed to wrap
        // the whole line in "$$". So this line has 2 + 2 = 4 and the next one 2 + 1 = 3.
        QTest::newRow("equation score 4") << "x^2 + y^2 = r^2" << "$$x^2 + y^2 = r^2$$";
        QTest::newRow("equation score 3") << "E = mc^2" << "$$E = mc^2$$";
        // Below 3 only the script tokens are wrapped, in single dollars, and the prose around them
        // stays text.
        QTest::newRow("subscript token") << "The speed v_0 is constant" << "The speed $v_0$ is constant";
        QTest::newRow("braced and plain tokens") << "so x^{2} and y_1 grow" << "so $x^{2}$ and $y_1$ grow";
        // "=" alone is not enough, and there is no token to wrap. The line comes back with its
        // outer spaces, so it is not trimmed.
        QTest::newRow("score 2 no token") << "  F = m a  " << "  F = m a  ";
        QTest::newRow("too many words")
            << "The area is A = \\frac{b h}{2} for every triangle we draw here today"
            << "The area is A = \\frac{b h}{2} for every triangle we draw here today";
        // Lines are judged one by one after CRLF has become LF: the first stays prose while the
        // second is wrapped.
        QTest::newRow("crlf lines") << "line one\r\nx_1^2 = 5" << "line one\n$$x_1^2 = 5$$";
        // A delimiter anywhere leaves every other line as it is, bare formulas included.
        QTest::newRow("bracket delimiter wins") << "E = mc^2\n\\[a\\]\nv_0" << "E = mc^2\n$$a$$\nv_0";
        QTest::newRow("prose only") << "one\r\ntwo\r\n\r\nthree" << "one\ntwo\n\nthree";
        QTest::newRow("nobreak removed") << "a\\nobreak\\(b\\)" << "a$b$";
        // "\intercal" counts as "\int" (plain containment) and accented words count as words.
        QTest::newRow("accented words") << "Perché è così x_1 = \\intercal" << "$$Perché è così x_1 = \\intercal$$";
        QTest::newRow("token glued to a digit stays") << "3x_1 and a_b2c" << "3x_1 and $a_b2c$";
    }

    void normalize()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizeLatexForMathEquation(input), expected);
    }

    void prepareTex_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single line trimmed") << "  x^2 " << "x^2";
        QTest::newRow("blank") << " " << "";
        // Each line feed becomes a TeX row break. The "&" put before each row leaves the
        // right-aligned first column of "aligned" empty, so the rows line up at their left.
        QTest::newRow("line feeds aligned left") << "x=1\ny=2" << "\\begin{aligned}\n& x=1\\\\& y=2\n\\end{aligned}";
        // Text with its own "&" gets the environment but no further marks, which would shift its
        // columns.
        QTest::newRow("own marks kept") << "a &= b \\\\ c &= d" << "\\begin{aligned}\na &= b \\\\ c &= d\n\\end{aligned}";
        // An environment of its own already handles the row breaks, so nothing is wrapped around
        // it.
        QTest::newRow("environment kept") << "\\begin{cases} a \\\\ b \\end{cases}" << "\\begin{cases} a \\\\ b \\end{cases}";
        QTest::newRow("tex line break") << "a \\\\ b" << "\\begin{aligned}\n& a \\\\& b\n\\end{aligned}";
    }

    void prepareTex()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(latex_text::normalizeMathTex(input), expected);
    }

    void equationLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("equation");
        // Without the dollars this would reach 2 + 1 = 3; a dollar sign rules the line out
        // whatever it scores.
        QTest::newRow("dollar") << "$x = y^2$" << false;
        QTest::newRow("commands count once") << "\\frac\\frac\\frac" << false;
        QTest::newRow("three commands") << "\\frac \\sqrt \\sum" << true;
        QTest::newRow("scripts capped at 2") << "a_1 b_2 c_3 d_4 word" << false;
        // This row and the next have the same formula and differ by one word: ten words are still
        // accepted, eleven are not. The single letters x and y are not counted.
        QTest::newRow("score 4 with ten words")
            << "x^2 = y^2 one two three four five six seven eight nine ten" << true;
        QTest::newRow("score 4 with eleven words")
            << "x^2 = y^2 one two three four five six seven eight nine ten eleven" << false;
    }

    void equationLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, equation);
        QCOMPARE(latex_text::looksLikeEquationLine(line), equation);
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<MathSpan>>("spans");
        QTest::newRow("no formula") << "plain" << QList<MathSpan>{{MathSpan::Plain, "plain", {}}};
        // An empty text gives no span at all, not one empty plain span.
        QTest::newRow("empty") << "" << QList<MathSpan>{};
        // The escaped dollar is not special: its "$" opens the formula "5".
        QTest::newRow("escaped dollar") << "cost \\$5$ x"
            << QList<MathSpan>{{MathSpan::Plain, "cost \\", {}}, {MathSpan::Inline, "5", "5"}, {MathSpan::Plain, " x", {}}};
        QTest::newRow("display") << "a $$x$$ b"
            << QList<MathSpan>{{MathSpan::Plain, "a ", {}}, {MathSpan::Block, "x", "x"}, {MathSpan::Plain, " b", {}}};
        // A span holds its kind, its prepared text and, for formulas, the TeX as written. Here
        // trimming empties the second while the third keeps the blank.
        QTest::newRow("blank formula") << "$ $" << QList<MathSpan>{{MathSpan::Inline, "", " "}};
        QTest::newRow("backslash is no formula") << "$\\$" << QList<MathSpan>{{MathSpan::Plain, "$\\$", {}}};
        // Single dollars ask for inline, but the row break turns the formula into a block. Its
        // text is the "aligned" form while the source stays untouched.
        QTest::newRow("multi-line inline is a block") << "$a \\\\ b$"
            << QList<MathSpan>{{MathSpan::Block, "\\begin{aligned}\n& a \\\\& b\n\\end{aligned}", "a \\\\ b"}};
        QTest::newRow("unclosed") << "\\frac{a" << QList<MathSpan>{{MathSpan::Plain, "\\frac{a", {}}};
    }

    void split()
    {
        QFETCH(QString, text);
        QFETCH(QList<MathSpan>, spans);
        QCOMPARE(latex_text::splitMathText(text), spans);
    }

    void approximation_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<QString>("expected");
        QTest::newRow("square") << "x^2" << "x²";
        QTest::newRow("half") << "\\frac{1}{2}" << "½";
        QTest::newRow("greek") << "\\alpha + \\beta_1" << "α + β₁";
        // Parentheses go only around the part with several terms: a+b needs them to stay one
        // numerator, c does not.
        QTest::newRow("fraction") << "\\frac{a+b}{c}" << "(a+b)/c";
        QTest::newRow("root") << "\\sqrt{x^2 - 4}" << "√(x² − 4)";
        // A group that is never closed still gives readable text, here a numerator with nothing
        // after the slash.
        QTest::newRow("unparseable") << "\\frac{a" << "a/";
    }

    void approximation()
    {
        QFETCH(QString, tex);
        QFETCH(QString, expected);
        QCOMPARE(latex_text::unicodeApproximation(tex), expected);
    }
};

QTEST_GUILESS_MAIN(TestLatexNormalizer)
#include "tst_latex_normalizer.moc"
