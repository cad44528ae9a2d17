// The rules the AI screens share: the time labels of messages, history rows and tutor cards, the
// title of a generated document, the card of each type, and when a card needs its related result.
#include "app_localizations.h"
#include "l10n_qml.h"
#include "pages/ai/ai_page_support.h"

#include <QTest>

using namespace ai_pages;

// Checks the AI pages' time labels, document titles, card choices and related-result rule by
// calling each function with fixed inputs and comparing the result. Qt Test runs a slot once for
// each row that the slot of the same name plus _data adds, and QFETCH reads the columns by name
// and type, so the two must agree. The time functions take the current time as an argument, so the
// tests hand them fixed dates in March 2026. Expected texts are English, which initTestCase must
// select before the other slots run.
class TestAiPageSupport : public QObject {
    Q_OBJECT

    const AppLocalizations &en() { return L10n::instance()->catalog(); }

private slots:
    // Qt Test calls this once before the other slots; without it the labels would come in whatever
    // language the catalog starts with.
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    void chatMessageTimes_data()
    {
        // A row value must have exactly the column's type, hence the qint64 casts; a plain int
        // would be rejected at run time. Bare string literals are turned into QString by Qt Test.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59 s") << qint64(59) << "Just now";
        QTest::newRow("1 min") << qint64(60) << "1m ago";
        // 3599 seconds, one short of an hour: minutes are cut off, not rounded, so the label stays
        // at 59m.
        QTest::newRow("59 min") << qint64(59 * 60 + 59) << "59m ago";
        // 23 h 59 min back from 10:30 falls on the date before, yet the label still counts hours:
        // the date plays no part within the first 24 hours.
        QTest::newRow("23 h") << qint64(23 * 3600 + 59 * 60) << "23h ago";
        // 86400 seconds is the first value past the hour labels. The space before AM is the narrow
        // no-break space U+202F; an ordinary space would fail the comparison.
        QTest::newRow("exactly one day") << qint64(24 * 3600) << QStringLiteral("Yesterday 10:30\u202FAM");
        QTest::newRow("6 days") << qint64(6 * 24 * 3600) << "6d ago";
        QTest::newRow("7 days: date and time") << qint64(7 * 24 * 3600) << QStringLiteral("3/3/2026 10:30\u202FAM");
    }
    // Past the first 24 hours the label counts calendar days: a message of 20:44 on the 8th, read
    // at 02:44 on the 10th (30 hours on), is two days old, not "yesterday"; one of 23:50 on the
    // 3rd, read at 00:10 on the 10th, is seven days old (the date), not six.
    void chatMessageDaysAreCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 hours, two dates on") << QDateTime(QDate(2026, 3, 8), QTime(20, 44))
                                               << QDateTime(QDate(2026, 3, 10), QTime(2, 44)) << "2d ago";
        // From 00:05 on the 9th to 16:05 on the 10th is 40 hours but only one date, so it is still
        // yesterday; 00:05 reads as 12:05 AM.
        QTest::newRow("40 hours, the day before") << QDateTime(QDate(2026, 3, 9), QTime(0, 5))
                                                 << QDateTime(QDate(2026, 3, 10), QTime(16, 5))
                                                 << QStringLiteral("Yesterday 12:05\u202FAM");
        QTest::newRow("under 7 x 24 hours, seven dates on") << QDateTime(QDate(2026, 3, 3), QTime(23, 50))
                                                           << QDateTime(QDate(2026, 3, 10), QTime(0, 10))
                                                           << QStringLiteral("3/3/2026 11:50\u202FPM");
    }
    void chatMessageDaysAreCalendarDays()
    {
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, now);
        // QTEST fetches the "expected" column itself, so that column has no QFETCH here.
        QTEST(chatMessageTime(en(), created, now), "expected");
    }
    void chatMessageTimes()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 10), QTime(10, 30));
        QCOMPARE(chatMessageTime(en(), now.addSecs(-secondsAgo), now), expected);
    }

    void historyTimes_data()
    {
        QTest::addColumn<qint64>("hoursAgo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("same day") << qint64(2) << QStringLiteral("Today, 8:30\u202FAM");
        // 30 hours before 10:30 on the 10th is 04:30 on the 9th. Unlike the chat label, this one
        // carries no time after "Yesterday".
        QTest::newRow("30 hours") << qint64(30) << "Yesterday";
        QTest::newRow("3 days") << qint64(72) << "3d ago";
        QTest::newRow("7 days: numeric date") << qint64(7 * 24) << "3/3/2026";
        // Calendar days, not 24-hour steps: 12 hours back from 10:30 is yesterday evening; 60
        // hours back is three dates ago.
        QTest::newRow("yesterday evening, 12 hours ago") << qint64(12) << "Yesterday";
        // 60 hours back is 22:30 on the 7th: 60 / 24 would give two whole days, the dates give
        // three.
        QTest::newRow("60 hours: three dates ago") << qint64(60) << "3d ago";
    }
    void historyTimes()
    {
        QFETCH(qint64, hoursAgo);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 3, 10), QTime(10, 30));
        QCOMPARE(historyUpdateTime(en(), now.addSecs(-hoursAgo * 3600), now), expected);
    }

    void documentTitles_data()
    {
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<bool>("trimmed");
        QTest::addColumn<QString>("expected");
        const QVariantMap materials{{"title", "Photosynthesis"}};
        QTest::newRow("own title") << QVariantMap{{"title", "Fractions"}, {"learning_materials", materials}} << false << "Fractions";
        // An empty title counts as missing even with trimmed false; the flag matters only for
        // titles made of blanks.
        QTest::newRow("empty title falls to the materials")
            << QVariantMap{{"title", ""}, {"learning_materials", materials}} << false << "Photosynthesis";
        // With trimmed false the two spaces are a title and come back unchanged.
        QTest::newRow("blank title kept where not trimmed") << QVariantMap{{"title", "  "}} << false << "  ";
        QTest::newRow("blank title skipped where trimmed")
            << QVariantMap{{"title", "  "}, {"learning_materials", materials}} << true << "Photosynthesis";
        // A text under learning_materials holds no title to read, so the caller's fallback name is
        // used.
        QTest::newRow("materials that are no map") << QVariantMap{{"learning_materials", "text"}} << false << "Summary";
        QTest::newRow("nothing: the type's name") << QVariantMap() << true << "Summary";
    }
    void documentTitles()
    {
        QFETCH(QVariantMap, metadata);
        QFETCH(bool, trimmed);
        QFETCH(QString, expected);
        QCOMPARE(documentTitle(metadata, QStringLiteral("Summary"), trimmed), expected);
    }

    void chatCardsByType()
    {
        // Learning materials are a generic document in the chat, while the same data under
        // "flashcards" opens the study-materials viewer.
        QCOMPARE(chatCardStyle(en(), "learning_materials").viewer, DocumentViewer::Plain);
        QCOMPARE(chatCardStyle(en(), "learning_materials").title, QStringLiteral("Generated document"));
        QCOMPARE(chatCardStyle(en(), "flashcards").viewer, DocumentViewer::Learning);
        // The mind map shares its title with the other study materials instead of having one of
        // its own.
        QCOMPARE(chatCardStyle(en(), "mind_map").title, QStringLiteral("Study materials"));
        QCOMPARE(chatCardStyle(en(), "exercise").viewer, DocumentViewer::Exercise);
        QCOMPARE(chatCardStyle(en(), "summary").viewer, DocumentViewer::Summary);
        // The tutor page names study materials and opens them in the learning viewer.
        QCOMPARE(tutorDocumentStyle(en(), "learning_materials").viewer, DocumentViewer::Learning);
        QCOMPARE(tutorDocumentStyle(en(), "learning_materials").fallbackTitle, QStringLiteral("Study materials"));
    }

    void relatedResultNeeded_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("metadata");
        QTest::addColumn<bool>("needed");
        const QString id = QStringLiteral("r1");
        // Without a related id there is nothing to load, whatever else is absent.
        QTest::newRow("no related id") << "exercise" << QVariantMap() << false;
        QTest::newRow("exercise without steps") << "exercise" << QVariantMap{{"relatedResultId", id}} << true;
        // An empty steps list is enough: the presence of the key counts, not its length.
        QTest::newRow("exercise with steps") << "exercise" << QVariantMap{{"relatedResultId", id}, {"steps", QVariantList()}} << false;
        QTest::newRow("summary with an introduction only")
            << "summary" << QVariantMap{{"relatedResultId", id}, {"introduction", "x"}} << false;
        QTest::newRow("summary without content") << "summary" << QVariantMap{{"relatedResultId", id}} << true;
        QTest::newRow("flashcards inside materials")
            << "flashcards" << QVariantMap{{"relatedResultId", id}, {"learning_materials", QVariantMap()}} << false;
        // Flashcards in the metadata do not stand in for the mind map that this type has to show.
        QTest::newRow("mind map without one") << "mind_map" << QVariantMap{{"relatedResultId", id}, {"flashcards", 1}} << true;
        QTest::newRow("learning materials inline")
            << "learning_materials" << QVariantMap{{"relatedResultId", id}, {"learning_materials", QVariantMap()}} << false;
        // A related id alone is not enough; a type outside the known ones asks for nothing.
        QTest::newRow("unknown type") << "note" << QVariantMap{{"relatedResultId", id}} << false;
    }
    void relatedResultNeeded()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, metadata);
        QFETCH(bool, needed);
        QCOMPARE(needsRelatedResult(type, metadata), needed);
    }
};

// Runs with a QCoreApplication, without a GUI. The moc file is included below because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestAiPageSupport)
#include "tst_ai_page_support.moc"
