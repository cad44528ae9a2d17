// The two hands-on trials against a fixture database: the homework trial stores its event (also
// without any subject), the study-plan trial keeps its test event whatever the preview answers,
// and the subjects offered come from the wizard or, failing that, from the stored rows.
#include "cloud_await.h"
#include "l10n_qml.h"
#include "pages/onboarding/onboarding_trials.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace quillora::test;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(10, 0));

struct DiaryRow {
    QString category;
    QString title;
    QString notes;
    QVariant subjectId;
    QDateTime date;
};

QList<DiaryRow> diary()
{
    QList<DiaryRow> rows;
    QSqlQuery query(LocalDatabaseService::instance().database());
    query.exec(QStringLiteral("SELECT category, title, notes, subjectId, date FROM diary ORDER BY id"));
    while (query.next()) {
        rows.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(), query.value(3),
                     QDateTime::fromMSecsSinceEpoch(query.value(4).toLongLong())});
    }
    return rows;
}

} // namespace

class TestOnboardingTrials : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;

private slots:
    void initTestCase() { L10n::instance()->setLanguage("en"); }
    void init() { m_db = std::make_unique<TestDatabase>(kNow); }
    void cleanup()
    {
        TrialStudyPlanStepState::setStudyPlanRunner({});
        m_db.reset();
    }

    // The stored rows a trial may offer: a usable id from "stableId", else from "id".
    void subjectsFromStoredRows()
    {
        const QList<QVariantMap> rows = {
            {{"stableId", "12"}, {"subject", "Art"}, {"color", 0xFFE53935}},
            {{"stableId", "abc"}, {"subject", "Music"}, {"color", 0xFF43A047}},
            {{"stableId", "  "}, {"id", 3}, {"subject", "Blank"}, {"color", 0xFF43A047}},
            {{"id", 7}, {"subject", "Latin"}, {"color", 0xFF1E88E5}},
            {{"subject", "Nothing"}, {"color", 0xFF1E88E5}},
        };
        const QList<Subject> subjects = trialSubjectsFromRows(rows);
        QStringList ids;
        for (const Subject &s : subjects)
            ids.append(s.id + ":" + s.name);
        QCOMPARE(ids, (QStringList{"12:Art", "0:Music", "7:Latin"}));
    }

    // No subject chosen and none stored: the homework is stored with an empty subject and the
    // title as typed (an empty description gives an empty title).
    void homeworkWithoutSubjects()
    {
        QSqlQuery wipe(LocalDatabaseService::instance().database());
        QVERIFY(wipe.exec(QStringLiteral("DELETE FROM subjects")));
        TrialEventStepState trial;
        trial.start();
        QVERIFY(trial.subjectRows().isEmpty());
        QCOMPARE(trial.dueDate(), kNow.addDays(1));
        QVERIFY(trial.quickChoices().at(1).toMap().value("selected").toBool()); // "Tomorrow"
        QSignalSpy completed(&trial, &TrialStepBase::completed);
        await(trial.saveEvent());
        QCOMPARE(completed.size(), 1);
        const QList<DiaryRow> rows = diary();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().category, QStringLiteral("homework"));
        QCOMPARE(rows.first().title, QStringLiteral("Homework")); // named as the diary names homework
        QCOMPARE(rows.first().notes, QString());
        QVERIFY(rows.first().subjectId.isNull());
        QCOMPARE(rows.first().date, kNow.addDays(1));
    }

    void homeworkTakesTheChosenSubjectAndDay()
    {
        TrialEventStepState trial;
        trial.setSelectedSubjectsJson({Subject::getSubjectById("history")->toJson(), Subject::getSubjectById("math")->toJson()});
        trial.start();
        QCOMPARE(trial.selectedSubjectId(), QStringLiteral("history"));
        trial.selectSubject(QStringLiteral("math"));
        trial.setDescription(QStringLiteral("  Exercises p.45  "));
        trial.chooseQuick(2);
        QVERIFY(!trial.customDateSelected());
        trial.setDueDate(kNow.addDays(20));
        QVERIFY(trial.customDateSelected());
        QCOMPARE(trial.customDateLabel(), QStringLiteral("1/3")); // month first in English
        trial.setDueDate(QDateTime(kNow.date().addDays(3), QTime(8, 0))); // same day as "In 3 days"
        QVERIFY(!trial.customDateSelected());
        await(trial.saveEvent());
        const DiaryRow row = diary().first();
        // Stored as the diary's form stores homework: what was typed is the homework's text.
        QCOMPARE(row.title, QStringLiteral("Homework - Math"));
        QCOMPARE(row.notes, QStringLiteral("Exercises p.45"));
        QCOMPARE(Subject::getNameById(LocalDatabaseService::subjectIdToString(row.subjectId).value_or("")),
                 Subject::getNameById("math"));
    }

    // Whatever the preview answers, the test a week away stays; backing out is a failed trial,
    // saving the plan stores its sessions and completes it.
    void studyPlanOutcome_data()
    {
        QTest::addColumn<int>("sessions"); // what the preview returns; -1: the generator fails
        QTest::addColumn<bool>("completed");
        QTest::newRow("backed out of the preview") << 0 << false;
        QTest::newRow("plan saved") << 2 << true;
        QTest::newRow("generator failed") << -1 << false;
    }

    void studyPlanOutcome()
    {
        QFETCH(int, sessions);
        QFETCH(bool, completed);
        StudyPlanTrialRequest seen;
        TrialStudyPlanStepState::setStudyPlanRunner(
            [&](QPointer<QObject>, StudyPlanTrialRequest request) -> QCoro::Task<QList<EventDiary>> {
                seen = request;
                if (sessions < 0)
                    throw std::runtime_error("generator down");
                QList<EventDiary> events;
                for (int i = 0; i < sessions; ++i) {
                    EventDiary session;
                    session.category = QStringLiteral("study_plan");
                    session.title = QStringLiteral("Session %1").arg(i + 1);
                    session.date = request.testDate.addDays(-(i + 1));
                    session.linkedEventId = request.parentEventId;
                    events.append(session);
                }
                co_return events;
            });
        TrialStudyPlanStepState trial;
        trial.setSelectedSubjectsJson({Subject::getSubjectById("math")->toJson()});
        trial.start();
        QVERIFY(trial.canGenerate());
        QCOMPARE(trial.difficulty(), 5);
        QCOMPARE(trial.anxiety(), 5);
        QSignalSpy done(&trial, &TrialStepBase::completed);
        QSignalSpy failed(&trial, &TrialStepBase::failed);
        await(trial.startGeneration());
        QCOMPARE(done.size(), completed ? 1 : 0);
        QCOMPARE(failed.size(), completed ? 0 : 1);
        QVERIFY(!trial.generating());

        const QList<DiaryRow> rows = diary();
        QCOMPARE(rows.size(), 1 + (completed ? sessions : 0));
        QCOMPARE(rows.first().category, QStringLiteral("test"));
        QCOMPARE(rows.first().title, Subject::getNameById("math"));
        QCOMPARE(rows.first().date, kNow.addDays(7));
        QCOMPARE(seen.subjectName, Subject::getNameById("math"));
        QVERIFY(seen.includeToday); // 10:00 is before 19:30
        QVERIFY(!seen.parentEventId.isEmpty());
    }

    void studyPlanNeedsASubject()
    {
        QSqlQuery wipe(LocalDatabaseService::instance().database());
        QVERIFY(wipe.exec(QStringLiteral("DELETE FROM subjects")));
        TrialStudyPlanStepState trial;
        trial.start();
        QVERIFY(!trial.canGenerate());
        QSignalSpy failed(&trial, &TrialStepBase::failed);
        await(trial.startGeneration());
        QCOMPARE(failed.size(), 0);
        QVERIFY(diary().isEmpty());
    }

    // Today counts while a session still fits in the evening.
    void includeTodayUntilHalfPastSeven_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("today");
        QTest::newRow("19:29") << QTime(19, 29) << true;
        QTest::newRow("19:30") << QTime(19, 30) << false;
    }

    void includeTodayUntilHalfPastSeven()
    {
        QFETCH(QTime, time);
        QFETCH(bool, today);
        m_db->clock()->set(QDateTime(kNow.date(), time));
        bool seenToday = !today;
        TrialStudyPlanStepState::setStudyPlanRunner(
            [&](QPointer<QObject>, StudyPlanTrialRequest request) -> QCoro::Task<QList<EventDiary>> {
                seenToday = request.includeToday;
                co_return QList<EventDiary>();
            });
        TrialStudyPlanStepState trial;
        trial.setSelectedSubjectsJson({Subject::getSubjectById("math")->toJson()});
        trial.start();
        await(trial.startGeneration());
        QCOMPARE(seenToday, today);
    }
};

QTEST_MAIN(TestOnboardingTrials)
#include "tst_onboarding_trials.moc"
