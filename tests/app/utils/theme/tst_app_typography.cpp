// A text is drawn in one face: a text whose letters the font's first face (a brand face) lacks is
// set wholly in a face that has them, its digits and punctuation included ("15日" in one CJK face,
// "Привет!" with a sans "!"), in the font's size and weight; a text the brand face writes keeps
// the font. The suite runs again with a Chinese system, whose font names come in Chinese.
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

QFont tutorGreeting()
{
    QFont font = AppTypography::tutorHandwritten();
    font.setPixelSize(24);
    font.setBold(true);
    return font;
}

QFont pickerRow()
{
    QFont font;
    font.setPixelSize(12);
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

    void aTextIsDrawnInOneFace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        // Whether the font as given draws the text in more than one face.
        QTest::addColumn<bool>("mixed");
        const QFont hand = handwrittenHeader();
        const QFont tutor = tutorGreeting();
        const QFont day = dayNumberHeader();
        const QFont row = pickerRow();
        QTest::newRow("en greeting, tutor") << QStringLiteral("Hi! How can I help you?") << tutor << false;
        QTest::newRow("en month") << QStringLiteral("December") << hand << false;
        QTest::newRow("day digits") << QStringLiteral("15") << day << false;
        QTest::newRow("empty") << QString() << day << false;
        QTest::newRow("ru greeting, tutor") << QStringLiteral("Привет! Чем могу помочь?") << tutor << true;
        QTest::newRow("ru question, handwritten") << QStringLiteral("Что ты хочешь улучшить?") << hand << true;
        QTest::newRow("ko greeting, tutor") << QStringLiteral("안녕하세요! 무엇을 도와드릴까요?") << tutor << true;
        QTest::newRow("ko month") << QStringLiteral("12월") << hand << true;
        QTest::newRow("ja month") << QStringLiteral("12月") << hand << true;
        QTest::newRow("kana") << QStringLiteral("12がつ") << hand << true;
        QTest::newRow("zh year and month") << QStringLiteral("2026年12月") << hand << true;
        QTest::newRow("zh day") << QStringLiteral("15日") << day << true;
        QTest::newRow("ko day") << QStringLiteral("15일") << day << true;
        QTest::newRow("ja picker date") << QStringLiteral("2026年12月15日 15:29") << row << true;
        QTest::newRow("ko picker date") << QStringLiteral("2026년 12월 15일 오후 3:29") << row << true;
    }
    void aTextIsDrawnInOneFace()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(bool, mixed);
        const QFont chosen = AppTypography::textFont(text, font);
        QCOMPARE(chosen.pixelSize(), font.pixelSize());
        QCOMPARE(chosen.weight(), font.weight());
        if (!mixed) {
            QCOMPARE(chosen, font);
            return;
        }
        QVERIFY2(drawnFamilies(text, font).size() >= 2, qPrintable(drawnFamilies(text, font).join(QStringLiteral(", "))));
        const QStringList families = drawnFamilies(text, chosen);
        QVERIFY2(families.size() == 1, qPrintable(families.join(QStringLiteral(", "))));
        // The face named first draws it (not a fallback the font database found), and QML's
        // single-family form of the choice names the same face.
        QCOMPARE(QRawFont::fromFont(chosen).familyName(), families.constFirst());
        QFont named = font;
        named.setFamilies({AppTypography::textFont(text, font).families().constFirst()});
        QCOMPARE(drawnFamilies(text, named), families);
    }

    // The handwriting faces keep the texts they write, Turkish and Romanian letters too (the
    // subsets provided for the language), and name another face for other scripts.
    void handwritingFamiliesByScript()
    {
        AppTheme::provideFontsFor(QStringLiteral("tr"));
        QCOMPARE(AppTypography::handwrittenFamily(QStringLiteral("Meslek lisesi, öğrenci")), QStringLiteral("Kalam"));
        QCOMPARE(AppTypography::tutorFamily(QStringLiteral("Merhaba! Nasıl yardımcı olabilirim?")), QStringLiteral("Indie Flower"));
        QVERIFY(AppTypography::handwrittenFamily(QStringLiteral("Привет!")) != QStringLiteral("Kalam"));
        QVERIFY(AppTypography::tutorFamily(QStringLiteral("안녕하세요!")) != QStringLiteral("Indie Flower"));
    }
};

QTEST_MAIN(TstAppTypography)
#include "tst_app_typography.moc"
