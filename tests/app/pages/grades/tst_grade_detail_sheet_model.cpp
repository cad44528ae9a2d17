// The grade detail sheet against a fixture database: tabs that survive a reload, the average that
// a real zero makes, the trend, and deletion after a confirmation (a failed one brings the card back).
#include "services/database/store_changes.h"
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "l10n_qml.h"
#include "pages/grades/grade_detail_sheet_model.h"
#include "services/database/sql.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0));
constexpr qint64 kMath = 1;

qint64 addPeriod(GradeSystem scale)
{
    ScholasticPeriod period;
    period.name = QStringLiteral("Spring");
    period.from = QDate(2025, 1, 1).startOfDay();
    period.to = QDate(2025, 6, 30).startOfDay();
    period.gradeSystem = scale;
    return LocalDatabaseService::instance().insertScholasticPeriod(period);
}

// The day is a day of February 2025, so a higher one means a newer grade. The weight of 10 is ×1,
// which makes averages plain means unless counts is false. The returned copy carries the new id,
// which editing and deleting need.
Vote addVote(double value, int day, const QString &category, bool counts = true)
{
    Vote v;
    v.subjectId = kMath;
    v.vote = value;
    v.category = category;
    v.date = QDateTime(QDate(2025, 2, day), QTime(9, 0));
    v.weight = 10;
    v.countsInAverage = counts;
    v.id = LocalDatabaseService::instance().insertVote(v);
    return v;
}

// Subject, scale and period are all set before start(), so the first load already has everything
// it filters by. The scale travels as its name, not as an enum value.
std::unique_ptr<GradeDetailSheetModel> openSheet(GradeSystem scale, qint64 period)
{
    auto sheet = std::make_unique<GradeDetailSheetModel>();
    sheet->setSubjectId(kMath);
    sheet->setGradeSystemCode(scale.name());
    sheet->setPeriodIdValue(period);
    sheet->start();
    return sheet;
}

// Keeps the order of the list, so a comparison checks the sorting as well as the filter.
QStringList categoriesOf(const QList<Vote> &votes)
{
    QStringList out;
    for (const Vote &v : votes)
        out << v.category;
    return out;
}

} // namespace

class TestGradeDetailSheetModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }
    void init() { m_db = std::make_unique<TestDatabase>(kNow); }
    void cleanup() { m_db.reset(); }

    void tabStaysAppliedAfterAnEdit()
    {
        // One grade for each category, on rising days, so a category is enough to identify a grade
        // and the newest-first order is the reverse of the order of insertion.
        const qint64 period = addPeriod(GradeSystem::decimal10);
        addVote(6, 1, "scritto");
        const Vote oral = addVote(7, 8, "orale");
        addVote(8, 15, "pratico");
        addVote(5, 20, "altro");
        auto sheet = openSheet(GradeSystem::decimal10, period);
        QCOMPARE(sheet->shownCount(), 4);
        QCOMPARE(categoriesOf(sheet->shownVotes()), (QStringList{"altro", "pratico", "orale", "scritto"})); // newest first

        sheet->setTabIndex(2);
        QCOMPARE(categoriesOf(sheet->shownVotes()), QStringList{"orale"});

        // The edit sheet saves the oral grade and answers true: the reload keeps the Oral tab.
        Vote changed = oral;
        // The scripted sheet only gives an answer and saves nothing, so the test writes the change
        // to the store itself before editVote runs.
        changed.vote = 9;
        LocalDatabaseService::instance().updateVote(changed);
        SheetScript sheets;
        // True is what the edit sheet answers after saving, and it is what makes the detail sheet
        // reload.
        sheets.answers << true;
        await(sheet->editVote(oral));
        QCOMPARE(sheets.opened, QStringList{"AddGradeBottomSheet.qml"});
        // The edit sheet receives the whole grade as a map; its id must be that of the card that
        // was tapped.
        QCOMPARE(sheets.properties.first().value("existingVote").toMap().value("id").toLongLong(), *oral.id);
        QCOMPARE(sheet->tabIndex(), 2);
        QCOMPARE(categoriesOf(sheet->shownVotes()), QStringList{"orale"});
        QCOMPARE(sheet->shownVotes().first().vote, 9.0);
        // The header still averages every category.
        QCOMPARE(sheet->average(), (6 + 9 + 8 + 5) / 4.0);

        // "Other" categories only show under All; an empty tab has no cards.
        sheet->setTabIndex(1);
        QCOMPARE(categoriesOf(sheet->shownVotes()), QStringList{"scritto"});
    }

    void dismissedEditDoesNotReload()
    {
        const qint64 period = addPeriod(GradeSystem::decimal10);
        const Vote vote = addVote(6, 1, "scritto");
        // The fixture's writes were announced before the sheet opened.
        StoreChanges::instance().flush();
        auto sheet = openSheet(GradeSystem::decimal10, period);
        QSignalSpy reloads(sheet.get(), &GradeDetailSheetModel::gradesChanged);
        SheetScript sheets; // no answer: dismissed
        await(sheet->editVote(vote));
        QCOMPARE(reloads.size(), 0);
    }

    void averageOfCountingGrades()
    {
        // A real 0 on a 0-based scale is an average to show; grades that do not count are no average.
        const qint64 period = addPeriod(GradeSystem::decimal10_0to10);
        // Only the 0 counts, so the average is 0 / 1 = 0. hasAverage() is what separates this from
        // having no average, so code must not treat a value of 0 as missing.
        addVote(0, 3, "scritto");
        addVote(9, 5, "orale", false);
        auto sheet = openSheet(GradeSystem::decimal10_0to10, period);
        QVERIFY(sheet->hasAverage());
        QCOMPARE(sheet->average(), 0.0);
        QCOMPARE(sheet->averageLabel(), QString("0"));
        // Grades that do not count are still listed; they are only left out of the average.
        QCOMPARE(sheet->shownCount(), 2);

        // The list is newest first, so last() is the grade of 3 February. After it goes, only the
        // 9 that does not count is left and there is no average any more.
        LocalDatabaseService::instance().deleteVote(*sheet->allVotes().last().id); // the 0
        sheet->loadVotes();
        QVERIFY(!sheet->hasAverage());
    }

    void trend_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QList<double>>("values"); // oldest first
        QTest::addColumn<int>("trend");
        // Letter scales are judged by the level of the average, not by its movement: two Bs do not
        // change and still give 1, while 2 and 2.3 average 2.15, a C, and give 0.
        QTest::newRow("letters B average") << int(GradeSystem::letters) << QList<double>{3, 3} << 1;
        QTest::newRow("letters C average") << int(GradeSystem::letters) << QList<double>{2, 2.3} << 0;
        QTest::newRow("letters D average") << int(GradeSystem::letters) << QList<double>{1, 1} << -1;
        QTest::newRow("rising") << int(GradeSystem::decimal10) << QList<double>{6, 7} << 1;
        // Numeric scales compare newer with older grades. A difference of 0.3 is still steady,
        // while the full point between 6 and 7 is a rise.
        QTest::newRow("steady at exactly 0.3") << int(GradeSystem::decimal10) << QList<double>{6, 6.3} << 0;
        QTest::newRow("falling") << int(GradeSystem::decimal10) << QList<double>{8, 7} << -1;
    }
    void trend()
    {
        QFETCH(int, scale);
        QFETCH(QList<double>, values);
        QFETCH(int, trend);
        const GradeSystem system(static_cast<GradeSystem::Value>(scale));
        const qint64 period = addPeriod(system);
        // Each value gets the next day, so the order of the list becomes the order in time that
        // the trend relies on.
        for (int i = 0; i < values.size(); ++i)
            addVote(values.at(i), i + 1, "scritto");
        QCOMPARE(openSheet(system, period)->trend(), trend);
    }

    void deleteAfterConfirmation()
    {
        const qint64 period = addPeriod(GradeSystem::decimal10);
        const Vote first = addVote(6, 1, "scritto");
        addVote(7, 2, "scritto");
        auto sheet = openSheet(GradeSystem::decimal10, period);
        // Watches the signal that tells the view to bring a swiped card back. It carries the
        // grade's id as text, as the comparison below shows.
        QSignalSpy restored(sheet.get(), &GradeDetailSheetModel::cardRestored);
        DialogScript dialogs;

        // Refused: nothing deleted, and the swiped card is told to come back (its list is the
        // same, so a reload alone would leave it swiped away).
        dialogs.answers << false;
        await(sheet->deleteVote(first));
        QCOMPARE(sheet->shownCount(), 2);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.constFirst().constFirst().toString(), QString::number(*first.id));

        dialogs.answers << true;
        await(sheet->deleteVote(first));
        // The sheet updates its own list after a confirmed delete; the test asks for no reload.
        // The store is checked as well, so a card that was merely hidden would not pass.
        QCOMPARE(sheet->shownCount(), 1);
        QCOMPARE(LocalDatabaseService::instance().getAllVotes().size(), 1);
    }

    void failedDeleteBringsTheCardBack()
    {
        const qint64 period = addPeriod(GradeSystem::decimal10);
        const Vote vote = addVote(6, 1, "scritto");
        auto sheet = openSheet(GradeSystem::decimal10, period);
        // Without the outbox the delete cannot record itself and rolls back.
        sql::exec(m_db->db(), "DROP TABLE sync_outbox");
        DialogScript dialogs;
        // The user agrees here, so the failure can only come from the store, not from a refused
        // dialog.
        dialogs.answers << true;
        QSignalSpy changes(sheet.get(), &GradeDetailSheetModel::gradesChanged);
        QSignalSpy restored(sheet.get(), &GradeDetailSheetModel::cardRestored);
        await(sheet->deleteVote(vote));
        // Only a minimum is asked for, because the number of reloads around a failed delete is not
        // part of the rule. What matters is that the card is told to come back once and that the
        // grade is still listed.
        QVERIFY(changes.size() >= 1);
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.constFirst().constFirst().toString(), QString::number(*vote.id));
        QCOMPARE(sheet->shownCount(), 1);
        QCOMPARE(sheet->cards().size(), 1);
    }

    void cardsAndLegend()
    {
        const qint64 period = addPeriod(GradeSystem::decimal10);
        Vote weighted;
        weighted.subjectId = kMath;
        weighted.vote = 7.5;
        weighted.category = "orale";
        weighted.date = QDateTime(QDate(2025, 2, 3), QTime(9, 0));
        // 20 tenths, shown on the card as ×2.
        weighted.weight = 20;
        weighted.notes = QString("chapter 4");
        LocalDatabaseService::instance().insertVote(weighted);
        // Dated 1 February, two days before the weighted grade, so it becomes the last card. Its
        // weight of 10 is the normal one and gets no label.
        addVote(8, 1, "scritto", false);
        auto sheet = openSheet(GradeSystem::decimal10, period);
        const QVariantMap card = sheet->cards().first().toMap();
        QCOMPARE(card.value("label").toString(), QString("7½"));
        QCOMPARE(card.value("weightLabel").toString(), QString("×2"));
        QCOMPARE(card.value("dateText").toString(), QString("Feb 3, 2025"));
        QCOMPARE(card.value("accent").value<QColor>(), QColor::fromRgba(0xFF4CAF50));
        const QVariantMap notCounting = sheet->cards().last().toMap();
        QCOMPARE(notCounting.value("weightLabel").toString(), QString());
        // Its 8 is higher than the 7.5 above, yet it has another accent: a grade that does not
        // count is coloured for that, not for its value.
        QCOMPARE(notCounting.value("accent").value<QColor>(), QColor::fromRgba(0xFF2196F3));
        QCOMPARE(sheet->legend().size(), 4);
        // Changing the scale on an open sheet is enough to rebuild the legend, which has one entry
        // fewer for letters.
        sheet->setGradeSystemCode("letters");
        QCOMPARE(sheet->legend().size(), 3);
    }
};

QTEST_MAIN(TestGradeDetailSheetModel)
#include "tst_grade_detail_sheet_model.moc"
