// Two devices of one account on one local cloud. A device deletes only what the student deleted:
//  - a set-up (the onboarding's subject choice, or a profile's) run on a device that has not seen
//    what the account holds removes nothing of it, on any device or in the cloud, and the
//    subjects it chose are there;
//  - a tombstone acts on the record whose id it names as stored, and the children go only with a
//    parent that was really deleted;
//  - a subject of a device's own starting list that the student entered a record under before
//    the device saw the account reaches the account with it (made again where the account
//    deleted it), so no record names a subject the account lacks; a colour the student gave
//    such a subject stays theirs when a set-up then chooses it;
//  - a grade written to the cloud after its subject's deletion counts in no average and, once
//    the collections have come down, is dropped (on a restored device too).
#include "catalog_subjects.h"
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "app_localizations.h"
#include "classes/subject.h"
#include "pages/profile/profile_setup_gate.h"
#include "services/sync/sync_engine.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// The names of the catalogue subjects, sorted.
QStringList namesOf(const QStringList &keys)
{
    QStringList names;
    for (const QString &key : keys)
        names.append(nameOf(key));
    names.sort();
    names.removeDuplicates();
    return names;
}

qint64 addGrade(LocalDatabaseService &store, qint64 subjectId, double value)
{
    Vote v;
    v.subjectId = subjectId;
    v.category = QStringLiteral("scritto");
    v.vote = value;
    v.date = QDateTime::currentDateTime().addDays(-2);
    return store.insertVote(v);
}

void addSchoolYear(LocalDatabaseService &store)
{
    ScholasticPeriod year;
    year.name = QStringLiteral("Year");
    year.from = QDateTime::currentDateTime().addDays(-60);
    year.to = QDateTime::currentDateTime().addDays(200);
    store.insertScholasticPeriod(year);
}

// A grade, lesson or homework entered under a subject: its cloud collection and document id, and
// the rows of its table that hold it.
struct EnteredRecord {
    QString collection;
    QString remoteId;
    QString rows;
};

EnteredRecord enterUnder(LocalDatabaseService &store, const QString &entry, qint64 subject)
{
    if (entry == "grade") {
        const QString remoteId = QString::number(addGrade(store, subject, 8));
        return {"votes", remoteId, "votes WHERE COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) = '" + remoteId + "'"};
    }
    if (entry == "lesson") {
        const QString remoteId = QStringLiteral("%1_3_2").arg(addLesson(store, subject, QStringLiteral("Week"), 3, 2));
        return {"timetable_hours", remoteId, "timetable_hours WHERE timetableId || '_' || day || '_' || hour = '" + remoteId + "'"};
    }
    EventDiary homework;
    homework.category = QStringLiteral("homework");
    homework.title = QStringLiteral("Essay");
    homework.subjectId = QString::number(subject);
    homework.date = QDateTime::currentDateTime().addDays(2);
    const QString remoteId = QString::number(store.insertEvent(homework));
    return {"events", remoteId, "diary WHERE remoteId = '" + remoteId + "'"};
}

// The names of the subjects, sorted.
QStringList namesOn(const QSqlDatabase &db)
{
    QStringList names;
    for (const QVariantMap &row : sql::select(db, "SELECT subject FROM subjects WHERE deletedAt IS NULL"))
        names.append(row.value("subject").toString());
    names.sort();
    return names;
}

} // namespace

class TestSyncSetups : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;

    // "users/{uid}" or the scope of a profile.
    QString scopePath(const QString &profileId = QString()) const
    {
        return "users/" + m_devices.uid + (profileId.isEmpty() ? QString() : "/profiles/" + profileId);
    }

    QList<CloudDocumentSnapshot> cloudDocs(const QString &collection, const QString &profileId = QString())
    {
        return await(m_devices.admin->query(CloudQuery(scopePath(profileId) + "/" + collection))).documents;
    }

    QStringList cloudNames(const QString &profileId = QString())
    {
        QStringList names;
        for (const CloudDocumentSnapshot &doc : cloudDocs("subjects", profileId))
            names.append(doc.data.value("subject").toString());
        names.sort();
        return names;
    }

    // The subject the cloud's document of the record names (empty without one).
    QString subjectInCloud(const EnteredRecord &record)
    {
        for (const CloudDocumentSnapshot &doc : cloudDocs(record.collection)) {
            if (doc.id == record.remoteId)
                return doc.data.value("subjectId").toString();
        }
        return QString();
    }

    // The record is under `name` made again in place of `subject`, in the cloud and on both
    // devices, and `subject` is gone from A.
    bool keptInSubjectMadeAgain(const EnteredRecord &record, qint64 subject, const QString &name)
    {
        const QString held = subjectInCloud(record);
        if (held.isEmpty() || held == QString::number(subject)
            || await(m_devices.admin->get(scopePath() + "/subjects/" + held)).data.value("subject") != name)
            return false;
        for (SimDevice *d : {a.get(), b.get()}) {
            if (countRows(d->db(), record.rows + " AND subjectId = " + held) != 1)
                return false;
        }
        return countRows(a->db(), "subjects WHERE id = " + QString::number(subject)) == 0;
    }

    void writeInCloud(const QString &collection, const QString &id, QVariantMap data)
    {
        data.insert("updatedAt", CloudFieldValue::serverTimestamp());
        await(m_devices.admin->set(scopePath() + "/" + collection + "/" + id, data));
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        QVERIFY(m_devices.start());
    }

    void cleanup()
    {
        m_devices.stop();
        m_store.reset();
    }

    // A reinstalled app keeps its sign-in but no data and starts offline, so it shows the
    // onboarding; its subject choice leaves out the subject that holds the student's grade and
    // lesson. Once online, nothing of the account is gone anywhere and its choice is added.
    void theOnboardingOfADeviceThatHasNotSeenTheAccountOnlyAdds()
    {
        LocalDatabaseService &storeA = a->use();
        storeA.overrideSubjects(chosen({"math", "italian", "history"}));
        addSchoolYear(storeA);
        const qint64 math = subjectNamed(storeA.database(), nameOf("math"));
        addGrade(storeA, math, 8);
        Timetable week;
        week.title = QStringLiteral("Week");
        week.active = true;
        TimetableHour lesson;
        lesson.timetableId = storeA.insertTimetable(week);
        lesson.day = 2;
        lesson.hour = 4;
        lesson.subjectId = math;
        lesson.teacher = QStringLiteral("Verdi");
        storeA.insertOrUpdateTimetableHour(lesson);
        QVERIFY(a->startAndSettle());
        const auto heldBy = [&](SimDevice &d) {
            const QSqlDatabase db = d.db();
            return countRows(db, QStringLiteral("subjects WHERE id = %1").arg(math)) == 1
                && countRows(db, QStringLiteral("votes WHERE subjectId = %1").arg(math)) == 1
                && countRows(db, QStringLiteral("timetable_hours WHERE subjectId = %1 AND teacher = 'Verdi'").arg(math)) == 1;
        };
        const auto heldByCloud = [&] {
            const auto count = [&](const QString &collection, const QString &field) {
                return await(m_devices.admin->query(CloudQuery(scopePath() + "/" + collection).whereEqualTo(field, math)))
                    .documents.size();
            };
            return count("votes", "subjectId") == 1 && count("timetable_hours", "subjectId") == 1
                && cloudNames().contains(nameOf("math"));
        };
        QVERIFY(waitUntil([&] {
            a->use();
            await(a->engine().tick());
            return a->outboxSize() == 0 && heldByCloud();
        }));

        // B, offline, completes the onboarding with a list that leaves Math out.
        setOffline(*b, true);
        const QStringList bChoice{"italian", "english", "science", "geography", "art", "pe", "philosophy", "latin"};
        LocalDatabaseService &storeB = b->use();
        storeB.overrideSubjects(chosen(bChoice));
        QCOMPARE(countRows(b->db(), "sync_outbox WHERE action = 'delete'"), 0);
        QCOMPARE(countRows(b->db(), "sync_outbox WHERE action = 'create' AND entityType = 'subjects'"), 8);
        QCOMPARE(countRows(b->db(), "subjects"), 8);

        setOffline(*b, false);
        QVERIFY(b->startAndSettle());
        const QStringList expected = namesOf(QStringList{"math", "history"} + bChoice);
        const auto atRest = [&] {
            return heldBy(*a) && heldBy(*b) && heldByCloud() && namesOn(a->db()) == expected && namesOn(b->db()) == expected
                && cloudNames() == expected;
        };
        QVERIFY2(m_devices.settle(atRest),
            qPrintable("A: " + namesOn(a->db()).join(',') + " B: " + namesOn(b->db()).join(',') + " cloud: " + cloudNames().join(',')));
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QVERIFY(atRest());
    }

    // A adds a profile and sets it up; B, offline with a copy of the profile from before its
    // set-up, opens it and the set-up runs again there (it cannot ask the cloud). Its choice only
    // adds: at rest A, B and the cloud hold A's subjects and grades and B's subject, and none of
    // the devices' seeded starting lists.
    void aProfileSetUpAgainOnAStaleDeviceOnlyAdds()
    {
        QVERIFY(m_devices.startBoth());
        StudentProfile luca;
        luca.id = QStringLiteral("p_1700000000001");
        luca.remoteId = luca.id;
        luca.name = QStringLiteral("Luca");
        luca.createdAt = luca.updatedAt = 1700000000001;
        a->saveProfile(luca);
        QVERIFY(m_devices.settle([&] {
            const std::optional<StudentProfile> copy = b->registry().getProfile(luca.id);
            return copy && !copy->setupComplete;
        }));
        setOffline(*b, true);

        // A opens the profile (its sync runs for it before the set-up is done) and sets it up.
        a->engine().stop();
        a->activeProfileId = luca.id;
        QVERIFY(a->startAndSettle());
        LocalDatabaseService &storeA = a->use();
        storeA.overrideSubjects(chosen({"math", "latin", "history"}));
        LocalDatabaseService::initializeDefaultScholasticPeriods(storeA.database());
        a->saveProfile(luca.copyWith({.setupComplete = true, .updatedAt = luca.updatedAt + 1}));
        for (const char *key : {"math", "latin", "history"})
            addGrade(storeA, subjectNamed(storeA.database(), nameOf(key)), 7);
        QVERIFY(waitUntil([&] {
            a->use();
            await(a->engine().tick());
            return a->outboxSize() == 0 && a->registry().pendingProfileChanges().isEmpty()
                && cloudDocs("votes", luca.id).size() == 3;
        }));
        // The account knows the set-up is done; a device that cannot reach the cloud does not.
        QVERIFY(await(ProfileSetupGate::setUpInTheAccount(luca)));
        setOffline(*a, true);
        QVERIFY(!await(ProfileSetupGate::setUpInTheAccount(luca)));
        setOffline(*a, false);

        // B, still offline, opens the profile: its copy says the set-up has not run.
        b->engine().stop();
        b->activeProfileId = luca.id;
        QVERIFY(!b->registry().getProfile(luca.id)->setupComplete);
        QVERIFY(b->startWithoutTheCloud());
        LocalDatabaseService &storeB = b->use();
        storeB.overrideSubjects(chosen(QStringList{"art"}));
        LocalDatabaseService::initializeDefaultScholasticPeriods(storeB.database());
        b->saveProfile(b->registry().getProfile(luca.id)->copyWith({.setupComplete = true, .updatedAt = luca.updatedAt + 2}));
        QCOMPARE(countRows(b->db(), "sync_outbox WHERE action = 'delete'"), 0);

        setOffline(*b, false);
        const QStringList expected = namesOf({"art", "history", "latin", "math"});
        const auto atRest = [&] {
            return namesOn(a->db()) == expected && namesOn(b->db()) == expected && cloudNames(luca.id) == expected
                && countRows(a->db(), "votes") == 3 && countRows(b->db(), "votes") == 3 && cloudDocs("votes", luca.id).size() == 3;
        };
        QVERIFY2(m_devices.settle(atRest),
            qPrintable("A: " + namesOn(a->db()).join(',') + " B: " + namesOn(b->db()).join(',') + " cloud: "
                + cloudNames(luca.id).join(',') + QStringLiteral(" grades %1/%2/%3")
                    .arg(countRows(a->db(), "votes")).arg(countRows(b->db(), "votes")).arg(cloudDocs("votes", luca.id).size())));
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QVERIFY(atRest());
        QVERIFY(b->registry().getProfile(luca.id)->setupComplete);
    }

    // A tombstone names its record by the id as stored: another text of the same number names
    // another record, whose children stay with their parent (a subject's grades; a period's
    // grades, which would otherwise move out of a period that stays).
    void aTombstoneActsOnlyOnTheRecordItNames_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("+555") << "subjects" << "+555" << false;
        QTest::newRow("0555") << "subjects" << "0555" << false;
        QTest::newRow("space 555") << "subjects" << " 555" << false;
        QTest::newRow("555.0") << "subjects" << "555.0" << false;
        QTest::newRow("555") << "subjects" << "555" << true;
        QTest::newRow("period +555") << "periods" << "+555" << false;
        QTest::newRow("period 0555") << "periods" << "0555" << false;
        QTest::newRow("period 555") << "periods" << "555" << true;
    }

    void aTombstoneActsOnlyOnTheRecordItNames()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        QFETCH(bool, deleted);
        const bool ofPeriod = kind == "periods";
        LocalDatabaseService &storeA = a->use();
        if (ofPeriod) {
            ScholasticPeriod year;
            year.id = 555;
            year.name = QStringLiteral("Year");
            year.from = QDateTime::currentDateTime().addDays(-60);
            year.to = QDateTime::currentDateTime().addDays(200);
            storeA.insertScholasticPeriod(year);
        } else {
            addSchoolYear(storeA);
        }
        storeA.insertSubject({{"id", 555}, {"subject", "Chemistry"}, {"color", qint64(0xFF303F9F)}});
        for (const double value : {6.0, 7.0, 8.0})
            addGrade(storeA, 555, value);
        // Last year's period: a move of its grades would make another period for them.
        if (ofPeriod)
            storeA.archiveScholasticPeriod(555);
        QVERIFY(m_devices.startBoth());
        const auto family = [&](SimDevice &d) {
            return ofPeriod
                ? countRows(d.db(), "scholastic_periods WHERE id = 555") + countRows(d.db(), "votes WHERE periodId = 555")
                : countRows(d.db(), "subjects WHERE id = 555") + countRows(d.db(), "votes WHERE subjectId = 555");
        };
        QVERIFY(m_devices.settle([&] { return family(*a) == 4 && family(*b) == 4; }));
        // A period stored without remote id (as an early copy left it) is named by its id as text.
        if (ofPeriod)
            sql::execute(a->db(), "UPDATE scholastic_periods SET remoteId = NULL WHERE id = 555");

        writeInCloud("deletions", kind + "_" + named, {{"entityType", kind}, {"remoteId", named}});
        // A later tombstone of a record no device has: once both devices took it, they took the
        // one before it (a listener applies in cloud order).
        writeInCloud("deletions", "subjects_1700000000999", {{"entityType", "subjects"}, {"remoteId", "1700000000999"}});
        const QString taken = "sync_versions WHERE entityType = 'subjects' AND remoteId = '1700000000999'";
        QVERIFY(m_devices.settle([&] { return countRows(a->db(), taken) == 1 && countRows(b->db(), taken) == 1; }));
        QCOMPARE(family(*a), deleted ? 0 : 4);
        QCOMPARE(family(*b), deleted ? 0 : 4);
        // The grades of a deleted period moved on; none was lost.
        if (ofPeriod) {
            QCOMPARE(countRows(a->db(), "votes WHERE subjectId = 555"), 3);
            QCOMPARE(countRows(b->db(), "votes WHERE subjectId = 555"), 3);
        }
    }

    // A set-up's subject that the account deleted is refused when its create goes up, before the
    // deletion has come down to the device. What the student entered in it here goes up under the
    // subject made again; with nothing entered the deletion stands.
    void aCreateRefusedForADeletionKeepsWhatWasEnteredInIt_data()
    {
        QTest::addColumn<bool>("work");
        QTest::newRow("a grade entered in it") << true;
        QTest::newRow("nothing entered in it") << false;
    }

    void aCreateRefusedForADeletionKeepsWhatWasEnteredInIt()
    {
        QFETCH(bool, work);
        // A new device's onboarding, before its first start.
        LocalDatabaseService &store = a->use();
        store.overrideSubjects(chosen({"math", "history"}));
        addSchoolYear(store);
        const QString history = QString::number(subjectNamed(store.database(), nameOf("history")));
        if (work)
            addGrade(store, history.toLongLong(), 7);
        // The account deleted History; that deletion has not come down when History's create
        // goes up (stored without a time, no listener brings it).
        const QVariantMap tombstone{{"entityType", "subjects"}, {"remoteId", history}};
        await(m_devices.admin->set(scopePath() + "/deletions/subjects_" + history, tombstone));
        QVERIFY(a->startAndSettle());
        const auto ticked = [&] {
            a->nowMs += SyncEngine::kTickMs;
            a->use();
            await(a->engine().tick());
            letListenersCatchUp(100);
            return a->outboxSize() == 0;
        };
        QVERIFY(waitUntil([&] { return ticked() && cloudNames().contains(nameOf("math")); }, 30000));
        // Then it comes down.
        writeInCloud("deletions", "subjects_" + history, tombstone);

        const QStringList expected = namesOf(work ? QStringList{"math", "history"} : QStringList{"math"});
        // The grade names the subject of History wherever it is.
        const auto gradeIsInHistory = [&] {
            const QList<CloudDocumentSnapshot> grades = cloudDocs("votes");
            if (!work)
                return grades.isEmpty() && countRows(a->db(), "votes") == 0;
            if (grades.size() != 1)
                return false;
            const QString subject = grades.first().data.value("subjectId").toString();
            return subject != history && await(m_devices.admin->get(scopePath() + "/subjects/" + subject)).data.value("subject") == nameOf("history")
                && countRows(a->db(), "votes WHERE subjectId = " + subject) == 1;
        };
        QVERIFY2(waitUntil([&] { return ticked() && namesOn(a->db()) == expected && cloudNames() == expected && gradeIsInHistory(); }, 30000),
            qPrintable("A: " + namesOn(a->db()).join(',') + " cloud: " + cloudNames().join(',')));
    }

    // A deletes History while offline. B's onboarding then chooses History, a grade, a lesson or
    // a homework is entered in it, and B goes online before A: its create yields to the account's
    // History and the record goes up under it. A's deletion comes last. A record entered after
    // the deletion was made, under B's own subject, stays as when the deletion had reached the
    // account first: under History made again, on both devices and in the cloud, and the
    // deletion stands. A grade or lesson entered before A's deletion was made goes with History;
    // a homework entered before it stays, naming History as a subject's deletion leaves it.
    void aDeletionThatArrivesAfterASetUpsCreateYieldedKeepsWhatWasEnteredInIt_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("deletedFirst");
        QTest::newRow("grade entered after the deletion") << "grade" << true;
        QTest::newRow("lesson entered after the deletion") << "lesson" << true;
        QTest::newRow("homework entered after the deletion") << "homework" << true;
        QTest::newRow("grade entered before the deletion") << "grade" << false;
        QTest::newRow("lesson entered before the deletion") << "lesson" << false;
        QTest::newRow("homework entered before the deletion") << "homework" << false;
    }

    void aDeletionThatArrivesAfterASetUpsCreateYieldedKeepsWhatWasEnteredInIt()
    {
        QFETCH(QString, entry);
        QFETCH(bool, deletedFirst);
        LocalDatabaseService &storeA = a->use();
        storeA.overrideSubjects(chosen({"math", "history"}));
        addSchoolYear(storeA);
        const qint64 history = subjectNamed(storeA.database(), nameOf("history"));
        QVERIFY(a->startAndSettle());
        QVERIFY(m_devices.settle([&] { return cloudNames() == namesOf({"math", "history"}); }));
        setOffline(*a, true);
        const auto deleteOnA = [&] {
            // Later than what came before it on any clock.
            QTest::qWait(5);
            a->use().deleteSubject(history);
            QTest::qWait(5);
        };
        if (deletedFirst)
            deleteOnA();

        LocalDatabaseService &storeB = b->use();
        storeB.overrideSubjects(chosen(QStringList{"history"}));
        const EnteredRecord record = enterUnder(storeB, entry, history);
        if (!deletedFirst)
            deleteOnA();
        QVERIFY(b->startAndSettle());
        QVERIFY(waitUntil([&] {
            b->nowMs += SyncEngine::kTickMs;
            b->use();
            await(b->engine().tick());
            letListenersCatchUp(100);
            return b->outboxSize() == 0 && subjectInCloud(record) == QString::number(history);
        }, 30000));

        setOffline(*a, false);
        const auto historyGone = [&] {
            return cloudNames() == namesOf({"math"}) && namesOn(a->db()) == namesOf({"math"}) && namesOn(b->db()) == namesOf({"math"});
        };
        const auto goneWithHistory = [&] {
            return subjectInCloud(record).isEmpty() && countRows(a->db(), record.rows) == 0 && countRows(b->db(), record.rows) == 0
                && historyGone();
        };
        // A subject's deletion leaves its homework where it is.
        const auto leftByHistory = [&] {
            const QString named = record.rows + " AND subjectId = " + QString::number(history);
            return subjectInCloud(record) == QString::number(history) && countRows(a->db(), named) == 1
                && countRows(b->db(), named) == 1 && historyGone();
        };
        if (deletedFirst)
            QVERIFY2(m_devices.settle([&] { return keptInSubjectMadeAgain(record, history, nameOf("history")); }),
                qPrintable("the record in the cloud names subject '" + subjectInCloud(record) + "'"));
        else
            QVERIFY2(entry == "homework" ? m_devices.settle(leftByHistory) : m_devices.settle(goneWithHistory),
                qPrintable("cloud: " + cloudNames().join(',') + ", record under '" + subjectInCloud(record) + "'"));
    }

    // As above, a grade, lesson or homework entered after A's deletion, but its write waits on B
    // (the cloud refuses it for a while): B's create yields to the account's History, then A's
    // deletion reaches the cloud, where A finds nothing of the record to keep, and B. The record
    // still stays, under History made again, on both devices and in the cloud; none names
    // History, which stays deleted.
    void aDeletionThatArrivesBeforeWhatWasEnteredInAYieldedSetUpWentUpKeepsIt_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("grade") << "grade";
        QTest::newRow("lesson") << "lesson";
        QTest::newRow("homework") << "homework";
    }

    void aDeletionThatArrivesBeforeWhatWasEnteredInAYieldedSetUpWentUpKeepsIt()
    {
        QFETCH(QString, entry);
        LocalDatabaseService &storeA = a->use();
        storeA.overrideSubjects(chosen({"math", "history"}));
        addSchoolYear(storeA);
        const qint64 history = subjectNamed(storeA.database(), nameOf("history"));
        const QString historyRows = "subjects WHERE id = " + QString::number(history);
        QVERIFY(a->startAndSettle());
        QVERIFY(m_devices.settle([&] { return cloudNames() == namesOf({"math", "history"}); }));
        setOffline(*a, true);
        // Later than what came before it on any clock.
        QTest::qWait(5);
        a->use().deleteSubject(history);
        QTest::qWait(5);

        LocalDatabaseService &storeB = b->use();
        storeB.overrideSubjects(chosen(QStringList{"history"}));
        const EnteredRecord record = enterUnder(storeB, entry, history);
        CloudFaults refused;
        refused.failCode = QStringLiteral("unavailable");
        refused.pathContains = "/" + record.collection + "/" + record.remoteId;
        // Counted, so the failure hits only that record's writes and leaves B's live queries be.
        refused.failCount = 1000;
        b->localApp().setFaults(refused);
        const auto tick = [&](SimDevice &d) {
            d.nowMs += SyncEngine::kTickMs;
            d.use();
            await(d.engine().tick());
            letListenersCatchUp(100);
        };
        QVERIFY(b->startAndSettle());
        QVERIFY(waitUntil([&] {
            tick(*b);
            return countRows(b->db(), "sync_outbox WHERE entityType = 'subjects'") == 0 && countRows(b->db(), historyRows) == 1;
        }, 30000));
        QCOMPARE(subjectInCloud(record), QString());

        setOffline(*a, false);
        QVERIFY(waitUntil([&] {
            tick(*a);
            tick(*b);
            return a->outboxSize() == 0 && countRows(b->db(), historyRows) == 0;
        }, 30000));
        b->localApp().setFaults({});
        QVERIFY2(m_devices.settle([&] { return keptInSubjectMadeAgain(record, history, nameOf("history")); }),
            qPrintable("the record in the cloud names subject '" + subjectInCloud(record) + "', B holds "
                + QString::number(countRows(b->db(), record.rows))));
        QVERIFY(!await(m_devices.admin->get(scopePath() + "/subjects/" + QString::number(history))).exists);
        QCOMPARE(countRows(b->db(), historyRows), 0);
    }

    // B has nothing but the sign-in and holds its own starting list. Before it has seen the
    // account, the student enters a grade, a lesson or a homework under a subject of that list:
    // the subject is then the student's. It reaches the account and A with what names it; where
    // the account holds it, the account's copy stays; where the account deleted it, it is made
    // again with what was entered under it. At rest the record names the same subject on A, on B
    // and in the cloud, which all hold it.
    void aStartingListSubjectARecordWasEnteredUnderReachesTheAccount_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("startsOffline");
        QTest::newRow("grade, the account deleted it") << "grade" << "deleted" << false;
        QTest::newRow("lesson, the account deleted it") << "lesson" << "deleted" << false;
        QTest::newRow("homework, the account deleted it") << "homework" << "deleted" << false;
        QTest::newRow("grade, the account renamed it") << "grade" << "renamed" << false;
        QTest::newRow("lesson, the account lacks it") << "lesson" << "lacks" << false;
        QTest::newRow("grade, the account lacks it, B starts offline") << "grade" << "lacks" << true;
    }

    void aStartingListSubjectARecordWasEnteredUnderReachesTheAccount()
    {
        QFETCH(QString, entry);
        QFETCH(QString, account);
        QFETCH(bool, startsOffline);
        LocalDatabaseService &storeA = a->use();
        storeA.overrideSubjects(chosen({"math", "history"}));
        addSchoolYear(storeA);
        QVERIFY(a->startAndSettle());
        // B's starting list, made when its file is.
        const QString seeded = QString::number(subjectNamed(b->db(), nameOf("philosophy")));
        QVERIFY(seeded.toLongLong() > 0);
        if (account == "deleted")
            writeInCloud("deletions", "subjects_" + seeded, {{"entityType", "subjects"}, {"remoteId", seeded}});
        else if (account == "renamed")
            writeInCloud("subjects", seeded,
                {{"id", seeded.toLongLong()}, {"remoteId", seeded}, {"subject", "Ethics"}, {"color", qint64(0xFF5D4037)}, {"weight", 1}});
        QVERIFY(waitUntil([&] {
            a->nowMs += SyncEngine::kTickMs;
            a->use();
            await(a->engine().tick());
            return a->outboxSize() == 0 && cloudNames().contains(nameOf("math"));
        }));

        // B, before its first start, enters a record under the subject of its starting list.
        LocalDatabaseService &storeB = b->use();
        QString table;
        QString collection;
        QString remoteId;
        if (entry == "grade") {
            table = collection = "votes";
            remoteId = QString::number(addGrade(storeB, seeded.toLongLong(), 7));
        } else if (entry == "lesson") {
            table = collection = "timetable_hours";
            Timetable week;
            week.title = QStringLiteral("Week");
            week.active = true;
            TimetableHour lesson;
            lesson.timetableId = storeB.insertTimetable(week);
            lesson.day = 3;
            lesson.hour = 2;
            lesson.subjectId = seeded.toLongLong();
            storeB.insertOrUpdateTimetableHour(lesson);
            remoteId = QStringLiteral("%1_3_2").arg(lesson.timetableId);
        } else {
            table = "diary";
            collection = "events";
            EventDiary homework;
            homework.category = QStringLiteral("homework");
            homework.title = QStringLiteral("Essay");
            homework.subjectId = seeded;
            homework.date = QDateTime::currentDateTime().addDays(2);
            remoteId = QString::number(storeB.insertEvent(homework));
        }
        if (startsOffline) {
            setOffline(*b, true);
            QVERIFY(b->startWithoutTheCloud());
            setOffline(*b, false);
        } else {
            QVERIFY(b->startAndSettle());
        }

        const QString name = account == "renamed" ? QStringLiteral("Ethics") : nameOf("philosophy");
        const auto subjectOn = [&](SimDevice &d) {
            const QSqlDatabase db = d.db();
            const QString subject = sql::scalar(db, QStringLiteral("SELECT subjectId FROM %1 WHERE remoteId = ?").arg(table), {remoteId})
                                        .value_or(QVariant())
                                        .toString();
            return sql::scalar(db, "SELECT subject FROM subjects WHERE id = ? AND deletedAt IS NULL", {subject}).value_or(QVariant()).toString() == name
                ? subject
                : QString();
        };
        const auto inCloud = [&] {
            const QString subject = await(m_devices.admin->get(scopePath() + "/" + collection + "/" + remoteId)).data.value("subjectId").toString();
            if (subject.isEmpty())
                return QString();
            const CloudDocumentSnapshot held = await(m_devices.admin->get(scopePath() + "/subjects/" + subject));
            return held.exists && held.data.value("subject").toString() == name ? subject : QString();
        };
        const auto atRest = [&] {
            const QString subject = inCloud();
            const bool remade = subject != seeded && !await(m_devices.admin->get(scopePath() + "/subjects/" + seeded)).exists;
            return !subject.isEmpty() && subjectOn(*a) == subject && subjectOn(*b) == subject
                && (account == "deleted" ? remade : subject == seeded);
        };
        QVERIFY2(m_devices.settle(atRest),
            qPrintable("cloud: " + inCloud() + " A: " + subjectOn(*a) + " B: " + subjectOn(*b) + " subjects in the cloud: "
                + cloudNames().join(',')));
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QVERIFY(atRest());
    }

    // B has nothing but the sign-in and holds its own starting list. Its student gives a subject of
    // that list a colour of their own, then B's onboarding chooses that subject: the colour stays
    // the student's on B, in the account (which lacks the subject, or deleted it before B's
    // student changed it) and on A; the set-up's catalogue colour never replaces it.
    void aStartingListSubjectTheStudentChangedKeepsTheChangeThroughASetUp_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("the account lacks it") << "lacks";
        QTest::newRow("the account deleted it") << "deleted";
    }

    void aStartingListSubjectTheStudentChangedKeepsTheChangeThroughASetUp()
    {
        QFETCH(QString, account);
        LocalDatabaseService &storeA = a->use();
        storeA.overrideSubjects(chosen({"math", "history"}));
        QVERIFY(a->startAndSettle());
        const qint64 seeded = subjectNamed(b->db(), nameOf("philosophy"));
        QVERIFY(seeded > 0);
        const QString remoteId = QString::number(seeded);
        if (account == "deleted")
            writeInCloud("deletions", "subjects_" + remoteId, {{"entityType", "subjects"}, {"remoteId", remoteId}});
        QVERIFY(waitUntil([&] {
            a->nowMs += SyncEngine::kTickMs;
            a->use();
            await(a->engine().tick());
            return a->outboxSize() == 0 && cloudNames().contains(nameOf("math"));
        }));

        const qint64 colour = 0xFF5D4037;
        QVERIFY(chosen("philosophy").value("color").toLongLong() != colour);
        LocalDatabaseService &storeB = b->use();
        storeB.updateSubject(seeded, {{"color", colour}});
        storeB.overrideSubjects(chosen({"philosophy", "math"}));
        QVERIFY(b->startAndSettle());

        const auto colourOn = [&](SimDevice &d) {
            return sql::scalar(d.db(), "SELECT color FROM subjects WHERE id = ?", {seeded}).value_or(QVariant()).toLongLong()
                & 0xFFFFFFFFLL;
        };
        const auto colourInCloud = [&] {
            return await(m_devices.admin->get(scopePath() + "/subjects/" + remoteId)).data.value("color").toLongLong()
                & 0xFFFFFFFFLL;
        };
        QVERIFY2(m_devices.settle([&] { return colourInCloud() == colour && colourOn(*a) == colour && colourOn(*b) == colour; }),
            qPrintable(QStringLiteral("cloud #%1 A #%2 B #%3")
                           .arg(colourInCloud(), 0, 16)
                           .arg(colourOn(*a), 0, 16)
                           .arg(colourOn(*b), 0, 16)));
    }

    // A subject of A's starting list went up (the set-up's create of it, or A's first upload of
    // its list), and the student deletes it in the moment before the account's copy comes back
    // down (its version not known here yet): the delete goes up, and the subject does not come
    // back.
    void aStartingSubjectSentUpGoesFromTheAccountWhenDeletedBeforeItsCopyComesDown_data()
    {
        QTest::addColumn<bool>("setUp");
        QTest::newRow("sent by the set-up's create") << true;
        QTest::newRow("sent by the device's first upload") << false;
    }

    void aStartingSubjectSentUpGoesFromTheAccountWhenDeletedBeforeItsCopyComesDown()
    {
        QFETCH(bool, setUp);
        LocalDatabaseService &storeA = a->use();
        if (setUp)
            storeA.overrideSubjects(chosen({"math", "history"}));
        const qint64 math = subjectNamed(a->db(), nameOf("math"));
        QVERIFY(math > 0);
        const QString path = scopePath() + "/subjects/" + QString::number(math);
        const auto tickA = [&] {
            a->nowMs += SyncEngine::kTickMs;
            a->use();
            await(a->engine().tick());
        };
        QVERIFY(a->startAndSettle());
        QVERIFY(waitUntil([&] {
            tickA();
            return a->outboxSize() == 0 && await(m_devices.admin->get(path)).exists;
        }));
        sql::exec(a->db(), "DELETE FROM sync_versions WHERE entityType = 'subjects'");

        a->use().deleteSubject(math);

        QVERIFY(waitUntil([&] {
            tickA();
            return a->outboxSize() == 0 && !await(m_devices.admin->get(path)).exists;
        }));
        QVERIFY(cloudNames().contains(nameOf("history")));
        QCOMPARE(countRows(a->db(), QStringLiteral("subjects WHERE id = %1").arg(math)), 0);
    }

    // B deletes a subject; a grade of it reaches the cloud after the deletion (what a race
    // between an upload and the parent's cleanup leaves). It counts in no average while stored,
    // and goes once the collections have come down: on both devices and on a restored one.
    void aGradeWrittenAfterItsSubjectsDeletionIsDropped()
    {
        LocalDatabaseService &storeA = a->use();
        addSchoolYear(storeA);
        const qint64 kept = storeA.insertSubject({{"subject", "History"}, {"color", qint64(0xFFFB8C00)}});
        addGrade(storeA, kept, 6);
        const qint64 gone = storeA.insertSubject({{"subject", "Latin"}, {"color", qint64(0xFF4E342E)}});
        const qint64 period = sql::scalar(storeA.database(), "SELECT id FROM scholastic_periods LIMIT 1")->toLongLong();
        QVERIFY(m_devices.startBoth());
        QVERIFY(m_devices.settle([&] { return countRows(b->db(), "subjects WHERE id = " + QString::number(gone)) == 1; }));
        b->use().deleteSubject(gone);
        const QString tombstone = scopePath() + "/deletions/subjects_" + QString::number(gone);
        QVERIFY(m_devices.settle([&] {
            return countRows(a->db(), "subjects WHERE id = " + QString::number(gone)) == 0 && await(m_devices.admin->get(tombstone)).exists;
        }));

        const QString late = QStringLiteral("1700000004242");
        writeInCloud("votes", late,
            {{"id", late.toLongLong()}, {"remoteId", late}, {"subjectId", gone}, {"periodId", period}, {"category", "orale"},
                {"vote", 9.0}, {"date", QDateTime::currentMSecsSinceEpoch() - 86400000}});
        const QString orphan = "votes WHERE remoteId = '" + late + "'";
        // The listeners store it (the subject might be on its way back); no tick has looked yet.
        QVERIFY(waitUntil([&] { return countRows(a->db(), orphan) == 1 && countRows(b->db(), orphan) == 1; }));
        for (SimDevice *d : {a.get(), b.get()})
            QCOMPARE(d->use().calculateGeneralAverage(), std::optional<double>(6.0));

        QVERIFY(m_devices.settle([&] { return countRows(a->db(), orphan) == 0 && countRows(b->db(), orphan) == 0; }));
        for (SimDevice *d : {a.get(), b.get()}) {
            QCOMPARE(d->use().calculateGeneralAverage(), std::optional<double>(6.0));
            QCOMPARE(countRows(d->db(), "votes"), 1);
        }

        // A restored device: the account on a third device with nothing of its own.
        std::unique_ptr<CloudApp> appC = m_devices.cloud->createApp("device-c");
        QCOMPARE(await(appC->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword)).uid, m_devices.uid);
        auto c = std::make_unique<SimDevice>(*appC, QStringLiteral("c_"));
        QVERIFY(c->startAndSettle());
        bool countedOrphan = false;
        QVERIFY(waitUntil([&] {
            c->nowMs += SyncEngine::kTickMs;
            c->use();
            await(c->engine().tick());
            letListenersCatchUp(100);
            const std::optional<double> average = c->use().calculateGeneralAverage();
            countedOrphan = countedOrphan || (average && *average != 6.0);
            return countRows(c->db(), "votes WHERE subjectId = " + QString::number(kept)) == 1
                && countRows(c->db(), orphan) == 0 && c->outboxSize() == 0;
        }, 60000));
        QVERIFY(!countedOrphan);
        QCOMPARE(c->use().calculateGeneralAverage(), std::optional<double>(6.0));
        c.reset();
        letListenersCatchUp(50);
    }
};

QTEST_GUILESS_MAIN(TestSyncSetups)
#include "tst_sync_setups.moc"
