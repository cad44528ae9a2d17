// Header words are drawn in one face: a word with Chinese, Japanese or Korean letters takes a CJK
// face for all of it, digits included, and keeps the header's size and weight; other words keep
// the header's own font.
#include "utils/theme/app_theme.h"

#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

namespace {

// The families of the faces that draw the word's glyphs, in order of their runs.
QStringList drawnFamilies(const QString &word, const QFont &font)
{
    QTextLayout layout(word, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QString family = run.rawFont().familyName();
        if (!families.contains(family))
            families << family;
    }
    return families;
}

QFont handwrittenHeader()
{
    QFont font = AppTypography::handwritten();
    font.setPixelSize(32);
    font.setWeight(QFont::Bold);
    return font;
}

QFont dayNumberHeader()
{
    QFont font;
    font.setPixelSize(64);
    font.setWeight(QFont::ExtraBold);
    return font;
}

} // namespace

class TstAppTypography : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::install(); }

    void aWordIsDrawnInOneFace_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QFont>("header");
        QTest::addColumn<bool>("cjk");
        QTest::newRow("ja month") << QStringLiteral("12月") << handwrittenHeader() << true;
        QTest::newRow("ko month") << QStringLiteral("12월") << handwrittenHeader() << true;
        QTest::newRow("zh year and month") << QStringLiteral("2026年12月") << handwrittenHeader() << true;
        QTest::newRow("ja day") << QStringLiteral("15日") << dayNumberHeader() << true;
        QTest::newRow("ko day") << QStringLiteral("15일") << dayNumberHeader() << true;
        QTest::newRow("kana") << QStringLiteral("12がつ") << handwrittenHeader() << true;
        QTest::newRow("en month") << QStringLiteral("December") << handwrittenHeader() << false;
        QTest::newRow("day digits") << QStringLiteral("15") << dayNumberHeader() << false;
        QTest::newRow("empty") << QString() << dayNumberHeader() << false;
    }
    void aWordIsDrawnInOneFace()
    {
        QFETCH(QString, word);
        QFETCH(QFont, header);
        QFETCH(bool, cjk);
        const QFont font = AppTypography::wordFont(word, header);
        QCOMPARE(font.pixelSize(), header.pixelSize());
        QCOMPARE(font.weight(), header.weight());
        if (!cjk) {
            QCOMPARE(font, header);
            return;
        }
        // The header's own font draws the digits and the CJK letters in two faces.
        QCOMPARE(drawnFamilies(word, header).size(), 2);
        const QStringList families = drawnFamilies(word, font);
        QVERIFY2(families.size() == 1, qPrintable(families.join(QStringLiteral(", "))));
        QCOMPARE(families.constFirst(), font.families().constFirst());
    }
};

QTEST_MAIN(TstAppTypography)
#include "tst_app_typography.moc"
