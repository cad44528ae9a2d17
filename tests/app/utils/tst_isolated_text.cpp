// Values set into a line of either direction keep their own order when Qt lays the line out: a
// grading scale's name of digits and signs, a name in Latin letters with digits, an Arabic name with
// digits, a file's size and date. The order is read from where the laid-out glyphs stand, with the
// app's fonts (a Latin face first, the Arabic face behind it), not from the string.
#include "app_localizations.h"
#include "laid_out_text.h"
#include "services/attachments/attachment_rules.h"
#include "utils/isolated_text.h"
#include "utils/localized_date_time_format.h"
#include "utils/theme/app_theme.h"

#include <QGuiApplication>
#include <QTest>

#include <algorithm>

using quillora::test::LaidOutChar;
using quillora::test::laidOutLine;
using quillora::test::shownOrder;

namespace {

const AppLocalizations &ar()
{
    return AppLocalizations::forLanguage(QStringLiteral("ar"));
}

const AppLocalizations &en()
{
    return AppLocalizations::forLanguage(QStringLiteral("en"));
}

QString systemLine(const AppLocalizations &catalog, const QString &name)
{
    return catalog.systemLabel() + QStringLiteral(": ") + isolatedText(name);
}

} // namespace

class TstIsolatedText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { AppTheme::install(); }

    void isolatesAValueAndLeavesNothingEmpty()
    {
        QCOMPARE(isolatedText(QStringLiteral("1-10")), QStringLiteral("\u20681-10\u2069"));
        QCOMPARE(isolatedText(QString()), QString());
    }

    // `line` holds `value`; laid out, the value reads as it does on a line of its own, and the text
    // before it stands on the side the line starts from (the right in Arabic).
    void keepsItsOrderInALine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");

        const QString percentage = QStringLiteral("0 - 100% (60+)");
        const QString arabicName = QStringLiteral("الرياضيات 2");
        const QStringList names = {percentage, QStringLiteral("1-10"), QStringLiteral("A+ ... F"),
            QStringLiteral("1 - 10 (6+)"), QStringLiteral("Scale 2 (B+)"), arabicName};
        for (const QString &name : names) {
            QTest::addRow("ar settings tile: %s", qPrintable(name)) << ar().settingsGradeSystemSubtitle(name) << name;
            QTest::addRow("ar system line: %s", qPrintable(name)) << systemLine(ar(), name) << name;
            QTest::addRow("en settings tile: %s", qPrintable(name)) << en().settingsGradeSystemSubtitle(name) << name;
        }
        // A name in the middle of an Arabic sentence, with Arabic words after it too.
        QTest::newRow("ar sentence around a percentage") << ar().attachmentsRemoveMessage(percentage) << percentage;

        // A file's row: its size, then its date, the row read in the page's direction (its mark).
        const QDateTime modified(QDate(2026, 12, 15), QTime(15, 29));
        const QString size = formatAttachmentSize(2411724);
        for (const char *language : {"ar", "en"}) {
            const QString date = LocalizedDateTimeFormat::formatDateTime(QString::fromLatin1(language), modified);
            const QChar pageDirection(qstrcmp(language, "ar") == 0 ? 0x200F : 0x200E);
            const QString row = pageDirection + isolatedText(size) + QStringLiteral(" · ") + isolatedText(date);
            QTest::addRow("%s file row: size", language) << row << size;
            QTest::addRow("%s file row: date", language) << row << date;
        }
    }

    void keepsItsOrderInALine()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        const qsizetype at = line.indexOf(value);
        QVERIFY2(at > 0, qPrintable(line));

        const QFont font = QGuiApplication::font();
        const QList<LaidOutChar> alone = laidOutLine(value, font);
        const QString ownOrder = shownOrder(value, alone, 0, value.size());
        // Digits, signs and Latin letters alone read left to right, as written.
        if (!value.isRightToLeft())
            QCOMPARE(ownOrder, value);

        const QList<LaidOutChar> placed = laidOutLine(line, font);
        QCOMPARE(shownOrder(line, placed, at, value.size()), ownOrder);

        // The text before the value, and the value: where each stands.
        qreal beforeLeft = 1e9, beforeRight = -1e9, valueLeft = 1e9, valueRight = -1e9;
        for (const LaidOutChar &p : placed) {
            if (p.at < at) {
                beforeLeft = std::min(beforeLeft, p.x);
                beforeRight = std::max(beforeRight, p.x);
            } else if (p.at < at + value.size()) {
                valueLeft = std::min(valueLeft, p.x);
                valueRight = std::max(valueRight, p.x);
            }
        }
        if (beforeRight < beforeLeft)
            return; // only marks before the value
        if (line.isRightToLeft())
            QVERIFY2(beforeLeft > valueRight, qPrintable(line));
        else
            QVERIFY2(beforeRight < valueLeft, qPrintable(line));
    }
};

QTEST_MAIN(TstIsolatedText)
#include "tst_isolated_text.moc"
