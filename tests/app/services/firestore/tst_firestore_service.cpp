// The account's cloud documents: where records of each profile go, how a row becomes a document,
// tombstones, bulk writes and their batches, queries since a time, the user record and the
// profile documents, against the local cloud in memory.
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "redux/app_store.h"
#include "services/firestore/firestore_service.h"

#include <QSet>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Options without any storage path. The cost of hashing a password grows with the rounds, so a low
// number keeps the sign-ins in the tests short.
LocalCloudOptions memoryCloud()
{
    LocalCloudOptions options;
    options.passwordHashRounds = 1000;
    return options;
}

// A row as the device holds it, with times as plain milliseconds. Its remoteId is the id as text
// and so names the document: eventRow(7) goes to events/7. It has no createdAt, which leaves that
// field to the commit time.
QVariantMap eventRow(qint64 id)
{
    return QVariantMap{
        {"id", id},
        {"remoteId", QString::number(id)},
        {"title", QStringLiteral("Homework %1").arg(id)},
        {"date", qint64(1767225600000) + id},
        {"periodId", 3},
    };
}

} // namespace

// Each test gets a cloud of its own and a freshly signed-in anonymous account, so collections
// start empty and counts over a whole collection are exact.
class TestFirestoreService : public QObject {
    Q_OBJECT

    std::shared_ptr<LocalCloud> m_cloud;
    QString m_uid;
    FirestoreService &fs = FirestoreService::instance();

    // Fetched through Cloud::app() on each use, because init replaces the backend before each test
    // and a kept reference would point into the old one.
    CloudDocuments &docs() { return Cloud::app().documents(); }
    // Reads a single document by its path below the account, such as "events/5". The snapshot of a
    // missing document comes back with exists set to false.
    CloudDocumentSnapshot doc(const QString &rest) { return await(docs().get("users/" + m_uid + "/" + rest)); }
    QList<CloudDocumentSnapshot> all(const QString &rest)
    {
        return await(docs().query(CloudQuery("users/" + m_uid + "/" + rest))).documents;
    }

private slots:
    void init()
    {
        // The backend has to be in place before the sign-in, which goes through Cloud::app().
        m_cloud = LocalCloud::open(memoryCloud());
        Cloud::setBackend(m_cloud);
        m_uid = await(Cloud::app().auth().signInAnonymously()).uid;
    }

    void cleanup()
    {
        // Takes the backend out of the global slot first, then gives up the reference held here.
        Cloud::setBackend(nullptr);
        m_cloud.reset();
    }

    void twoClientsSeeEachOthersWritesThroughALiveQuery()
    {
        // Linking keeps the uid of the anonymous account and gives it credentials. The second
        // client needs them to sign in to the same account, as the check of the uid below
        // confirms.
        await(Cloud::app().auth().linkWithEmailAndPassword("ana@example.com", "s3cret-pass"));
        auto other = m_cloud->createApp("device-b");
        QCOMPARE(await(other->auth().signInWithEmailAndPassword("ana@example.com", "s3cret-pass")).uid, m_uid);

        // Declared before the registration so that it is destroyed after it: the callback holds a
        // reference to this list.
        QList<CloudQuerySnapshot> seen;
        const CloudQuery since = fs.querySince(m_uid, CloudScope::root(), FirestoreService::kEvents, CloudTimestamp());
        CloudListenerRegistration listening =
            other->documents().listen(since, [&seen](const CloudQuerySnapshot &s) { seen.append(s); });
        // A live query first reports its present state, here an empty one. Waiting for it makes
        // sure that the next snapshot belongs to the write below.
        QTRY_COMPARE(seen.size(), 1);
        QVERIFY(seen.first().documents.isEmpty());

        await(fs.upsertEvent(m_uid, CloudScope::root(), eventRow(7)));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last().changes.size(), 1);
        QCOMPARE(seen.last().changes.first().type, CloudChangeType::Added);
        const QVariantMap added = seen.last().changes.first().document.data;
        QCOMPARE(added.value("remoteId").toString(), QStringLiteral("7"));
        QCOMPARE(added.value("title").toString(), QStringLiteral("Homework 7"));

        QVariantMap edited = eventRow(7);
        edited["title"] = "Test";
        // The same remoteId leads to the same document, so the other client sees a change and not
        // a second event.
        await(fs.upsertEvent(m_uid, CloudScope::root(), edited));
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last().changes.size(), 1);
        const CloudDocumentChange modified = seen.last().changes.first();
        QCOMPARE(modified.type, CloudChangeType::Modified);
        QCOMPARE(modified.document.data.value("title").toString(), QStringLiteral("Test"));
        // A query since a time finds documents by updatedAt, so each write has to raise it or
        // other devices would miss the edit.
        QVERIFY(modified.document.data.value("updatedAt").value<CloudTimestamp>()
                > added.value("updatedAt").value<CloudTimestamp>());
    }

    void writesOutsideTheOwnAccountAreRefused()
    {
        // The client is signed in as m_uid. The cloud refuses writes both below another account
        // and, as the next check shows, to that account's own document.
        QCOMPARE(failureOf(fs.upsertEvent("someone-else", CloudScope::root(), eventRow(1))),
                 QStringLiteral("permission-denied"));
        QCOMPARE(failureOf(fs.updateUserAppLang("someone-else", "it")), QStringLiteral("permission-denied"));
    }

    void upsertDocumentRules_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("expectedId"); // empty: a generated one
        QTest::newRow("remote id wins over the id") << QVariantMap{{"remoteId", "7"}, {"id", 7}} << "7";
        QTest::newRow("id as text without remote id") << QVariantMap{{"id", qint64(1700000000123)}} << "1700000000123";
        QTest::newRow("null remote id falls back to the id") << QVariantMap{{"remoteId", QVariant()}, {"id", 9}} << "9";
        // With no remoteId and no id, the cloud makes up a document id of 20 characters.
        QTest::newRow("neither: generated") << QVariantMap{{"name", "Math"}} << "";
    }

    void upsertDocumentRules()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, expectedId);
        // The service fills in remoteId and the times for the document. The caller's row must not
        // change with it.
        const QVariantMap before = row;
        await(fs.upsertSubject(m_uid, CloudScope::root(), row));
        QCOMPARE(row, before);

        // Reads the whole collection, since a generated id is not known beforehand.
        const QList<CloudDocumentSnapshot> stored = all("subjects");
        QCOMPARE(stored.size(), 1);
        const CloudDocumentSnapshot &d = stored.first();
        if (expectedId.isEmpty())
            QCOMPARE(d.id.size(), 20);
        else
            QCOMPARE(d.id, expectedId);
        // The document always carries its own id as remoteId, also where the row had none, so a
        // device reading it can tell which record it is.
        QCOMPARE(d.data.value("remoteId").toString(), d.id);
        QVERIFY(d.data.value("updatedAt").canConvert<CloudTimestamp>());
        // Neither row gives a createdAt, so both fields get the time of the same commit.
        QCOMPARE(d.data.value("createdAt").value<CloudTimestamp>(), d.data.value("updatedAt").value<CloudTimestamp>());
    }

    void upsertMergesClearsNullsAndKeepsAGivenCreatedAt()
    {
        QVariantMap row = eventRow(5);
        row["notes"] = "bring the atlas";
        row["createdAt"] = qint64(1000);
        await(fs.upsertEvent(m_uid, CloudScope::root(), row));

        // Another device added a field the row does not know.
        await(docs().setMerge("users/" + m_uid + "/events/5", {{"hasTutorAiDocuments", true}}));

        // A null value differs from a missing key: it removes the field from the document, while a
        // field the row does not mention stays as it is.
        row["notes"] = QVariant(); // cleared on the device
        row.remove("createdAt");
        await(fs.upsertEvent(m_uid, CloudScope::root(), row));
        const QVariantMap data = doc("events/5").data;
        QVERIFY(!data.contains("notes"));
        QCOMPARE(data.value("hasTutorAiDocuments"), QVariant(true));
        // No createdAt in the row: the commit time, also over the earlier value.
        QCOMPARE(data.value("createdAt").value<CloudTimestamp>(), data.value("updatedAt").value<CloudTimestamp>());

        // A createdAt given in the row is stored as the plain number, not as a timestamp, and
        // replaces the commit time written before.
        row["createdAt"] = qint64(1000);
        await(fs.upsertEvent(m_uid, CloudScope::root(), row));
        QCOMPARE(doc("events/5").data.value("createdAt").toLongLong(), qint64(1000));
    }

    void idsThatAreNoPlainSegmentAreRefused_data()
    {
        QTest::addColumn<QString>("remoteId");
        // The id becomes one segment of the document path, so a slash would lead to a different
        // place.
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot dot") << "..";
        // An empty remoteId is an error, unlike a null one, which falls back to the id.
        QTest::newRow("empty") << "";
    }

    void idsThatAreNoPlainSegmentAreRefused()
    {
        QFETCH(QString, remoteId);
        QCOMPARE(failureOf(fs.upsertEvent(m_uid, CloudScope::root(), {{"remoteId", remoteId}, {"title", "x"}})),
                 QStringLiteral("invalid-argument"));
        // A delete checks its id as well, before the tombstone is written: the deletions are still
        // empty at the end.
        QCOMPARE(failureOf(fs.deleteEvent(m_uid, CloudScope::root(), remoteId)), QStringLiteral("invalid-argument"));
        // (An empty profile id is the root scope.)
        if (!remoteId.isEmpty())
            QCOMPARE(failureOf(fs.upsertEvent(m_uid, CloudScope::profile(remoteId), eventRow(1))),
                     QStringLiteral("invalid-argument"));
        QVERIFY(all("events").isEmpty());
        QVERIFY(all("deletions").isEmpty());
    }

    void scopesKeepProfilesApart()
    {
        // Records of a profile are stored below users/<uid>/profiles/<profile id>, those of the
        // root scope directly below users/<uid>.
        const CloudScope sibling = CloudScope::profile("p_1700000000000");
        await(fs.upsertEvent(m_uid, sibling, eventRow(1)));
        await(fs.upsertEvent(m_uid, CloudScope::root(), eventRow(2)));
        await(fs.upsertProfileDoc(m_uid, {{"id", "p_1700000000000"}, {"name", "Leo"}}));

        QCOMPARE(doc("profiles/p_1700000000000/events/1").exists, true);
        // A query on the root's events does not reach into the profiles, so it finds just event 2.
        QCOMPARE(all("events").size(), 1);
        QCOMPARE(all("events").first().id, QStringLiteral("2"));
        QCOMPARE(all("profiles").size(), 1);
        QCOMPARE(all("profiles").first().data.value("name").toString(), QStringLiteral("Leo"));

        // A scope of a legacy root or without id is the account document itself.
        QCOMPARE(FirestoreService::scopePath(m_uid, CloudScope::of(true, "root")), "users/" + m_uid);
        QCOMPARE(FirestoreService::scopePath(m_uid, CloudScope::profile("")), "users/" + m_uid);
    }

    void deleteLeavesATombstone()
    {
        await(fs.upsertEvent(m_uid, CloudScope::root(), {{"remoteId", "abc"}, {"title", "x"}}));
        await(fs.deleteEvent(m_uid, CloudScope::root(), "abc"));
        QVERIFY(!doc("events/abc").exists);
        // The tombstone is named after the collection and the remoteId, "events_abc", so deleting
        // the same record again meets the same document.
        const CloudDocumentSnapshot first = doc("deletions/events_abc");
        QVERIFY(first.exists);
        QCOMPARE(first.data.value("entityType").toString(), QStringLiteral("events"));
        QCOMPARE(first.data.value("remoteId").toString(), QStringLiteral("abc"));

        // The event is already gone, but the tombstone gets a newer time, so a device that asks
        // for deletions since the first one is told again.
        await(fs.deleteEvent(m_uid, CloudScope::root(), "abc"));
        QVERIFY(doc("deletions/events_abc").data.value("updatedAt").value<CloudTimestamp>()
                > first.data.value("updatedAt").value<CloudTimestamp>());

        // A failing delete writes no tombstone.
        CloudFaults failing;
        failing.failCode = "unavailable";
        // One failure only: deleteVote uses it up, and the read that follows goes through.
        failing.failCount = 1;
        LocalCloudApp::from(Cloud::app())->setFaults(failing);
        QCOMPARE(failureOf(fs.deleteVote(m_uid, CloudScope::root(), "v1")), QStringLiteral("unavailable"));
        QVERIFY(!doc("deletions/votes_v1").exists);

        // The delete and its tombstone are one commit: once the delete is in the cloud, a failure
        // cannot leave it without the tombstone that tells the other devices.
        await(fs.upsertEvent(m_uid, CloudScope::root(), {{"remoteId", "gone"}, {"title", "x"}}));
        CloudFaults slow;
        // Holds back the replies to this client, which opens a gap between the commit in the cloud
        // and the moment the client learns of it.
        slow.delay = std::chrono::milliseconds(300);
        LocalCloudApp::from(Cloud::app())->setFaults(slow);
        // Not awaited, so that the faults can be changed while the delete is under way.
        auto deleting = fs.deleteEvent(m_uid, CloudScope::root(), "gone");
        // Reads the cloud without going through the app, so the delay and the failures set on the
        // app do not touch it.
        const auto server = m_cloud->createAdminDocuments();
        QTRY_VERIFY(!await(server->get("users/" + m_uid + "/events/gone")).exists);
        LocalCloudApp::from(Cloud::app())->setFaults(failing);
        // Waits for the end of the delete. Its result is ignored, because the check concerns what
        // the cloud holds and not what the client was told.
        failureOf(std::move(deleting));
        LocalCloudApp::from(Cloud::app())->setFaults({});
        QVERIFY(doc("deletions/events_gone").exists);
    }

    void deletingAllCellsOfATimetableSplitsLargeBatches_data()
    {
        QTest::addColumn<int>("cells");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        // Each cell takes two writes, its delete and its tombstone, so 250 cells fill one batch of
        // 500 exactly. With 260 cells there are 520 writes, which need a second batch.
        QTest::newRow("250 cells, 500 writes") << 250;
        QTest::newRow("260 cells, 520 writes") << 260;
    }

    void deletingAllCellsOfATimetableSplitsLargeBatches()
    {
        QFETCH(int, cells);
        QList<QVariantMap> rows;
        // Ten cells to a day keep the names unique: i = 0 gives 12_1_0 and i = 259 gives 12_26_9.
        for (int i = 0; i < cells; ++i)
            rows.append({{"remoteId", QStringLiteral("12_%1_%2").arg(i / 10 + 1).arg(i % 10)}, {"timetableId", 12}});
        // A cell of another timetable, which must be left alone.
        rows.append({{"remoteId", "13_1_1"}, {"timetableId", 13}});
        await(fs.upsertManyInCollection(m_uid, CloudScope::root(), FirestoreService::kTimetableHours, rows));

        await(fs.deleteAllTimetableHoursForTimetable(m_uid, CloudScope::root(), 12));
        const QList<CloudDocumentSnapshot> left = all("timetable_hours");
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().id, QStringLiteral("13_1_1"));
        const QList<CloudDocumentSnapshot> tombstones = all("deletions");
        // One tombstone per deleted cell, also across the border between two batches.
        QCOMPARE(tombstones.size(), cells);
        for (const CloudDocumentSnapshot &t : tombstones) {
            QCOMPARE(t.data.value("entityType").toString(), QStringLiteral("timetable_hours"));
            QCOMPARE(t.id, "timetable_hours_" + t.data.value("remoteId").toString());
        }
    }

    void bulkUpsertCommitsSlicesOf500()
    {
        QList<QVariantMap> rows;
        // Two full batches and one row more, so the last slice holds a single event.
        for (int i = 1; i <= 1001; ++i)
            rows.append(eventRow(i));
        // A null among the rows must not upset the bulk write either.
        rows[3]["notes"] = QVariant();
        await(fs.upsertManyInCollection(m_uid, CloudScope::root(), FirestoreService::kEvents, rows));

        const QList<CloudDocumentSnapshot> stored = all("events");
        QCOMPARE(stored.size(), 1001);
        // One commit time per batch: three batches of 500, 500 and 1.
        QMap<CloudTimestamp, int> perCommit;
        for (const CloudDocumentSnapshot &d : stored)
            ++perCommit[d.data.value("updatedAt").value<CloudTimestamp>()];
        // QMap sorts by its key, the commit time, so the counts appear in the order of the
        // commits.
        QCOMPARE(perCommit.values(), (QList<int>{500, 500, 1}));

        // An empty list is accepted and writes nothing.
        await(fs.upsertManyInCollection(m_uid, CloudScope::root(), FirestoreService::kEvents, {}));
        QCOMPARE(all("events").size(), 1001);
    }

    // The limit the bulk operations cut their batches for.
    void aBatchAboveTheLimitIsRefusedWhole()
    {
        CloudWriteBatch batch;
        // The loop runs up to and including maxWrites, which makes one write more than a batch may
        // hold: 501 against 500.
        for (int i = 0; i <= CloudWriteBatch::maxWrites; ++i)
            batch.set(QStringLiteral("users/%1/events/e%2").arg(m_uid).arg(i), {{"title", "x"}});
        QCOMPARE(batch.size(), 501);
        QCOMPARE(failureOf(docs().commit(batch)), QStringLiteral("invalid-argument"));
        // None of the 501 writes went through, not even the first 500.
        QVERIFY(all("events").isEmpty());
    }

    void queriesSinceAreStrictlyAfter()
    {
        await(fs.upsertEvent(m_uid, CloudScope::root(), eventRow(1)));
        await(fs.upsertEvent(m_uid, CloudScope::root(), eventRow(2)));
        await(fs.deleteEvent(m_uid, CloudScope::root(), "2"));
        // Event 1 was written before event 2 and its deletion, so its own time is the border for
        // the queries.
        const CloudTimestamp first = doc("events/1").data.value("updatedAt").value<CloudTimestamp>();

        const CloudQuerySnapshot events =
            await(docs().query(fs.querySince(m_uid, CloudScope::root(), FirestoreService::kEvents, first)));
        // Event 1 lies exactly on the border and is left out; event 2 is later but already
        // deleted. With "at or after", a device would fetch its last known record again each time.
        QVERIFY(events.documents.isEmpty());
        const CloudQuerySnapshot fromStart = await(docs().query(fs.querySince(
            m_uid, CloudScope::root(), FirestoreService::kEvents, CloudTimestamp::fromMillisecondsSinceEpoch(0))));
        QCOMPARE(fromStart.documents.size(), 1);
        // The tombstone is how a device learns of event 2, since the query on the events no longer
        // shows it.
        const CloudQuerySnapshot deletions = await(docs().query(fs.queryDeletionsSince(m_uid, CloudScope::root(), first)));
        QCOMPARE(deletions.documents.size(), 1);
        QCOMPARE(deletions.documents.first().id, QStringLiteral("events_2"));
    }

    void tutorFlagPatchesTheScopedEvent()
    {
        const CloudScope sibling = CloudScope::profile("p_5");
        await(fs.upsertEvent(m_uid, sibling, eventRow(4)));
        // The id is trimmed, so " 4 " reaches events/4 of the profile. The title checked below
        // shows that the patch merges into the document.
        await(fs.patchEventHasTutorAiDocuments(m_uid, sibling, " 4 ", true));
        const QVariantMap data = doc("profiles/p_5/events/4").data;
        QCOMPARE(data.value("hasTutorAiDocuments"), QVariant(true));
        QCOMPARE(data.value("title").toString(), QStringLiteral("Homework 4"));
        // A blank id is skipped without an error and without creating a document.
        await(fs.patchEventHasTutorAiDocuments(m_uid, sibling, "  ", true));
        QCOMPARE(all("profiles/p_5/events").size(), 1);
    }

    void userRecordLifecycle()
    {
        QVERIFY(!await(fs.getUser(m_uid)));
        // Counting a start of an account without a record changes nothing and reports nothing.
        await(fs.updateAccessStats(m_uid));
        QVERIFY(!await(docs().get("users/" + m_uid)).exists);

        // createUserIfNotExists takes no language argument; the new record gets the one set in the
        // app's store.
        AppStore::instance().dispatch(SetAppLang("it"));
        const KelvraUser created = await(fs.createUserIfNotExists(m_uid));
        QCOMPARE(created.id, m_uid);
        QCOMPARE(created.userAppLang, QStringLiteral("it"));
        QCOMPARE(created.numberOfAccesses, 0);
        QVERIFY(!created.hasCompletedOnboarding);
        const QVariantMap stored = await(docs().get("users/" + m_uid)).data;
        // Optional fields without a value are left out of the document instead of being stored as
        // null.
        QVERIFY(!stored.contains("userName"));
        QVERIFY(!stored.contains("rated"));

        await(fs.updateAccessStats(m_uid));
        await(fs.updateAccessStats(m_uid));
        await(fs.updateUserName(m_uid, "Ana"));
        std::optional<KelvraUser> read = await(fs.getUser(m_uid));
        QVERIFY(read);
        QCOMPARE(read->numberOfAccesses, 2);
        QCOMPARE(read->userName, std::optional<QString>("Ana"));
        // The existing record comes back with its count of 2; it is not started afresh.
        QCOMPARE(await(fs.createUserIfNotExists(m_uid)).numberOfAccesses, 2);

        // saveUser overwrites: a field left unset is gone; updateUser merges.
        KelvraUser bare = *read;
        bare.userName.reset();
        bare.schoolLevel = "high_school";
        await(fs.saveUser(bare));
        QVERIFY(!await(docs().get("users/" + m_uid)).data.contains("userName"));
        await(fs.updateSchoolLevel(m_uid, "university"));
        KelvraUser named = bare;
        named.userName = "Bea";
        // Unset here, so updateUser must leave the stored "university" as it is, whereas saveUser
        // would remove the field.
        named.schoolLevel.reset();
        await(fs.updateUser(named));
        read = await(fs.getUser(m_uid));
        QCOMPARE(read->userName, std::optional<QString>("Bea"));
        QCOMPARE(read->schoolLevel, std::optional<QString>("university"));
        // The store is shared by the whole process, so the language is put back for the tests that
        // follow.
        AppStore::instance().dispatch(SetAppLang("en"));
    }

    void unreadableUserRecordReadsAsNone()
    {
        // Text stands where a number belongs. The record counts as unreadable, and getUser answers
        // with none instead of an error.
        await(docs().set("users/" + m_uid, {{"numberOfAccesses", "many"}}));
        QVERIFY(!await(fs.getUser(m_uid)));
        // A record that names another account is not this account's.
        await(docs().set("users/" + m_uid, {{"id", "OTHERUIDxyz"}, {"userAppLang", "en"}}));
        QVERIFY(!await(fs.getUser(m_uid)));
        // The same record with the right id is readable, so it was the id alone that made the one
        // before count as none.
        await(docs().set("users/" + m_uid, {{"id", m_uid}, {"userAppLang", "en"}}));
        QVERIFY(await(fs.getUser(m_uid)));
        CloudFaults offline;
        offline.offline = true;
        LocalCloudApp::from(Cloud::app())->setFaults(offline);
        // Offline, reading the user gives none and counting a start passes quietly, but saving
        // must report the failure, since the caller's data would be lost unnoticed.
        QVERIFY(!await(fs.getUser(m_uid)));
        await(fs.updateAccessStats(m_uid));
        KelvraUser user;
        user.id = m_uid;
        user.userAppLang = "en";
        QCOMPARE(failureOf(fs.saveUser(user)), QStringLiteral("unavailable"));
    }

    void appLanguageIsTrimmedAndChecked_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks around") << " ro " << "ro";
        // Anything that is not a known language code is stored as "en", and the empty text is
        // treated the same way.
        QTest::newRow("unknown") << "xx" << "en";
        QTest::newRow("empty") << "" << "en";
        // Codes are compared with their case, so "IT" is not taken for "it".
        QTest::newRow("upper case is not a code") << "IT" << "en";
        QTest::newRow("korean") << "ko" << "ko";
    }

    void appLanguageIsTrimmedAndChecked()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        // The account has no record yet, so the update must also work where it has to create the
        // document.
        await(fs.updateUserAppLang(m_uid, given));
        const QVariantMap data = await(docs().get("users/" + m_uid)).data;
        QCOMPARE(data.value("userAppLang").toString(), stored);
        QVERIFY(data.value("lastUpdate").canConvert<CloudTimestamp>());
    }

    void profileDocuments()
    {
        // Collects what the watcher reports, one list per snapshot. It is declared before the
        // registration because the callback refers to it.
        QList<QList<QVariantMap>> emitted;
        CloudListenerRegistration watching =
            fs.watchProfiles(m_uid, [&emitted](const QList<CloudDocumentSnapshot> &documents) {
                QList<QVariantMap> maps;
                for (const CloudDocumentSnapshot &document : documents)
                    maps.append(document.data);
                emitted.append(maps);
            });
        // The first report is the present state, an account without profiles. The later counts of
        // 2 and 3 build on it.
        QTRY_COMPARE(emitted.size(), 1);
        QVERIFY(emitted.first().isEmpty());

        StudentProfile leo;
        leo.id = "p_1700000000000";
        leo.name = "Leo";
        leo.createdAt = 1700000000000;
        leo.updatedAt = 1700000000000;
        await(fs.upsertProfileDoc(m_uid, leo.toRemoteMap()));
        QTRY_COMPARE(emitted.size(), 2);
        QCOMPARE(emitted.last().size(), 1);
        const QVariantMap stored = emitted.last().first();
        QVERIFY(!stored.contains("avatarEmoji"));
        QVERIFY(!stored.contains("deletedAt"));
        QVERIFY(!stored.contains("createdAt") || stored.value("createdAt").toLongLong() == 1700000000000);
        QCOMPARE(stored.value("remoteId").toString(), leo.id);
        // The profile was given an updatedAt in milliseconds, but the document holds the commit
        // time as a timestamp.
        QVERIFY(stored.value("updatedAt").canConvert<CloudTimestamp>());

        // Deleting keeps the document and marks it, so that other devices delete the profile.
        await(fs.deleteProfileDoc(m_uid, leo.id, 1800000000000));
        QTRY_COMPARE(emitted.size(), 3);
        const StudentProfile read = StudentProfile::fromRemoteMap(emitted.last().first());
        QCOMPARE(read.name, QStringLiteral("Leo"));
        QCOMPARE(read.deletedAt, std::optional<qint64>(1800000000000));
        // Marking the profile as deleted also renews updatedAt, so the deletion counts as newer
        // than the profile data a device already has.
        QVERIFY(read.updatedAt > leo.updatedAt);
    }
};

QTEST_GUILESS_MAIN(TestFirestoreService)
#include "tst_firestore_service.moc"
