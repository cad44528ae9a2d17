// The school-year set-up: the split of the year by locale and date, the period names, the quick-pick
// scales, the date edits of the form, and the gate's Confirm (blocked on overlaps, all or nothing).
#include "../../pages/home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "components/grades/scholastic_config_content.h"
#include "l10n_qml.h"
#include "pages/grades/scholastic_config_gate_page.h"
#include "services/database/rule_ids.h"
#include "services/database/sql.h"
#include "models/grade_system_defaults.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::test;

namespace {

using Range = QPair<QDate, QDate>;

// Only the dates are kept. The time of day is lost here, so a test that cares about midnight has
// to look at the periods themselves.
QList<Range> periodRanges(const QList<ScholasticPeriod> &periods)
{
    QList<Range> out;
    for (const auto &p : periods)
        out << Range(p.from.date(), p.to.date());
    return out;
}

QStringList periodNames(const QList<ScholasticPeriod> &periods)
{
    QStringList out;
    for (const auto &p : periods)
        out << p.name;
    return out;
}

// The ids of the file's active periods, the earliest first.
QList<qint64> activePeriodIds(const QSqlDatabase &db)
{
    // The column name is an SQL keyword and needs its quotes. Ordering by start gives two
    // databases with the same periods the same list, so their ids can be compared position by
    // position.
    QList<qint64> ids;
    for (const QVariantMap &row : sql::select(db, "SELECT id FROM scholastic_periods WHERE archived = 0 ORDER BY \"from\""))
        ids << row.value("id").toLongLong();
    return ids;
}

// Scales are compared by their code names, which keeps the expected lists readable in a failure
// message.
QStringList codes(const QList<GradeSystem> &systems)
{
    QStringList out;
    for (const auto &s : systems)
        out << s.name();
    return out;
}

} // namespace

// Each test first opens a TestDatabase, which fixes the clock and in most cases the device locale,
// and then builds a gate state on it. Edits go through gate.content(), while the gate itself
// answers whether they can be confirmed and stores them. Sheets and pages are answered by
// SheetScript, in the order of its answers list.
class TestScholasticConfig : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test and every data row. The language belongs to a shared instance, so a
    // test that switched to German or Russian would otherwise leave the next one comparing English
    // texts with translated ones.
    void init() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    void gateProposesTheCurrentSchoolYear_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("chip");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<Range>>("ranges");
        // 1 September to 30 June is 303 days here. Halved and rounded up, the first period gets
        // 152 days and the second the remaining 151.
        QTest::newRow("it_IT in August: the year that began last September")
            << "it_IT" << "it" << QDate(2026, 8, 15) << 2 << "decimal10" << QStringList{QString::fromUtf8("1° Quadrimestre"), QString::fromUtf8("2° Quadrimestre")}
            << QList<Range>{{QDate(2025, 9, 1), QDate(2026, 1, 30)}, {QDate(2026, 1, 31), QDate(2026, 6, 30)}};
        QTest::newRow("it_IT on 1 September: the new year")
            << "it_IT" << "it" << QDate(2026, 9, 1) << 2 << "decimal10" << QStringList{QString::fromUtf8("1° Quadrimestre"), QString::fromUtf8("2° Quadrimestre")}
            << QList<Range>{{QDate(2026, 9, 1), QDate(2027, 1, 30)}, {QDate(2027, 1, 31), QDate(2027, 6, 30)}};
        // The 273 days to 31 May do not divide by four: three periods take 69 days and the last
        // one the remaining 66. The 0 in the chip column stands for no chip.
        QTest::newRow("ru_RU: four periods to 31 May, no chip")
            << "ru_RU" << "ru" << QDate(2026, 10, 1) << 0 << "russia5"
            << QStringList{QString::fromUtf8("Период 1"), QString::fromUtf8("Период 2"), QString::fromUtf8("Период 3"),
                   QString::fromUtf8("Период 4")}
            << QList<Range>{{QDate(2026, 9, 1), QDate(2026, 11, 8)}, {QDate(2026, 11, 9), QDate(2027, 1, 16)},
                   {QDate(2027, 1, 17), QDate(2027, 3, 26)}, {QDate(2027, 3, 27), QDate(2027, 5, 31)}};
    }

    void gateProposesTheCurrentSchoolYear()
    {
        QFETCH(QString, device);
        QFETCH(QString, language);
        QFETCH(QDate, today);
        QFETCH(int, chip);
        QFETCH(QString, system);
        QFETCH(QStringList, names);
        QFETCH(QList<Range>, ranges);
        // The fixture comes before the gate state, because the proposal depends on its clock and
        // its device locale. The language is set apart from the device.
        TestDatabase fixture(QDateTime(today, QTime(10, 0)), device);
        L10n::instance()->setLanguage(language);
        ScholasticConfigGateState gate;
        // Until the defaults are applied the gate has nothing to confirm.
        QVERIFY(!gate.canConfirm());
        gate.content()->applyLocaleDefaults();
        QCOMPARE(periodNames(gate.periods()), names);
        QCOMPARE(periodRanges(gate.periods()), ranges);
        QCOMPARE(gate.gradeSystem()->name(), system);
        QVERIFY(gate.canConfirm());
        // The chips show 1, 2 and 3: with four periods none of them is selected.
        const int count = gate.content()->periodCount();
        // Folds a count outside 1 to 3 to 0, so the four Russian periods match the expected 0.
        QCOMPARE(count >= 1 && count <= 3 ? count : 0, chip);
        // A second call (the form shown again) keeps what the student changed.
        gate.content()->selectPeriodCount(1);
        // The proposal had two or four periods, so a size of 1 after this call shows that it was
        // not computed again.
        gate.content()->applyLocaleDefaults();
        QCOMPARE(gate.periods().size(), 1);
    }

    void periodCountNamesAndSplits()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("en_GB"));
        const auto &en = AppLocalizations::forLanguage(QStringLiteral("en"));
        // The region comes from this locale and the period names from the separate texts object,
        // so the two can be combined freely.
        const Locale gb(QStringLiteral("en"), {}, QStringLiteral("GB"));
        const QDateTime now = fixture.clock()->now();
        const auto one = scholastic_config::generatePeriods(gb, 1, GradeSystem::letters, now, en);
        QCOMPARE(periodNames(one), QStringList{"Full year"});
        // A single period covers the whole year undivided, from 1 September to 30 June.
        QCOMPARE(periodRanges(one), (QList<Range>{{QDate(2025, 9, 1), QDate(2026, 6, 30)}}));
        QCOMPARE(one.first().gradeSystem, GradeSystem(GradeSystem::letters));
        // Generated periods are only a proposal: they carry no id before they are stored.
        QVERIFY(!one.first().id && !one.first().archived);
        const auto three = scholastic_config::generatePeriods(gb, 3, GradeSystem::letters, now, en);
        QCOMPARE(periodNames(three), (QStringList{"Trimester 1", "Trimester 2", "Trimester 3"}));
        // 303 days divide evenly by three, so each trimester has 101 days and starts the day after
        // the one before it ends.
        QCOMPARE(periodRanges(three), (QList<Range>{{QDate(2025, 9, 1), QDate(2025, 12, 10)},
                                    {QDate(2025, 12, 11), QDate(2026, 3, 21)}, {QDate(2026, 3, 22), QDate(2026, 6, 30)}}));
        // Every boundary lies on a local midnight, across the daylight-saving changes too.
        for (const auto &p : three)
            QCOMPARE(p.from.time(), QTime(0, 0));
    }

    // A period's range is written with the days without their year, in the language's order and
    // punctuation (the same rule as the grade chart's days); the date boxes add the year.
    void periodRowsWriteDaysAsTheLanguageDoes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("from");
        QTest::newRow("English") << "en" << "09/01 - 01/30" << "09/01/2025";
        QTest::newRow("German") << "de" << "01.09. - 30.01." << "01.09.2025";
        QTest::newRow("French") << "fr" << "01/09 - 30/01" << "01/09/2025";
    }

    void periodRowsWriteDaysAsTheLanguageDoes()
    {
        QFETCH(QString, language);
        QFETCH(QString, range);
        QFETCH(QString, from);
        // The device stays Italian in every row, so the dates are the same each time and only
        // their spelling follows the language.
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("it_IT"));
        L10n::instance()->setLanguage(language);
        ScholasticConfigGateState gate;
        gate.content()->applyLocaleDefaults();
        gate.content()->selectPeriodCount(2);
        QCOMPARE(periodRanges(gate.periods()).at(0), Range(QDate(2025, 9, 1), QDate(2026, 1, 30)));
        // The rows are maps of ready-made texts, so the formatting is tested on what the form
        // displays and not on the dates behind it.
        const QVariantMap first = gate.content()->periodRows().at(0).toMap();
        QCOMPARE(first.value("subtitle").toString(), range);
        QCOMPARE(first.value("fromText").toString(), from);
    }

    void quickPicks_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("Italy") << "it_IT" << "" << "decimal10" << QStringList{"decimal10", "percentage", "letters"};
        // The school level matters too: a university student gets the 30-point scale in front of
        // the school one.
        QTest::newRow("Italy, university") << "it_IT" << "Università" << "decimal30"
                                           << QStringList{"decimal30", "decimal10", "percentage", "letters"};
        // The country is looked at before the language. Only where the country has no list of its
        // own, as in the it_US row, does Italian bring the Italian scales.
        QTest::newRow("Italian in Switzerland follows the country") << "it_CH" << "" << "swiss6"
                                                                   << QStringList{"swiss6", "percentage", "letters"};
        QTest::newRow("Italian elsewhere") << "it_US" << "" << "decimal10" << QStringList{"decimal10", "percentage", "letters"};
        // A chosen scale that is already listed changes neither the length nor the order.
        QTest::newRow("Germany, letters chosen") << "de_DE" << "" << "letters" << QStringList{"germany6", "percentage", "letters"};
        // A chosen scale outside the list goes to the end, so the current choice is always among
        // the picks.
        QTest::newRow("Germany, another scale appended") << "de_DE" << "" << "decimal4"
                                                       << QStringList{"germany6", "percentage", "letters", "decimal4"};
        // The list holds at most four. Portugal fills all four places, so the chosen scale takes
        // the last one instead of becoming a fifth.
        QTest::newRow("Portugal, a fifth scale replaces the fourth") << "pt_PT" << "" << "japan5"
                                                                   << QStringList{"decimal20", "decimal10_0to10", "percentage", "japan5"};
        QTest::newRow("Japan") << "ja_JP" << "" << "japan5" << QStringList{"japan5", "letters", "percentage"};
        QTest::newRow("Netherlands, no doubled scale") << "nl_NL" << "" << "decimal10" << QStringList{"decimal10", "percentage", "letters"};
        // The first entry is looked up and not written out, so this row follows the defaults
        // table. If that default is percentage or letters, the test drops the repeat.
        QTest::newRow("other country: its default first") << "en_US" << "" << "letters"
                                                         << QStringList{GradeSystemDefaults::defaultForLocale(QStringLiteral("en_US")).name(), "percentage", "letters"};
    }

    void quickPicks()
    {
        QFETCH(QString, locale);
        QFETCH(QString, level);
        QFETCH(QString, selected);
        QFETCH(QStringList, expected);
        // A scale is never listed twice (the default of some countries is one of the fixed two).
        expected.removeDuplicates();
        // The level and the selection are passed in as arguments, so no gate or database is needed
        // here.
        QCOMPARE(codes(scholastic_config::recommendedSystems(Locale::fromString(locale), level,
                     GradeSystem::fromString(selected))),
            expected);
    }

    void dateEdits()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("en_GB"));
        ScholasticConfigGateState gate;
        auto *form = gate.content();
        form->applyLocaleDefaults();
        // The toast host is shared, so the spy is created after the defaults are applied and sees
        // only what the edits below announce.
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);

        // Two periods: the second starts the day after the first's new end and keeps its end.
        QVERIFY(form->updateEndDate(0, QDate(2026, 1, 15)));
        // The proposal split at 30 January. Ending the first period on 15 January pulls the second
        // start back to the 16th and leaves 30 June alone.
        QCOMPARE(periodRanges(gate.periods()), (QList<Range>{{QDate(2025, 9, 1), QDate(2026, 1, 15)}, {QDate(2026, 1, 16), QDate(2026, 6, 30)}}));
        // An end on the start day is accepted; one before it is refused with a warning.
        QVERIFY(form->updateEndDate(1, QDate(2026, 1, 16)));
        // The second period now starts on 16 January, so the 10th would end it before it begins.
        // The refused edit leaves the stored end as it was.
        QVERIFY(!form->updateEndDate(1, QDate(2026, 1, 10)));
        QCOMPARE(gate.periods().at(1).to.date(), QDate(2026, 1, 16));
        // Only the first start moves, and never past its end.
        QVERIFY(!form->updateStartDate(1, QDate(2026, 1, 1)));
        // The first period ends on 15 January, so a start on the 16th is one day too late.
        QVERIFY(!form->updateStartDate(0, QDate(2026, 1, 16)));
        QVERIFY(form->updateStartDate(0, QDate(2025, 9, 10)));
        QCOMPARE(gate.periods().at(0).from.date(), QDate(2025, 9, 10));
        // Three edits were refused but only two warned: trying to move the second period's start
        // fails silently.
        QCOMPARE(toasts.size(), 2);
        // The third argument of the signal is the message text.
        QCOMPARE(toasts.at(0).at(2).toString(), QString("End date must be after the start date."));
        QCOMPARE(toasts.at(1).at(2).toString(), QString("Start date must be before the end of the period."));

        // A count chip starts over from the computed dates.
        form->selectPeriodCount(2);
        // Both the start moved to 10 September and the end moved to 15 January are gone: choosing
        // a count discards manual dates, even when the count is unchanged.
        QCOMPARE(periodRanges(gate.periods()).at(0), Range(QDate(2025, 9, 1), QDate(2026, 1, 30)));
    }

    void overlappingEditsBlockConfirm()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("en_GB"));
        ScholasticConfigGateState gate;
        auto *form = gate.content();
        form->applyLocaleDefaults();
        form->selectPeriodCount(3);
        // The first end moves past the second's end: the second restarts the day after and runs
        // 30 days, into the third, which is not moved.
        QVERIFY(form->updateEndDate(0, QDate(2026, 3, 25)));
        // The second would have ended on 21 March, before its new start. It gets 26 March plus 30
        // days, which is 25 April. The third still starts on 22 March, so it shares days with both
        // others.
        QCOMPARE(periodRanges(gate.periods()), (QList<Range>{{QDate(2025, 9, 1), QDate(2026, 3, 25)},
                                             {QDate(2026, 3, 26), QDate(2026, 4, 25)}, {QDate(2026, 3, 22), QDate(2026, 6, 30)}}));
        QVERIFY(gate.overlapping());
        QVERIFY(!gate.canConfirm());
        // Saving checks the overlap itself and does not rely on a disabled button: called directly
        // it answers false and writes no row.
        QVERIFY(!await(gate.save()));
        QCOMPARE(countRows(fixture.db(), "scholastic_periods"), 0);
        // Confirming the second's end moves the third's start behind it: no day is shared any more.
        QVERIFY(form->updateEndDate(1, QDate(2026, 4, 25)));
        // The end given was the one the second period already had. Setting it again is enough to
        // push the third start to 26 April, because each accepted end realigns the period after
        // it.
        QVERIFY(!gate.overlapping());
        QVERIFY(gate.canConfirm());
    }

    void confirmStoresEveryPeriodOnTheChosenScale()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("en_GB"));
        ScholasticConfigGateState gate;
        QSignalSpy finished(&gate, &ScholasticConfigGateState::finished);
        gate.content()->applyLocaleDefaults();
        gate.content()->selectPeriodCount(3);
        // The scale is chosen after the periods exist, so it has to reach all three of them and
        // not only periods generated later.
        gate.content()->selectSystem(QStringLiteral("percentage"));
        QVERIFY(await(gate.save()));
        // A successful save announces itself exactly once, with true as its argument.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        auto stored = LocalDatabaseService::instance().getScholasticPeriods();
        QCOMPARE(stored.size(), 3);
        for (const auto &p : stored)
            QCOMPARE(p.gradeSystem, GradeSystem(GradeSystem::percentage));
        // Each stored period also queues one outbox row for the sync, so three periods mean three
        // rows.
        QCOMPARE(outboxRows(fixture.db()).size(), 3);
    }

    void confirmedProposalIsTheRegionsDefaultSet_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("edit");
        // Stored under the ids the rule gives the region's default set (else as the student's own).
        QTest::addColumn<bool>("defaultSet");
        // The edit column names what the student does before confirming. An empty text means the
        // proposal is confirmed as it stands.
        QTest::newRow("it_IT as proposed") << "it_IT" << "" << true;
        QTest::newRow("ru_RU as proposed") << "ru_RU" << "" << true;
        // What counts is the state at confirmation, not whether something was touched: going from
        // two periods to three and back gives the default set again.
        QTest::newRow("another count, then the proposed one again") << "it_IT" << "count and back" << true;
        QTest::newRow("another count") << "it_IT" << "count" << false;
        QTest::newRow("an end moved") << "ru_RU" << "end" << false;
        QTest::newRow("another scale") << "it_IT" << "scale" << false;
        // The student archived the region's default set of this year and confirms it again.
        QTest::newRow("the set's ids held already") << "it_IT" << "held" << false;
    }

    // Confirming the proposed periods untouched chooses the region's default set: the same records
    // the rule makes, so that it meets another device's default set as two such sets do. Anything
    // the student changed on the sheet makes the periods the student's own.
    void confirmedProposalIsTheRegionsDefaultSet()
    {
        QFETCH(QString, device);
        QFETCH(QString, edit);
        QFETCH(bool, defaultSet);
        const QDateTime now(QDate(2025, 10, 1), QTime(10, 0));
        // The rule's ids are read from a database of their own with the same clock and locale. The
        // inner scope closes that fixture before the one under test opens.
        QList<qint64> ruleIds;
        {
            TestDatabase rule(now, device);
            LocalDatabaseService::initializeDefaultScholasticPeriods(rule.db());
            ruleIds = activePeriodIds(rule.db());
        }
        // Without ids to compare with, the checks below would prove nothing.
        QVERIFY(!ruleIds.isEmpty());

        TestDatabase fixture(now, device);
        ScholasticConfigGateState gate;
        auto *form = gate.content();
        form->applyLocaleDefaults();
        const int proposed = form->periodCount();
        // Matches both "count" and "count and back"; the second of these is undone by the next
        // step.
        if (edit.startsWith("count"))
            form->selectPeriodCount(proposed + 1);
        if (edit == "count and back")
            form->selectPeriodCount(proposed);
        // The first end moves a week earlier, from 8 to 1 November for ru_RU. That is a valid
        // edit, so the periods can still be confirmed, but no longer as the default set.
        if (edit == "end")
            QVERIFY(form->updateEndDate(0, gate.periods().at(0).to.date().addDays(-7)));
        if (edit == "scale")
            form->selectSystem(QStringLiteral("percentage"));
        // Only the first id of the set is taken, by an archived row. That is enough for the whole
        // set to be stored under student ids, since the check below covers every stored period and
        // not just the first.
        if (edit == "held") {
            ScholasticPeriod archived = gate.periods().at(0);
            archived.id = ruleIds.at(0);
            archived.archived = true;
            LocalDatabaseService::instance().insertScholasticPeriod(archived);
        }
        QVERIFY(await(gate.save()));

        // Archived rows are left out, so in the "held" case the row inserted beforehand does not
        // count towards the size.
        const QList<qint64> stored = activePeriodIds(fixture.db());
        QCOMPARE(stored.size(), gate.periods().size());
        if (defaultSet) {
            // Both lists are ordered by start date, so this also proves that each id belongs to
            // the same place in the year.
            QCOMPARE(stored, ruleIds);
        } else {
            // The maker can be read from the id alone, which is how a student's period is told
            // from one the rule made.
            for (const qint64 id : stored)
                QVERIFY2(rule_ids::periodMakerOf(id) == rule_ids::PeriodMaker::student, qPrintable(QString::number(id)));
        }
        // The archived period survives the save: it is neither overwritten nor brought back. The
        // condition is passed along with the table name.
        if (edit == "held")
            QCOMPARE(countRows(fixture.db(), "scholastic_periods WHERE archived = 1"), 1);
        // Each goes up as the student's write, never dropped as a row the device made by itself.
        for (const qint64 id : stored)
            QCOMPARE(countRows(fixture.db(), "sync_outbox WHERE entityType = 'periods' AND action = 'upsert' AND remoteId = '"
                                       + QString::number(id) + "'"),
                1);
    }

    void failedConfirmStoresNothingAndCanBeRetried()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("en_GB"));
        ScholasticConfigGateState gate;
        QSignalSpy finished(&gate, &ScholasticConfigGateState::finished);
        gate.content()->applyLocaleDefaults();
        gate.content()->selectPeriodCount(3);
        // The third insert fails.
        sql::exec(fixture.db(), QStringLiteral("CREATE TRIGGER third_fails BEFORE INSERT ON scholastic_periods "
                                               "WHEN (SELECT COUNT(*) FROM scholastic_periods) >= 2 "
                                               "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        QVERIFY(!await(gate.save()));
        // No finished signal after a failure, so whoever waits for it does not take the set-up as
        // done.
        QCOMPARE(finished.size(), 0);
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(2).toString(), QString("We couldn't save the configuration. Please try again."));
        // The saving state has to be cleared on failure as well, or the form could not be
        // confirmed again.
        QVERIFY(!gate.saving());
        QVERIFY(gate.canConfirm());
        QCOMPARE(countRows(fixture.db(), "scholastic_periods"), 0);
        // The outbox rows are undone together with the periods; otherwise the sync would send
        // periods that do not exist here.
        QCOMPARE(countRows(fixture.db(), "sync_outbox"), 0);

        sql::exec(fixture.db(), QStringLiteral("DROP TRIGGER third_fails"));
        // The same gate is used again without applying the defaults. Three rows afterwards, not
        // five, show that nothing of the first attempt was left.
        QVERIFY(await(gate.save()));
        QCOMPARE(countRows(fixture.db(), "scholastic_periods"), 3);
    }

    void allSystemsSheet()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("de_DE"));
        L10n::instance()->setLanguage(QStringLiteral("de"));
        ScholasticConfigGateState gate;
        gate.content()->applyLocaleDefaults();
        SheetScript sheets;
        // Answers are used up in order: the first opening picks decimal4, and the second gets an
        // empty value, which stands for closing the sheet.
        sheets.answers << QString("decimal4") << QVariant();
        await(gate.content()->showAllGradeSystemsPicker());
        // The sheet offers all 13 scales, unlike the quick picks, which stop at four.
        QCOMPARE(sheets.properties.first().value("rows").toList().size(), 13);
        QCOMPARE(gate.gradeSystem(), std::optional<GradeSystem>(GradeSystem::decimal4));
        // The scale picked on the sheet joins the quick picks in fourth place, so the form can
        // show it as selected.
        QCOMPARE(codes(gate.content()->recommended()), (QStringList{"germany6", "percentage", "letters", "decimal4"}));
        // Closed without a choice: nothing changes.
        await(gate.content()->showAllGradeSystemsPicker());
        QCOMPARE(gate.gradeSystem(), std::optional<GradeSystem>(GradeSystem::decimal4));
    }

    void periodsPageClosesTheGateOnlyWithAPeriodForToday()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)), QStringLiteral("en_GB"));
        ScholasticConfigGateState gate;
        QSignalSpy finished(&gate, &ScholasticConfigGateState::finished);
        SheetScript sheets;
        // The page opens, but closing it is not enough: with no period in the database the gate
        // stays open and nothing is announced.
        QVERIFY(!await(gate.openManagePeriodsPage()));
        QCOMPARE(sheets.opened, QStringList{"ManagePeriodsPage.qml"});
        QCOMPARE(finished.size(), 0);

        // Stored directly in the database, in place of what the student would do on the page. 1
        // September to 31 December contains the clock's 1 October.
        ScholasticPeriod p;
        p.name = "Autumn";
        p.from = QDate(2025, 9, 1).startOfDay();
        p.to = QDate(2025, 12, 31).startOfDay();
        LocalDatabaseService::instance().insertScholasticPeriod(p);
        // The gate looks for a period again after the page closes, so the same call now succeeds
        // and finishes the gate once.
        QVERIFY(await(gate.openManagePeriodsPage()));
        QCOMPARE(finished.size(), 1);
    }

    void showAnswersTrueOnlyForAStoredConfiguration()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 10, 1), QTime(10, 0)));
        SheetScript sheets;
        // A stored configuration, a page closed without one, and a text that merely reads "true".
        // The text would convert to true as a bool, so the answer's type has to be checked and not
        // just its value.
        sheets.answers << true << QVariant() << QString("true");
        QVERIFY(await(ScholasticConfigGatePage::show(nullptr, QStringLiteral("liceo"))));
        QVERIFY(!await(ScholasticConfigGatePage::show(nullptr, QStringLiteral("liceo"))));
        QVERIFY(!await(ScholasticConfigGatePage::show(nullptr, QStringLiteral("liceo"))));
        // The school level given by the caller is handed to the page as a property.
        QCOMPARE(sheets.properties.first().value("schoolLevel").toString(), QString("liceo"));
    }
};

// Runs on a core application without a window system, which suffices because the forms are driven
// through their state objects and the sheets are scripted.
QTEST_GUILESS_MAIN(TestScholasticConfig)
#include "tst_scholastic_config.moc"
