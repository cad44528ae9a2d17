// The add / edit grade form against a fixture database: what a save stores (value, weight, the
// outbox row), what it refuses, that only the save makes a period, and the sheet's answers.
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "l10n_qml.h"
#include "pages/grades/add_grade_sheet_model.h"
#include "platform/prefs/preferences.h"
#include "services/database/sql.h"
#include "services/database/store_changes.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// The date lies inside addPeriod's default range, so a new form finds that period's scale without
// any date being picked.
const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0));
constexpr qint64 kMath = 1; // seed id of the catalog's math

// Bounds are stored as starts of day. The defaults, 1 January to 30 June 2025, cover kNow; tests
// that need a gap or two scales pass their own dates.
qint64 addPeriod(GradeSystem scale, QDate from = QDate(2025, 1, 1), QDate to = QDate(2025, 6, 30))
{
    ScholasticPeriod period;
    period.name = QStringLiteral("Spring");
    period.from = from.startOfDay();
    period.to = to.startOfDay();
    period.gradeSystem = scale;
    return LocalDatabaseService::instance().insertScholasticPeriod(period);
}

// A new-grade form for math, started.
std::unique_ptr<AddGradeSheetModel> newForm()
{
    // The subject is picked by id, not by position, so the order of the list does not matter. If
    // math were not listed the loop would choose nothing, and a later save would stop at the
    // subject check instead of reaching what the test is about.
    auto form = std::make_unique<AddGradeSheetModel>();
    form->start();
    for (int i = 0; i < form->subjects().size(); ++i)
        if (form->subjects().at(i).toMap().value("id").toLongLong() == kMath)
            form->setSubjectIndex(i);
    return form;
}

} // namespace

class TestAddGradeSheetModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Not owned: init hands the client itself to AnalyticsService and keeps this pointer to read
    // the recorded events. It is only good while the service holds that client, so the two are
    // replaced together.
    FakeAnalyticsClient *m_analytics = nullptr;

    // Reads the store directly rather than asking the form, so a test sees what was really
    // written.
    QList<Vote> stored() { return LocalDatabaseService::instance().getAllVotes(); }
    // The outbox rows of grades (the fixture's period has its own).
    QList<OutboxRow> voteOutbox()
    {
        QList<OutboxRow> out;
        for (const OutboxRow &row : outboxRows(m_db->db()))
            if (row.entityType == QLatin1String("votes"))
                out << row;
        return out;
    }

private slots:
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    void init()
    {
        m_db = std::make_unique<TestDatabase>(kNow);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr
        // empty.
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
    }
    // Frees the fixture before the next init. Assigning over a live one would construct the new
    // database while the old one still existed.
    void cleanup() { m_db.reset(); }

    void savesTypedValuesWithTheirOutboxRow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        // A trailing plus adds a quarter and a trailing minus takes one off: 7 + 0.25 = 7.25 and 7
        // - 0.25 = 6.75. A comma works as the decimal separator although the language is English.
        QTest::newRow("7+") << "7+" << 7.25;
        QTest::newRow("7½") << "7½" << 7.5;
        QTest::newRow("7-") << "7-" << 6.75;
        QTest::newRow("6,5") << "6,5" << 6.5;
    }
    void savesTypedValuesWithTheirOutboxRow()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        // The period goes in before the form is made, because the form takes its scale from the
        // period that covers the grade's day.
        addPeriod(GradeSystem::decimal10);
        auto form = newForm();
        QCOMPARE(form->scale(), GradeSystem(GradeSystem::decimal10));
        form->setValueText(typed);
        // The spy must be connected before the save, since it records only signals emitted after
        // it exists.
        QSignalSpy finished(form.get(), &AddGradeSheetModel::finished);
        await(form->save());

        QCOMPARE(stored().size(), 1);
        const Vote vote = stored().first();
        QCOMPARE(vote.vote, value);
        QCOMPARE(vote.subjectId, kMath);
        // Weights are kept in tenths, so an untouched form stores 10, which means ×1. The category
        // below is likewise the form's default, as the test sets neither.
        QCOMPARE(vote.weight, std::optional<qint64>(10));
        QCOMPARE(vote.category, QString("scritto"));
        const auto outbox = voteOutbox();
        // One save leaves one upsert, carrying the same value as the stored row. The period's own
        // outbox row is already filtered out by voteOutbox.
        QCOMPARE(outbox.size(), 1);
        QCOMPARE(outbox.first().action, QString("upsert"));
        QCOMPARE(outbox.first().payload.value("vote").toDouble(), value);

        // The sheet answers with the new grade, which reads back as an inserted one.
        QCOMPARE(finished.size(), 1);
        // The outer first() is the first emission and the inner one its argument, the answer the
        // sheet closes with.
        const AddGradeResult result = AddGradeBottomSheet::resultOf(finished.first().first());
        // QVERIFY leaves the test function when it fails, so the lines below never dereference a
        // missing grade.
        QVERIFY(result.inserted);
        QCOMPARE(result.inserted->id, vote.id);
        QCOMPARE(result.inserted->vote, value);
        QCOMPARE(m_analytics->events.last().name, QString("grade_added"));
        QVERIFY(!form->saving());
    }

    void refusedValuesStoreNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The three rows fail at different checks. A sign after a decimal cannot be read at all;
        // 10+ can be read, as 10.25, but lies above the scale's top of 10; empty text gets the
        // prompt instead of the "invalid" message.
        QTest::newRow("7,5+") << "7,5+" << "Invalid grade";
        QTest::newRow("10+") << "10+" << "The grade must be between 1 and 10";
        QTest::newRow("empty") << "" << "Enter the grade";
    }
    void refusedValuesStoreNothing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        addPeriod(GradeSystem::decimal10);
        auto form = newForm();
        form->setValueText(typed);
        QSignalSpy finished(form.get(), &AddGradeSheetModel::finished);
        await(form->save());
        // A refusal shows on the field and nowhere else: no finished signal, so the sheet stays
        // open, and neither a grade nor an outbox row is left behind.
        QCOMPARE(form->valueError(), message);
        QCOMPARE(finished.size(), 0);
        QVERIFY(stored().isEmpty());
        QVERIFY(voteOutbox().isEmpty());
    }

    void letterGradeNeedsAChosenLetter()
    {
        addPeriod(GradeSystem::letters);
        auto form = newForm();
        QVERIFY(form->letters());
        // Nothing has been chosen yet, so this save must stop with the same message as an empty
        // typed value rather than store some default letter.
        await(form->save());
        QCOMPARE(form->valueError(), QString("Enter the grade"));
        QVERIFY(stored().isEmpty());

        form->selectLetter("B");
        await(form->save());
        QCOMPARE(stored().size(), 1);
        // Letters are stored as numbers, so that averages can be taken over them; B is 3.
        QCOMPARE(stored().first().vote, 3.0);
    }

    void subjectIsRequired()
    {
        addPeriod(GradeSystem::decimal10);
        // Built by hand because newForm would already choose math. The value is valid, which
        // leaves the missing subject as the only reason to refuse.
        AddGradeSheetModel form;
        form.start();
        form.setValueText("8");
        await(form.save());
        QCOMPARE(form.subjectError(), QString("Select a subject"));
        QVERIFY(stored().isEmpty());
    }

    // The chosen subject is deleted on another device while the sheet is open: its deletion comes
    // down, and the save stores no grade under it (it would outlive its subject, here only), but
    // keeps the form open asking for a subject. Whether the store's notice of the deletion has
    // reached the sheet before the tap or not.
    void aSubjectDeletedWhileOpenIsNotSavedUnder_data()
    {
        QTest::addColumn<bool>("noticeFirst");
        QTest::newRow("its notice before the tap") << true;
        QTest::newRow("the tap before its notice") << false;
    }
    void aSubjectDeletedWhileOpenIsNotSavedUnder()
    {
        QFETCH(bool, noticeFirst);
        addPeriod(GradeSystem::decimal10);
        auto form = newForm();
        QVERIFY(form->subjectIndex() >= 0);
        form->setValueText("8");
        LocalDatabaseService &store = LocalDatabaseService::instance();
        // A row stored without a remote id is named by its id.
        store.deleteSubjectFromRemote(QString::number(kMath));
        // Confirms that the row is really gone. Otherwise the refusal further down would not be
        // tested against a deleted subject.
        QVERIFY(!sql::scalar(m_db->db(), "SELECT 1 FROM subjects WHERE id = ?", {kMath}).has_value());
        if (noticeFirst) {
            // Delivers the pending store notices now, so the form drops the subject from its list
            // and its choice falls back to -1. In the other data row the form still holds the old
            // choice when save is called, and the save itself has to find out that the subject no
            // longer exists.
            StoreChanges::instance().flush();
            QCOMPARE(form->subjectIndex(), -1);
            for (const QVariant &listed : form->subjects())
                QVERIFY(listed.toMap().value("id").toLongLong() != kMath);
        }

        // The same spy covers both saves below, so its count goes from 0 after the refusal to 1
        // after the accepted one.
        QSignalSpy finished(form.get(), &AddGradeSheetModel::finished);
        await(form->save());
        QCOMPARE(form->subjectError(), QString("Select a subject"));
        QCOMPARE(finished.size(), 0);
        QVERIFY(!form->saving());
        QVERIFY(stored().isEmpty());
        QVERIFY(voteOutbox().isEmpty());

        // Another subject chosen: the grade goes under it.
        form->setSubjectIndex(0);
        // The refused save must leave the form usable: the 8 typed earlier is still there and only
        // the subject was chosen again.
        await(form->save());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(stored().size(), 1);
        // Index 0 is a position, not an id, so this also proves that the deleted subject is no
        // longer the one listed there.
        QVERIFY(stored().first().subjectId != kMath);
    }

    void customWeightIsStoredInTenths()
    {
        addPeriod(GradeSystem::decimal10);
        auto form = newForm();
        form->setValueText("8");
        // A refused weight returns false and changes nothing, so the form stays at 10, that is ×1.
        QVERIFY(!form->applyCustomWeight("12"));
        QCOMPARE(form->weight(), 10);
        // The comma is accepted and the value is scaled by ten: 2.5 becomes 25 in the store, while
        // the label shows it as ×2.5.
        QVERIFY(form->applyCustomWeight("2,5"));
        QCOMPARE(form->weightLabel(), QString("×2.5"));
        await(form->save());
        QCOMPARE(stored().first().weight, std::optional<qint64>(25));
    }

    void onlySavingMakesAPeriod()
    {
        // The percentage period lies before the grade's day; the day itself has none.
        addPeriod(GradeSystem::percentage, QDate(2024, 9, 1), QDate(2025, 1, 31));
        auto form = newForm();
        // Counts afresh at each call, so the same lambda can show that opening the form and
        // changing the date add nothing and that the save adds one.
        const auto periods = [] { return LocalDatabaseService::instance().getScholasticPeriods(true).size(); };
        QCOMPARE(periods(), 1);
        // The entry follows the scale a period made for the day would get.
        QCOMPARE(form->scale(), GradeSystem(GradeSystem::percentage));
        // 1 March is still after the period's end on 31 January, so the new day has no period
        // either and the form keeps the percentage scale.
        form->setDate(QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
        QCOMPARE(periods(), 1);
        QCOMPARE(form->valueHint(), QString("Es: 0 - 100"));
        form->setValueText("85,5");
        await(form->save());
        // The second period is the one the save made for 1 March. It takes over the percentage
        // scale, so 85.5 is stored as typed, not converted.
        QCOMPARE(periods(), 2);
        const auto period = LocalDatabaseService::instance().getActiveScholasticPeriodForDate(form->date());
        QVERIFY(period);
        QCOMPARE(period->gradeSystem, GradeSystem(GradeSystem::percentage));
        QCOMPARE(stored().first().vote, 85.5);
    }

    void pickingADateChecksTheValueOnThatDaysScale()
    {
        // The two periods meet without a gap. The form opens on 12 March, in the 1 to 10 one,
        // where 85 is out of range; 10 April falls in the percentage one, where it is valid.
        addPeriod(GradeSystem::decimal10, QDate(2025, 1, 1), QDate(2025, 3, 31));
        addPeriod(GradeSystem::percentage, QDate(2025, 4, 1), QDate(2025, 6, 30));
        auto form = newForm();
        form->setValueText("85");
        QVERIFY(!form->validate());
        form->setDate(QDateTime(QDate(2025, 4, 10), QTime(0, 0)));
        QCOMPARE(form->scale(), GradeSystem(GradeSystem::percentage));
        // The error goes away without a second validate(), so setDate itself rechecks the typed
        // value against the new scale.
        QCOMPARE(form->valueError(), QString());
    }

    void editingALegacyWeightSavesTheNormalOne()
    {
        addPeriod(GradeSystem::decimal10);
        Vote old;
        old.subjectId = kMath;
        old.category = "orale";
        old.vote = 6.25;
        old.date = QDateTime(QDate(2025, 3, 3), QTime(9, 0));
        // A weight of 1 would be ×0.1 in tenths. The form reads it as the normal weight, shows 10
        // with the weight options closed, and writes 10 on save although nobody touched the field.
        old.weight = 1;
        old.notes = QString("old note");
        // The id has to be set before toMap() below, because it is what ties the form to this row.
        old.id = LocalDatabaseService::instance().insertVote(old);

        AddGradeSheetModel form;
        // The grade is handed over before start(), which then fills the fields from it. The value
        // comes back as the plain number 6.25, not as 6+.
        form.setExistingVote(old.toMap());
        form.start();
        QVERIFY(form.editing());
        QCOMPARE(form.valueText(), QString("6.25"));
        QCOMPARE(form.weight(), 10);
        QVERIFY(!form.weightOptionsOpen());
        QCOMPARE(form.category(), QString("orale"));
        // Notes of only spaces are stored as no notes at all, which replaces the old text with
        // nullopt.
        form.setNotes("  ");
        QSignalSpy finished(&form, &AddGradeSheetModel::finished);
        await(form.save());
        QCOMPARE(finished.size(), 1);
        // An edit answers with a plain true, while a new grade answers with the inserted grade.
        // The single row with the old id shows that the grade was updated in place.
        QCOMPARE(finished.first().first(), QVariant(true));
        QCOMPARE(stored().size(), 1);
        const Vote saved = stored().first();
        QCOMPARE(saved.id, old.id);
        QCOMPARE(saved.weight, std::optional<qint64>(10));
        QCOMPARE(saved.vote, 6.25);
        QCOMPARE(saved.notes, std::nullopt);
    }

    void deleteAsksFirst()
    {
        addPeriod(GradeSystem::decimal10);
        Vote old;
        old.subjectId = kMath;
        old.category = "scritto";
        old.vote = 8;
        old.date = QDateTime(QDate(2025, 3, 3), QTime(9, 0));
        old.id = LocalDatabaseService::instance().insertVote(old);
        AddGradeSheetModel form;
        form.setExistingVote(old.toMap());
        form.start();
        QSignalSpy finished(&form, &AddGradeSheetModel::finished);

        DialogScript dialogs;
        // Answers are used in order, one for each dialog: the first deleteVote is refused and
        // leaves both grade and sheet alone, the second is confirmed, deletes the grade and closes
        // the sheet.
        dialogs.answers << false << true;
        await(form.deleteVote());
        QCOMPARE(stored().size(), 1);
        QCOMPARE(finished.size(), 0);
        await(form.deleteVote());
        QVERIFY(stored().isEmpty());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(dialogs.kinds, (QStringList{"confirm", "confirm"}));
    }

    void sheetAnswers()
    {
        // Three cases callers must tell apart: an invalid variant means no answer, false means
        // answered but with nothing to show for it, and true means saved.
        QVERIFY(AddGradeBottomSheet::resultOf(QVariant()).isEmpty());
        QVERIFY(!AddGradeBottomSheet::resultOf(QVariant()).answered());
        const AddGradeResult cancelled = AddGradeBottomSheet::resultOf(QVariant(false));
        QVERIFY(cancelled.isEmpty());
        QVERIFY(cancelled.answered());
        QVERIFY(AddGradeBottomSheet::resultOf(QVariant(true)).saved);
    }
};

// The test class is declared in this .cpp, so the moc output has to be included here, after the
// class.
QTEST_MAIN(TestAddGradeSheetModel)
#include "tst_add_grade_sheet_model.moc"
