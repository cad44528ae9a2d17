// The grades tab against a fixture database: the period it shows, the header, the subject cards
// and the add flow through the period set-up.
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "l10n_qml.h"
#include "pages/grades/grades_page_state.h"
#include "platform/prefs/preferences.h"
#include "services/database/sql.h"
#include "services/database/store_changes.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0));
constexpr qint64 kMath = 1;
constexpr qint64 kItalian = 2;
constexpr qint64 kHistory = 3;

// Both ends are always passed in, because these tests depend on where a period lies relative to
// kNow.
qint64 addPeriod(const QString &name, QDate from, QDate to, GradeSystem scale = GradeSystem::decimal10)
{
    ScholasticPeriod period;
    period.name = name;
    period.from = from.startOfDay();
    period.to = to.startOfDay();
    period.gradeSystem = scale;
    return LocalDatabaseService::instance().insertScholasticPeriod(period);
}

// Writes straight to the store. Inserting a grade on a day without a period makes one, so tests
// that care about the periods add theirs first.
void addVote(qint64 subject, double value, QDate day, qint64 weight = 10, bool counts = true)
{
    Vote v;
    v.subjectId = subject;
    v.vote = value;
    v.category = "scritto";
    v.date = QDateTime(day, QTime(9, 0));
    v.weight = weight;
    v.countsInAverage = counts;
    LocalDatabaseService::instance().insertVote(v);
}

// Gives an empty map when the subject has no card. Reading a flag from an empty map yields false,
// so a check for false alone does not prove that the card exists.
QVariantMap cardOf(const GradesPageState &page, qint64 subject)
{
    for (const QVariant &card : page.subjectCards())
        if (card.toMap().value("id").toLongLong() == subject)
            return card.toMap();
    return {};
}

} // namespace

class TestGradesPageState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }
    void init()
    {
        // The Italian locale supplies the grade scale when there is no period, while the texts
        // stay English through the language set in initTestCase.
        m_db = std::make_unique<TestDatabase>(kNow, QStringLiteral("it_IT"));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
    }
    void cleanup() { m_db.reset(); }

    void weightedSubjectAverage()
    {
        addPeriod("Spring", QDate(2025, 1, 1), QDate(2025, 6, 30));
        addVote(kMath, 7, QDate(2025, 2, 1), 10);
        addVote(kMath, 8, QDate(2025, 2, 8), 20);
        GradesPageState page;
        const QVariantMap math = cardOf(page, kMath);
        // (7 × 10 + 8 × 20) / 30 is about 7.67. The nearest quarter is 7.75, which is written 8-.
        QCOMPARE(math.value("averageLabel").toString(), QString("8-"));
        QCOMPARE(math.value("low").toBool(), false);
        QCOMPARE(page.averageText(), QString("8-"));
        // Subjects without a grade in the period get no card. With only one card, the header shows
        // the same average as math.
        QCOMPARE(page.subjectCards().size(), 1);
        QVERIFY(!page.empty());
        QVERIFY(!page.loading());
    }

    // The tab follows the store: a write that changes nothing shown (sync marking a grade) leaves
    // the cards as they are on screen; a new grade brings new ones.
    void followsOnlyChangesItShows()
    {
        addPeriod("Spring", QDate(2025, 1, 1), QDate(2025, 6, 30));
        addVote(kMath, 7, QDate(2025, 2, 1));
        GradesPageState page;
        // Clears the notices of the fixture's own writes before the spy is connected, so the
        // counts below start from zero.
        StoreChanges::instance().flush();
        QSignalSpy changes(&page, &GradesPageState::changed);
        // Writes each value back unchanged: the table is touched and the store has something to
        // announce, but nothing on the page differs.
        sql::exec(LocalDatabaseService::instance().database(), QStringLiteral("UPDATE votes SET vote = vote"));
        StoreChanges::instance().flush();
        QCOMPARE(changes.size(), 0);
        addVote(kItalian, 6, QDate(2025, 2, 2));
        StoreChanges::instance().flush();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(page.subjectCards().size(), 2);
        // A reload that shows its progress ends it, even with nothing new.
        page.reloadData();
        QVERIFY(!page.loading());
        // One signal came from the new grade. The reload adds two more, for loading going on and
        // off again, so the total is 3 although the cards are the same.
        QCOMPARE(changes.size(), 3);
    }

    void headerWithoutCountingGrades()
    {
        addPeriod("Spring", QDate(2025, 1, 1), QDate(2025, 6, 30));
        GradesPageState page;
        // Two dashes stand for no grades at all; a single dash, further down, means that there are
        // grades but none of them counts.
        QCOMPARE(page.averageText(), QString("--"));
        QVERIFY(page.empty());
        // The period row depends on there being a period, not on there being grades.
        QVERIFY(page.showPeriodRow());

        addVote(kItalian, 9, QDate(2025, 2, 1), 10, false);
        page.reloadData();
        QCOMPARE(page.averageText(), QString("-"));
        QCOMPARE(page.headerGradient(), (QVariantList{QColor::fromRgba(0xFF60A5FA), QColor::fromRgba(0xFF3B82F6)}));
        const QVariantMap italian = cardOf(page, kItalian);
        QVERIFY(italian.value("onlyNonCounting").toBool());
        QVERIFY(italian.value("showBadge").toBool());
        QCOMPARE(italian.value("averageLabel").toString(), QString("-"));
        QCOMPARE(italian.value("description").toString(), QString());
    }

    void periodChoice()
    {
        // The two periods meet at the end of January, and kNow lies in the second. Each holds one
        // grade of a different subject, so the cards alone tell which period is shown.
        const qint64 winter = addPeriod("Winter", QDate(2024, 9, 1), QDate(2025, 1, 31));
        const qint64 spring = addPeriod("Spring", QDate(2025, 2, 1), QDate(2025, 6, 30));
        addVote(kMath, 6, QDate(2024, 11, 5));
        addVote(kHistory, 8, QDate(2025, 3, 1));
        GradesPageState page;
        // Today's period first; only its subjects are listed.
        QCOMPARE(page.selectedPeriodId(), std::optional<qint64>(spring));
        QCOMPARE(page.subjectCards().size(), 1);
        QCOMPARE(cardOf(page, kHistory).isEmpty(), false);
        QCOMPARE(page.periods().size(), 2);
        QCOMPARE(page.periods().at(page.periodIndex()).toMap().value("range").toString(), QString("02/01/2025 - 06/30/2025"));

        // Takes an index into periods(), not a period id; index 1 is the winter one.
        page.periodChosen(1);
        QCOMPARE(page.selectedPeriodId(), std::optional<qint64>(winter));
        QVERIFY(!cardOf(page, kMath).isEmpty());
        QVERIFY(cardOf(page, kHistory).isEmpty());

        // The chosen period is archived elsewhere: back to today's.
        LocalDatabaseService::instance().archiveScholasticPeriod(winter);
        page.refreshAfterSync();
        QCOMPARE(page.selectedPeriodId(), std::optional<qint64>(spring));
        // Counts refreshes after a sync only: choosing a period earlier did not raise it.
        QCOMPARE(page.refreshCount(), 1);
    }

    void withoutPeriodsEverythingShowsOnTheLocaleScale()
    {
        addVote(kMath, 7, QDate(2025, 2, 1));
        // The insert made a period for the grade; archiving it leaves no active one.
        for (const auto &p : LocalDatabaseService::instance().getActiveScholasticPeriods())
            LocalDatabaseService::instance().archiveScholasticPeriod(*p.id);
        GradesPageState page;
        QVERIFY(!page.showPeriodRow());
        // With no active period there is no selection and no date filter, so the February grade is
        // listed and the scale falls back to that of the locale.
        QCOMPARE(page.selectedPeriodId(), std::nullopt);
        QCOMPARE(page.subjectCards().size(), 1);
        QCOMPARE(page.currentSystem(), GradeSystem(GradeSystem::decimal10));
    }

    void lowAverage_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("average");
        QTest::addColumn<bool>("low");
        QTest::newRow("1-10 below passing") << int(GradeSystem::decimal10) << 5.5 << true;
        QTest::newRow("1-10 at passing") << int(GradeSystem::decimal10) << 6.0 << false;
        // On the German scale 1 is the best grade, so the test turns round: 4.5 is low and 2.0 is
        // not. On both scales the passing grade itself, 6.0 or 4.0, is not low.
        QTest::newRow("German 4.5") << int(GradeSystem::germany6) << 4.5 << true;
        QTest::newRow("German 4.0") << int(GradeSystem::germany6) << 4.0 << false;
        QTest::newRow("German 2.0") << int(GradeSystem::germany6) << 2.0 << false;
    }
    void lowAverage()
    {
        QFETCH(int, scale);
        QFETCH(double, average);
        QFETCH(bool, low);
        QCOMPARE(GradesPageState::isLowAverage(average, static_cast<GradeSystem::Value>(scale)), low);
        // No average is never low, whatever the scale, so a subject without counting grades is not
        // marked as failing.
        QVERIFY(!GradesPageState::isLowAverage(std::nullopt, static_cast<GradeSystem::Value>(scale)));
    }

    void addingWithoutAPeriodAsksForOneFirst()
    {
        // No answer is scripted yet, so the set-up page counts as left without saving and the add
        // flow ends there.
        SheetScript sheets;
        GradesPageState page;
        // No period covers today: the set-up opens and, left without saving, no grade sheet follows.
        await(page.addGradeFromExternal());
        QCOMPARE(sheets.opened, QStringList{"ScholasticConfigGatePage.qml"});

        // The scripted page stores nothing, so the test adds the period that now covers today.
        addPeriod("Spring", QDate(2025, 1, 1), QDate(2025, 6, 30));
        sheets.answers << true;
        await(page.addGradeFromExternal());
        // The list grows over both calls. The set-up page appears in it once, so the second call
        // went straight to the grade sheet.
        QCOMPARE(sheets.opened, (QStringList{"ScholasticConfigGatePage.qml", "AddGradeBottomSheet.qml"}));
    }
};

QTEST_MAIN(TestGradesPageState)
#include "tst_grades_page_state.moc"
