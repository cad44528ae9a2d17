// The local cloud's document store: writes, commit times, batches, access rules, queries and
// live queries between devices.
#include "test_support.h"
#include "cloud_test_helpers.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Collects what a live query delivers.
struct Recorder {
    // Holds one entry per delivery, in order of arrival, so tests can wait for a snapshot by
    // waiting for the count to reach a number.
    QList<CloudQuerySnapshot> snapshots;
    QList<CloudException> errors;

    CloudSnapshotCallback onSnapshot()
    {
        // The callback captures a bare pointer to this recorder, so the listener must be gone
        // before the recorder is. The tests declare the recorder ahead of its registration; locals
        // are destroyed in reverse order, which ends the listener first.
        return [this](const CloudQuerySnapshot &s) { snapshots.append(s); };
    }
    CloudErrorCallback onError()
    {
        return [this](const CloudException &e) { errors.append(e); };
    }
    // Looks only at the newest snapshot, so two snapshots that arrive between checks would hide
    // the changes of the earlier one. Tests therefore wait for an exact count first. Before the
    // first delivery it gives an empty list, on which first() must not be called.
    QList<CloudDocumentChange> lastChanges() const
    {
        return snapshots.isEmpty() ? QList<CloudDocumentChange>() : snapshots.last().changes;
    }
};

// A field that is missing or holds another type gives a default timestamp, not an error, so a lost
// stamp shows up as a failed comparison in the calling test.
CloudTimestamp stampOf(const CloudDocumentSnapshot &doc, const char *field = "updatedAt")
{
    return doc.data.value(QString::fromLatin1(field)).value<CloudTimestamp>();
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is no test:
// it fills the table of rows for the slot of the same name, which then runs once per row.
class TestLocalCloudDocuments : public QObject {
    Q_OBJECT

private slots:
    void writesReadBack()
    {
        // Devices a and b are two apps on one cloud and reach the same documents through d.path(),
        // so what one commits the other can read.
        TwoDevices d;
        CloudDocuments &docs = d.a->documents();
        const QString path = d.path("events/e1");

        // Reading a document that is not there succeeds and says so through exists; only the
        // update further down treats absence as a failure.
        QVERIFY(!await(docs.get(path)).exists);
        await(docs.set(path, {{"title", "Math test"}, {"notes", "ch. 3"}, {"periodId", 1}}));
        // Merging keeps the fields it does not name, here title and periodId. An invalid QVariant
        // is a value like any other: it stores a null under notes and does not delete the key.
        await(docs.setMerge(path, {{"notes", QVariant()}, {"done", true}}));
        CloudDocumentSnapshot doc = await(docs.get(path));
        QVERIFY(doc.exists);
        QCOMPARE(doc.id, QStringLiteral("e1"));
        QCOMPARE(doc.data.value("title").toString(), QStringLiteral("Math test"));
        // Both halves are needed, because value() also returns an invalid QVariant for a key that
        // is not there.
        QVERIFY(doc.data.contains("notes") && !doc.data.value("notes").isValid());
        QCOMPARE(doc.data.value("done").toBool(), true);

        await(docs.update(path, {{"title", "Physics test"}}));
        QCOMPARE(await(docs.get(path)).data.value("title").toString(), QStringLiteral("Physics test"));
        // A plain set replaces the whole document, so title, notes, periodId and done must all be
        // gone afterwards.
        await(docs.set(path, {{"only", 1}}));
        QCOMPARE(await(docs.get(path)).data.keys(), QStringList{"only"});

        await(docs.remove(path));
        QVERIFY(!await(docs.get(path)).exists);
        QCOMPARE(failureOf(docs.update(path, {{"title", "x"}})), QStringLiteral("not-found"));
        // failureOf gives an empty string when the operation succeeds: removing a document that is
        // already gone is no error, unlike updating one.
        QCOMPARE(failureOf(docs.remove(path)), QString());

        // add() picks the id itself and returns it. Reading the new document through device b
        // shows that it reached the shared store and not just the device that wrote it.
        const QString id = await(docs.add(d.path("chats"), {{"title", "New chat"}}));
        QCOMPARE(id.size(), 20);
        QVERIFY(await(d.b->documents().get(d.path("chats/" + id))).exists);
        QVERIFY(docs.newDocumentId() != docs.newDocumentId());
    }

    void commitTimesAreOnePerCommitAndStrictlyIncrease()
    {
        // A server clock that stands still: only the store's own ordering separates commits.
        LocalCloudOptions options = fastOptions();
        // The clock returns the same microsecond count on every call, so commit times can differ
        // only if the store moves each one past the last.
        options.clock = [] { return qint64(1'700'000'000'000'000); };
        auto cloud = LocalCloud::open(options);
        auto app = cloud->createApp(Cloud::defaultAppName);
        const QString uid = await(app->auth().signInAnonymously()).uid;
        CloudDocuments &docs = app->documents();
        const auto path = [&](const QString &id) { return QStringLiteral("users/%1/c/%2").arg(uid, id); };

        // Two server timestamps in one batch, one of them inside a nested map. Both must resolve
        // to the same commit time, which also shows that the placeholder is replaced below the top
        // level.
        CloudWriteBatch batch;
        batch.set(path("a"), {{"at", CloudFieldValue::serverTimestamp()}});
        batch.set(path("b"), {{"nested", QVariantMap{{"at", CloudFieldValue::serverTimestamp()}}}});
        await(docs.commit(batch));
        const CloudTimestamp a = stampOf(await(docs.get(path("a"))), "at");
        const CloudTimestamp b = await(docs.get(path("b"))).data.value("nested").toMap().value("at").value<CloudTimestamp>();
        QCOMPARE(a, b);
        // Only a lower bound is checked, since keeping commits in strict order may push a commit
        // time ahead of the standing clock.
        QVERIFY(a.microsecondsSinceEpoch() >= qint64(1'700'000'000'000'000));

        CloudTimestamp previous = a;
        // Every round is a commit of its own that asks for the server's time again. Comparing with
        // the round before, and not just with the first stamp, catches two neighbouring commits
        // that share a time.
        for (int i = 0; i < 5; ++i) {
            await(docs.setMerge(path("a"), {{"at", CloudFieldValue::serverTimestamp()}}));
            const CloudTimestamp next = stampOf(await(docs.get(path("a"))), "at");
            QVERIFY(next > previous);
            previous = next;
        }
        // A read tells the store's time, which no commit it sees is later than, even while the
        // server's clock stands still.
        const auto read = await(docs.query(CloudQuery(QStringLiteral("users/%1/c").arg(uid)))).readTime;
        // The read time is optional, so it is tested before it is dereferenced. Equality is
        // allowed: the read may carry the time of the last commit it sees.
        QVERIFY(read && *read >= previous);
    }

    void batchesAreAtomicAndCapped()
    {
        TwoDevices d;
        CloudDocuments &docs = d.a->documents();

        CloudWriteBatch full;
        // Fills the batch exactly to the cap, v0 to v499, which must still be accepted; the query
        // below counts all 500.
        for (int i = 0; i < CloudWriteBatch::maxWrites; ++i)
            full.set(d.path(QStringLiteral("votes/v%1").arg(i)), {{"value", i}});
        await(docs.commit(full));
        QCOMPARE(await(docs.query(CloudQuery(d.path("votes")))).documents.size(), 500);

        CloudWriteBatch tooLarge;
        // One write over the cap, s0 to s500. The refusal covers the batch as a whole: the first
        // 500 writes are not kept either, so the collection stays empty.
        for (int i = 0; i < CloudWriteBatch::maxWrites + 1; ++i)
            tooLarge.set(d.path(QStringLiteral("subjects/s%1").arg(i)), {{"value", i}});
        QCOMPARE(failureOf(docs.commit(tooLarge)), QStringLiteral("invalid-argument"));
        QVERIFY(await(docs.query(CloudQuery(d.path("subjects")))).documents.isEmpty());

        // An update of a missing document fails the batch: the write before it is not kept.
        CloudWriteBatch failing;
        failing.set(d.path("subjects/kept"), {{"name", "Art"}});
        failing.update(d.path("subjects/missing"), {{"name", "Music"}});
        QCOMPARE(failureOf(docs.commit(failing)), QStringLiteral("not-found"));
        QVERIFY(!await(docs.get(d.path("subjects/kept"))).exists);

        // Writes to one document in one batch apply in order.
        CloudWriteBatch ordered;
        ordered.set(d.path("subjects/s"), {{"n", 1}});
        // The update must see the set queued just before it: n starts at 1, the increment adds 1,
        // and the read below finds 2. Checked against the stored state alone, the update would
        // fail with "not-found".
        ordered.update(d.path("subjects/s"), {{"n", CloudFieldValue::increment(1)}});
        // v0 was written by the full batch at the start of this test, so this removes a stored
        // document in the same commit as the writes to another.
        ordered.remove(d.path("votes/v0"));
        await(docs.commit(ordered));
        QCOMPARE(await(docs.get(d.path("subjects/s"))).data.value("n").toLongLong(), qint64(2));
        QVERIFY(!await(docs.get(d.path("votes/v0"))).exists);
    }

    // A create writes only where no document is: over one that exists it fails the whole batch.
    // Created and removed in one batch, a document is checked for and nothing is left of it.
    void createWritesOnlyANewDocument()
    {
        TwoDevices d;
        CloudDocuments &docs = d.a->documents();
        await(docs.set(d.path("subjects/art"), {{"name", "Analisi-A"}}));

        CloudWriteBatch over;
        // The harmless write goes first on purpose: if the batch were applied piece by piece, this
        // document would be left behind when the create after it fails.
        over.set(d.path("subjects/kept"), {{"name", "Music"}});
        over.create(d.path("subjects/art"), {{"name", "Art"}});
        QCOMPARE(failureOf(docs.commit(over)), QStringLiteral("already-exists"));
        QCOMPARE(await(docs.get(d.path("subjects/art"))).data.value("name").toString(), QStringLiteral("Analisi-A"));
        QVERIFY(!await(docs.get(d.path("subjects/kept"))).exists);

        CloudWriteBatch checked;
        // Creating and removing the same marker makes the batch depend on that marker not
        // existing, without leaving one behind. Here there is none, so the create of the subject
        // goes through.
        checked.create(d.path("deletions/subjects_latin"), {{"entityType", "subjects"}});
        checked.remove(d.path("deletions/subjects_latin"));
        checked.create(d.path("subjects/latin"), {{"name", "Latin"}});
        await(docs.commit(checked));
        QCOMPARE(await(docs.get(d.path("subjects/latin"))).data.value("name").toString(), QStringLiteral("Latin"));
        QVERIFY(await(docs.query(CloudQuery(d.path("deletions")))).documents.isEmpty());

        // The same pattern with the marker already stored: its create fails, so the subject is not
        // created, and the remove that follows in the batch must not take the stored marker away
        // either.
        await(docs.set(d.path("deletions/subjects_history"), {{"entityType", "subjects"}}));
        CloudWriteBatch deleted;
        deleted.create(d.path("deletions/subjects_history"), {{"entityType", "subjects"}});
        deleted.remove(d.path("deletions/subjects_history"));
        deleted.create(d.path("subjects/history"), {{"name", "History"}});
        QCOMPARE(failureOf(docs.commit(deleted)), QStringLiteral("already-exists"));
        QVERIFY(!await(docs.get(d.path("subjects/history"))).exists);
        QVERIFY(await(docs.get(d.path("deletions/subjects_history"))).exists);
    }

    // A write with a precondition commits only while its document stands as the precondition says
    // (as a look found it); otherwise its whole batch fails with "failed-precondition" and writes
    // nothing. The precondition is checked before an update's "not-found".
    void preconditionsHoldOrFailTheWholeBatch_data()
    {
        // "there" says whether the document exists when it is looked at, and "since" what happens
        // between that look and the guarded write: nothing, a write or a removal by the other
        // device, or a write earlier in the same batch. "update" picks an update over a remove as
        // the guarded write, and "failure" is the expected code, empty for success.
        QTest::addColumn<bool>("there");
        QTest::addColumn<QString>("since");
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("failure");
        QTest::newRow("delete, unchanged") << true << "" << false << "";
        QTest::newRow("delete, written on another device") << true << "written" << false << "failed-precondition";
        QTest::newRow("delete, deleted on another device") << true << "deleted" << false << "failed-precondition";
        // The precondition is held against the state the batch has built up so far, not just
        // against the store: the batch's own earlier update is enough to break it.
        QTest::newRow("delete, written earlier in the batch") << true << "batch" << false << "failed-precondition";
        // A look that found nothing makes a precondition that the document is still missing. It
        // holds, and removing a missing document is no error, so the batch commits.
        QTest::newRow("delete, missing and still missing") << false << "" << false << "";
        QTest::newRow("delete, missing and made on another device") << false << "written" << false << "failed-precondition";
        QTest::newRow("update, unchanged") << true << "" << true << "";
        QTest::newRow("update, written on another device") << true << "written" << true << "failed-precondition";
        // The precondition holds because the document is still missing, so the update gets as far
        // as its own check and fails there. In the next row the document has appeared, and the
        // precondition fails first.
        QTest::newRow("update, missing and still missing") << false << "" << true << "not-found";
        QTest::newRow("update, missing and made on another device") << false << "written" << true << "failed-precondition";
    }

    void preconditionsHoldOrFailTheWholeBatch()
    {
        QFETCH(bool, there);
        QFETCH(QString, since);
        QFETCH(bool, update);
        QFETCH(QString, failure);
        TwoDevices d;
        CloudDocuments &docs = d.a->documents();
        const QString path = d.path("votes/v1");
        const QString marker = d.path("deletions/votes_v1");
        if (there)
            await(docs.set(path, {{"value", 7}}));
        // This look is what both guarded writes below rely on. A document that is missing has no
        // update time, which the next line checks against the row.
        const CloudDocumentSnapshot looked = await(docs.get(path));
        QCOMPARE(looked.updateTime.has_value(), there);
        // A merge creates the document when it is missing, so one branch serves both the rows
        // where it was changed and the rows where it was newly made.
        if (since == "written")
            await(d.b->documents().setMerge(path, {{"subjectId", "italian"}}));
        else if (since == "deleted")
            await(d.b->documents().remove(path));
        // Taken after the other device's work and before the commit, so the comparison at the end
        // shows what the failed batch did and not what the other device did.
        const CloudDocumentSnapshot before = await(docs.get(path));

        CloudWriteBatch batch;
        // The marker has no precondition and comes first. Whether it exists afterwards tells
        // whether the batch was kept as a whole.
        batch.set(marker, {{"entityType", "votes"}});
        // Used only in a row where the document exists, as this update would otherwise fail by
        // itself with "not-found".
        if (since == "batch")
            batch.update(path, {{"value", 8}});
        if (update)
            batch.update(path, {{"value", 9}}, CloudPrecondition::asRead(looked));
        else
            batch.remove(path, CloudPrecondition::asRead(looked));
        QCOMPARE(failureOf(docs.commit(batch)), failure);

        const CloudDocumentSnapshot after = await(docs.get(path));
        // The marker must exist exactly when no failure is expected, which checks both outcomes in
        // one line.
        QCOMPARE(await(docs.get(marker)).exists, failure.isEmpty());
        if (failure.isEmpty()) {
            // After a successful commit the document exists if the guarded write was an update,
            // then with the value 9, and is gone if it was a remove.
            QCOMPARE(after.exists, update);
            QVERIFY(!update || after.data.value("value").toInt() == 9);
            return;
        }
        // A failed batch leaves no trace: existence, fields and update time are all as before. The
        // update time matters too, since a change to it would break preconditions that other
        // readers hold.
        QCOMPARE(after.exists, before.exists);
        QCOMPARE(after.data, before.data);
        QCOMPARE(after.updateTime, before.updateTime);
    }

    // Every read tells a document's update time, the commit time of its last write. A store made
    // before update times were kept gives its documents one: from the change log where their last
    // write is still there, else the epoch; a precondition taken from either holds until the
    // document is written again.
    void readsTellTheUpdateTimeAlsoOfAnOlderStore()
    {
        // The store needs a real folder here so that a second connection can change its file. The
        // folder is declared before the cloud and so is deleted after the cloud is gone.
        QTemporaryDir dir;
        std::shared_ptr<LocalCloud> cloud = LocalCloud::open(fastOptions(dir.path()));
        std::unique_ptr<CloudApp> app = cloud->createApp(QStringLiteral("device-a"));
        const QString uid = await(app->auth().signInAnonymously()).uid;
        CloudDocuments &docs = app->documents();
        const QString votes = "users/" + uid + "/votes";
        await(docs.set(votes + "/v1", {{"at", CloudFieldValue::serverTimestamp()}}));
        await(docs.set(votes + "/v2", {{"at", CloudFieldValue::serverTimestamp()}}));
        const CloudDocumentSnapshot v1 = await(docs.get(votes + "/v1"));
        // The server timestamp in "at" resolves to the commit time, so the document carries the
        // update time to expect. The same value must come back from a get, a query and a live
        // query.
        QCOMPARE(v1.updateTime, std::optional(stampOf(v1, "at")));
        // With no order given, documents come sorted by id, so the first one is v1. value(0) gives
        // an empty snapshot instead of crashing if the query returned nothing.
        QCOMPARE(await(docs.query(CloudQuery(votes))).documents.value(0).updateTime, v1.updateTime);
        Recorder seen;
        auto registration = docs.listen(CloudQuery(votes), seen.onSnapshot(), seen.onError());
        QTRY_COMPARE(seen.snapshots.size(), 1);
        QCOMPARE(seen.snapshots.first().documents.value(0).updateTime, v1.updateTime);

        {
            // The connection has a name of its own, and the block ends the life of the database
            // and query objects before removeDatabase(), which Qt requires: a connection must not
            // be removed while objects still use it.
            QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            older.setDatabaseName(dir.filePath(QStringLiteral("cloud.sqlite")));
            QVERIFY(older.open());
            QSqlQuery q(older);
            // These three statements take the file back to the older layout: no update time
            // column, the lower schema version that triggers the upgrade, and no log entry for v2.
            // The log entry of v1 stays, so the two documents take the two different ways of
            // getting a time.
            QVERIFY(q.exec(QStringLiteral("ALTER TABLE documents DROP COLUMN update_us")));
            QVERIFY(q.exec(QStringLiteral("UPDATE meta SET value = 2 WHERE key = 'schema_version'")));
            QVERIFY(q.exec(QStringLiteral("DELETE FROM changes WHERE path = '%1/v2'").arg(votes)));
            older.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        // Another process opens the folder and brings the store up to date.
        auto upgraded = LocalCloud::open(fastOptions(dir.path()));
        // The first cloud is still open, and docs still reads through it, so this also shows that
        // a store already in use copes with the upgrade made by the second one.
        QCOMPARE(await(docs.get(votes + "/v1")).updateTime, v1.updateTime);
        const CloudDocumentSnapshot v2 = await(docs.get(votes + "/v2"));
        // With its log entry gone nothing tells when v2 was written, so it gets the default
        // timestamp, the epoch. It still has a time, unlike a missing document.
        QCOMPARE(v2.updateTime, std::optional(CloudTimestamp()));
        CloudWriteBatch batch;
        // v1 was read before the column was dropped. Its precondition still holds only because the
        // upgrade gave back exactly the same time. v2 was read after the upgrade and holds with
        // the epoch.
        batch.update(votes + "/v1", {{"value", 1}}, CloudPrecondition::asRead(v1));
        batch.update(votes + "/v2", {{"value", 2}}, CloudPrecondition::asRead(v2));
        await(docs.commit(batch));
        CloudWriteBatch stale;
        // The batch above gave v1 a new update time, so the same old look no longer matches and
        // the commit is refused.
        stale.update(votes + "/v1", {{"value", 3}}, CloudPrecondition::asRead(v1));
        QCOMPARE(failureOf(docs.commit(stale)), QStringLiteral("failed-precondition"));
        // The live query was open all through the change of layout and must not have ended with an
        // error.
        QVERIFY(seen.errors.isEmpty());
    }

    void accessIsLimitedToTheOwnAccount_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("another account's document") << "users/someone-else/events/e1";
        QTest::newRow("another account's record") << "users/someone-else";
        QTest::newRow("outside users") << "profiles/p_1";
        // The collection's name merely begins with "users", so a rule that compared the bare
        // prefix without the slash would let it through.
        QTest::newRow("top-level collection document") << "users_backup/x";
    }

    void accessIsLimitedToTheOwnAccount()
    {
        QFETCH(QString, path);
        TwoDevices d;
        CloudDocuments &docs = d.a->documents();
        const QString denied = QStringLiteral("permission-denied");
        QCOMPARE(failureOf(docs.set(path, {{"x", 1}})), denied);
        QCOMPARE(failureOf(docs.setMerge(path, {{"x", 1}})), denied);
        QCOMPARE(failureOf(docs.get(path)), denied);
        QCOMPARE(failureOf(docs.remove(path)), denied);
        // A query takes a collection path while each row names a document, so one more segment
        // turns the row's path into a collection beneath it.
        QCOMPARE(failureOf(docs.query(CloudQuery(path + QStringLiteral("/sub")))), denied);

        // One foreign write refuses the whole batch.
        CloudWriteBatch batch;
        // The write to the own account comes first, so it would be left behind if access were
        // checked write by write while applying.
        batch.set(d.path("events/mine"), {{"x", 1}});
        batch.set(path, {{"x", 1}});
        QCOMPARE(failureOf(docs.commit(batch)), denied);
        QVERIFY(!await(docs.get(d.path("events/mine"))).exists);

        // Without a signed-in account nothing is reachable, not even the former own path.
        await(d.a->auth().signOut());
        QCOMPARE(failureOf(docs.get(d.path("events/mine"))), denied);
        // The collection of all accounts is refused as well, so accounts cannot be listed.
        QCOMPARE(failureOf(docs.query(CloudQuery("users"))), denied);
    }

    void queriesFilterOrderAndLimit()
    {
        TwoDevices d;
        CloudDocuments &docs = d.a->documents();
        CloudWriteBatch batch;
        // Each row is id, type, periodId and createdAt. The createdAt values do not follow the
        // ids, so ordering by one cannot be mistaken for ordering by the other.
        const QList<QVariantList> rows = {
            {"m1", "summary", 1, 30}, {"m2", "text", 1, 10}, {"m3", "mindmap", 2, 20},
            {"m4", "summary", 2, 40}, {"m5", "mind_map", 1, 50},
        };
        for (const QVariantList &r : rows)
            batch.set(d.path("chats/c/messages/" + r[0].toString()),
                      {{"type", r[1]}, {"periodId", r[2]}, {"createdAt", r[3]}});
        await(docs.commit(batch));
        const CloudQuery base(d.path("chats/c/messages"));
        const auto ids = [&](const CloudQuery &q) {
            QStringList out;
            for (const auto &doc : await(docs.query(q)).documents)
                out << doc.id;
            return out;
        };
        // Without an order, the documents come back sorted by id.
        QCOMPARE(ids(base), (QStringList{"m1", "m2", "m3", "m4", "m5"}));
        // Period 1 holds m1 (30), m2 (10) and m5 (50); sorted by createdAt that gives m2, m1, m5.
        QCOMPARE(ids(base.whereEqualTo("periodId", 1).orderBy("createdAt")),
                 (QStringList{"m2", "m1", "m5"}));
        // The comparison is strict, so m3 with exactly 20 is left out. What remains is 50, 40 and
        // 30 in descending order.
        QCOMPARE(ids(base.whereGreaterThan("createdAt", 20).orderBy("createdAt", true)),
                 (QStringList{"m5", "m4", "m1"}));
        // The match is on the exact string: m5 with "mind_map" does not match "mindmap". Listed
        // values that occur nowhere are harmless, and the result follows the ids, not the order of
        // the list.
        QCOMPARE(ids(base.whereIn("type", {"flashcards", "mindmap", "exercise", "summary"})),
                 (QStringList{"m1", "m3", "m4"}));
        // The limit applies after sorting, so it keeps the two highest values, 50 and 40, and not
        // the first two ids.
        QCOMPARE(ids(base.orderBy("createdAt", true).limit(2)), (QStringList{"m5", "m4"}));
        // A query sees only the documents directly in its collection.
        QCOMPARE(ids(CloudQuery(d.path("chats"))), QStringList());
        // An empty list of values is refused as a malformed query; it does not count as a filter
        // that matches nothing.
        QCOMPARE(failureOf(docs.query(base.whereIn("type", {}))), QStringLiteral("invalid-argument"));
    }

    void liveQuerySeesTheOtherDevicesWrites()
    {
        TwoDevices d;
        Recorder seen;
        // Equality on one field is combined with a range and an order on another. A document
        // without a server timestamp in updatedAt would not pass the range.
        const CloudQuery query = CloudQuery(d.path("events"))
                                     .whereEqualTo("periodId", 1)
                                     .whereGreaterThan("updatedAt", QVariant::fromValue(CloudTimestamp::fromMillisecondsSinceEpoch(0)))
                                     .orderBy("updatedAt");
        auto registration = d.a->documents().listen(query, seen.onSnapshot(), seen.onError());
        QVERIFY(seen.snapshots.isEmpty()); // never from inside listen()
        // The first snapshot arrives even when nothing matches, so a listener can tell an empty
        // result from one still on its way.
        QTRY_COMPARE(seen.snapshots.size(), 1);
        QVERIFY(seen.snapshots.first().documents.isEmpty());

        CloudDocuments &other = d.b->documents();
        await(other.setMerge(d.path("events/e1"), {{"title", "Homework"}, {"periodId", 1},
                                                    {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        QTRY_COMPARE(seen.snapshots.size(), 2);
        QCOMPARE(seen.lastChanges().size(), 1);
        QCOMPARE(seen.lastChanges().first().type, CloudChangeType::Added);
        const CloudTimestamp added = stampOf(seen.lastChanges().first().document);

        // The merge names neither periodId nor any other field of the filter except updatedAt, so
        // the document stays in the query and must come as Modified, not as removed and added
        // again.
        await(other.setMerge(d.path("events/e1"), {{"title", "Homework p. 12"},
                                                    {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        QTRY_COMPARE(seen.snapshots.size(), 3);
        const CloudDocumentChange modified = seen.lastChanges().first();
        QCOMPARE(modified.type, CloudChangeType::Modified);
        QCOMPARE(modified.document.data.value("title").toString(), QStringLiteral("Homework p. 12"));
        QVERIFY(stampOf(modified.document) > added);
        // A snapshot's read time is never behind a commit it shows, so it can serve as the point
        // up to which the listener is up to date.
        QVERIFY(seen.snapshots.last().readTime >= stampOf(modified.document));

        // Leaving the query (another period) and deleting both arrive as removals.
        await(other.set(d.path("events/e2"), {{"periodId", 1}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        QTRY_COMPARE(seen.snapshots.size(), 4);
        QCOMPARE(seen.snapshots.last().documents.size(), 2);
        // Both go in one commit and so must arrive in one snapshot: the count rises from 4 to 5,
        // with two changes in it.
        CloudWriteBatch batch;
        batch.update(d.path("events/e1"), {{"periodId", 2}});
        batch.remove(d.path("events/e2"));
        await(other.commit(batch));
        QTRY_COMPARE(seen.snapshots.size(), 5);
        QCOMPARE(seen.lastChanges().size(), 2);
        QCOMPARE(seen.lastChanges().at(0).type, CloudChangeType::Removed);
        QCOMPARE(seen.lastChanges().at(1).type, CloudChangeType::Removed);
        QVERIFY(seen.snapshots.last().documents.isEmpty());

        // Writes elsewhere do not wake this query.
        await(other.set(d.path("votes/v1"), {{"periodId", 1}}));
        // That nothing arrives can only be shown by waiting. The pause leaves time for polls that
        // would have delivered something.
        QTest::qWait(300);
        QCOMPARE(seen.snapshots.size(), 5);
        QVERIFY(seen.errors.isEmpty());
    }

    // Bytes in the store's file that do not decode as a document (no write of the store makes
    // them): a read of that document fails with "data-loss", queries and live queries leave it out
    // and deliver the rest, and a write replaces it.
    void documentsThatDoNotDecodeAreLeftOut()
    {
        QTemporaryDir dir;
        std::shared_ptr<LocalCloud> cloud = LocalCloud::open(fastOptions(dir.path()));
        std::unique_ptr<CloudApp> app = cloud->createApp(QStringLiteral("device-a"));
        const QString uid = await(app->auth().signInAnonymously()).uid;
        CloudDocuments &docs = app->documents();
        const QString events = "users/" + uid + "/events";
        Recorder seen;
        // Opened before the damage, so this query meets the broken row as a change to a collection
        // it already follows; the second recorder below meets it in its first load.
        auto registration = docs.listen(CloudQuery(events), seen.onSnapshot(), seen.onError());
        QTRY_COMPARE(seen.snapshots.size(), 1);

        await(docs.set(events + "/sound", {{"title", "Essay"}}));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damaging"));
            db.setDatabaseName(dir.filePath(QStringLiteral("cloud.sqlite")));
            QVERIFY(db.open());
            QSqlQuery change(db);
            // The row in the change log comes first, because the document row refers to it by its
            // sequence number, and an open live query is to notice the document as it would a
            // normal write.
            QVERIFY(change.exec(QStringLiteral("INSERT INTO changes (collection, path, commit_time) VALUES ('%1', '%1/4242', 1)").arg(events)));
            QSqlQuery document(db);
            QVERIFY(document.prepare(QStringLiteral("INSERT INTO documents (path, collection, id, data, change_seq) VALUES (?, ?, '4242', ?, ?)")));
            document.addBindValue(events + "/4242");
            document.addBindValue(events);
            document.addBindValue(QByteArray::fromHex("7BFFFFFFFFFFFFFFFF"));
            // Ties the document to the log row inserted just above, so this must be read before
            // that query object runs anything else.
            document.addBindValue(change.lastInsertId());
            QVERIFY(document.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damaging"));
        // A sound write after the broken one: the open live query must get past the broken row and
        // still deliver this document.
        await(docs.set(events + "/after", {{"title", "Lab report"}}));

        QCOMPARE(failureOf(docs.get(events + "/4242")), QStringLiteral("data-loss"));
        const auto ids = [](const QList<CloudDocumentSnapshot> &documents) {
            QStringList out;
            for (const CloudDocumentSnapshot &doc : documents)
                out << doc.id;
            return out;
        };
        QCOMPARE(ids(await(docs.query(CloudQuery(events))).documents), (QStringList{"after", "sound"}));
        // Compares the documents and not the number of snapshots, since the broken row and the
        // later write may be picked up together or one after the other.
        QTRY_COMPARE(ids(seen.snapshots.last().documents), (QStringList{"after", "sound"}));
        // A live query opened on the collection as it stands.
        Recorder later;
        auto laterRegistration = docs.listen(CloudQuery(events), later.onSnapshot(), later.onError());
        QTRY_COMPARE(later.snapshots.size(), 1);
        QCOMPARE(ids(later.snapshots.first().documents), (QStringList{"after", "sound"}));

        await(docs.set(events + "/4242", {{"title", "Written again"}}));
        QCOMPARE(await(docs.get(events + "/4242")).data.value("title").toString(), QStringLiteral("Written again"));
        // Once replaced by a proper write the document appears in the open query too, first in the
        // list because digits sort before letters.
        QTRY_COMPARE(ids(seen.snapshots.last().documents), (QStringList{"4242", "after", "sound"}));
        QVERIFY(seen.errors.isEmpty() && later.errors.isEmpty());
    }

    void liveQueryWithLimitKeepsTheTopDocuments()
    {
        TwoDevices d;
        // updatedAt equals the number in the id, so the top two in descending order are c3 and c2,
        // and c1 starts outside the limit.
        for (int i = 1; i <= 3; ++i)
            await(d.b->documents().set(d.path(QStringLiteral("chats/c%1").arg(i)), {{"updatedAt", i}}));
        Recorder seen;
        auto registration = d.a->documents().listen(
            CloudQuery(d.path("chats")).orderBy("updatedAt", true).limit(2), seen.onSnapshot());
        QTRY_COMPARE(seen.snapshots.size(), 1);
        QCOMPARE(seen.snapshots.last().documents.first().id, QStringLiteral("c3"));
        QCOMPARE(seen.lastChanges().size(), 2);

        // With 9, c1 moves ahead of c3 (3) and c2 (2), so the window becomes c1, c3. c3 only
        // changes its place and is not reported as a change.
        await(d.b->documents().update(d.path("chats/c1"), {{"updatedAt", 9}}));
        QTRY_COMPARE(seen.snapshots.size(), 2);
        QCOMPARE(seen.snapshots.last().documents.first().id, QStringLiteral("c1"));
        QCOMPARE(seen.snapshots.last().documents.size(), 2);
        QCOMPARE(seen.lastChanges().size(), 2); // c1 added, c2 pushed out
    }

    void cancelledQueriesStaySilent()
    {
        TwoDevices d;
        Recorder cancelled;
        Recorder dropped;
        Recorder kept;
        auto registration = d.a->documents().listen(CloudQuery(d.path("events")), cancelled.onSnapshot());
        {
            // The registration owns the query: it is dropped at the end of this block, and that
            // must silence the query just as cancel() does.
            auto scoped = d.a->documents().listen(CloudQuery(d.path("events")), dropped.onSnapshot());
        }
        auto keeper = d.a->documents().listen(CloudQuery(d.path("events")), kept.onSnapshot());
        // Cancelled before any snapshot was delivered, so not even the first one may arrive.
        registration.cancel();
        await(d.b->documents().set(d.path("events/e1"), {{"x", 1}}));
        // The third query shows that polling went on and delivered, without which the silence of
        // the other two would prove nothing.
        QTRY_COMPARE(kept.snapshots.size(), 1);
        QTest::qWait(300);
        QVERIFY(cancelled.snapshots.isEmpty());
        QVERIFY(dropped.snapshots.isEmpty());

        // A query that cancels itself from its callback gets no further snapshot.
        CloudListenerRegistration self;
        int calls = 0;
        // The callback uses self, which is assigned only when listen() returns. This works because
        // listen() never calls back before returning.
        self = d.a->documents().listen(CloudQuery(d.path("events")), [&](const CloudQuerySnapshot &) {
            ++calls;
            self.cancel();
        });
        QTRY_COMPARE(calls, 1);
        await(d.b->documents().set(d.path("events/e2"), {{"x", 2}}));
        QTest::qWait(300);
        QCOMPARE(calls, 1);

        // One poll delivers to both queries; the first tears the second down, with the state its
        // callback points at, before that callback ran.
        auto doomed = std::make_unique<Recorder>();
        CloudListenerRegistration second;
        int firstCalls = 0;
        auto first = d.a->documents().listen(CloudQuery(d.path("events")), [&](const CloudQuerySnapshot &) {
            ++firstCalls;
            second.cancel();
            doomed.reset();
        });
        second = d.a->documents().listen(CloudQuery(d.path("events")), doomed->onSnapshot());
        QTRY_COMPARE(firstCalls, 1);
        QVERIFY(!doomed);

        // A callback that deletes its own app, and with it the other queries of that app.
        auto device = d.cloud->createApp(QStringLiteral("device-c"));
        await(device->auth().signInWithEmailAndPassword(email, password));
        int deviceCalls = 0;
        Recorder orphan;
        auto firstOfDevice =
            device->documents().listen(CloudQuery(d.path("events")), [&](const CloudQuerySnapshot &) {
                ++deviceCalls;
                // Destroys the app while it is delivering. The delivery must not use the app or
                // its other queries once this callback returns. Both registrations outlive the
                // app, so their destructors run after it is gone.
                device.reset();
            });
        auto secondOfDevice = device->documents().listen(CloudQuery(d.path("events")), orphan.onSnapshot());
        QTRY_COMPARE(deviceCalls, 1);
        QVERIFY(!device);
        // Gives the deleted app's queries something they would have delivered, so the unchanged
        // counts mean they really ended.
        await(d.b->documents().set(d.path("events/e3"), {{"x", 3}}));
        QTest::qWait(300);
        QCOMPARE(deviceCalls, 1);
        QVERIFY(orphan.snapshots.isEmpty());
    }

    void liveQueryErrorsEndTheQuery()
    {
        TwoDevices d;
        Recorder signedOut;
        auto first = d.a->documents().listen(CloudQuery(d.path("events")), signedOut.onSnapshot(),
                                             signedOut.onError());
        QTRY_COMPARE(signedOut.snapshots.size(), 1);
        // The write follows the sign-out: a query that still read would deliver a second snapshot,
        // but the count must stay at 1 while the error arrives.
        await(d.a->auth().signOut());
        await(d.b->documents().set(d.path("events/e1"), {{"x", 1}}));
        QTRY_COMPARE(signedOut.errors.size(), 1);
        QCOMPARE(signedOut.errors.first().code(), QStringLiteral("permission-denied"));
        QCOMPARE(signedOut.snapshots.size(), 1);

        Recorder foreign;
        // listen() itself does not report the refusal; it comes through the error callback, and
        // the same holds for the malformed path at the end.
        auto second = d.b->documents().listen(CloudQuery("users/another/events"), foreign.onSnapshot(),
                                              foreign.onError());
        QTRY_COMPARE(foreign.errors.size(), 1);
        QCOMPARE(foreign.errors.first().code(), QStringLiteral("permission-denied"));

        Recorder failing;
        auto third = d.b->documents().listen(CloudQuery(d.path("events")), failing.onSnapshot(),
                                             failing.onError());
        QTRY_COMPARE(failing.snapshots.size(), 1);
        CloudFaults faults;
        faults.failCode = QStringLiteral("internal");
        LocalCloudApp::from(*d.b)->setFaults(faults);
        QTRY_COMPARE(failing.errors.size(), 1);
        QCOMPARE(failing.errors.first().code(), QStringLiteral("internal"));
        // The fault is lifted before the next write, so the silence that follows comes from the
        // query having ended and not from the fault. A query that fails does not resume; the
        // caller has to listen again.
        LocalCloudApp::from(*d.b)->setFaults({});
        await(d.b->documents().set(d.path("events/e2"), {{"x", 2}}));
        QTest::qWait(300);
        QCOMPARE(failing.snapshots.size(), 1);
        QCOMPARE(failing.errors.size(), 1);

        Recorder malformed;
        // The path names a document and not a collection, which a query cannot run on.
        auto fourth = d.b->documents().listen(CloudQuery(d.path("events/e1")), malformed.onSnapshot(),
                                              malformed.onError());
        QTRY_COMPARE(malformed.errors.size(), 1);
        QCOMPARE(malformed.errors.first().code(), QStringLiteral("invalid-argument"));
    }

    void offlineDeviceFailsFastAndCatchesUp()
    {
        TwoDevices d;
        await(d.b->documents().set(d.path("events/gone"), {{"x", 0}}));
        await(d.b->documents().set(d.path("events/changed"), {{"x", 0}}));
        Recorder seen;
        auto registration = d.a->documents().listen(CloudQuery(d.path("events")), seen.onSnapshot());
        QTRY_COMPARE(seen.snapshots.size(), 1);

        CloudFaults offline;
        offline.offline = true;
        // The long delay is there to be ignored: offline calls must fail at once. Had either of
        // the two calls waited it out, the limit of 1000 ms below would be exceeded.
        offline.delay = std::chrono::milliseconds(5000);
        LocalCloudApp::from(*d.a)->setFaults(offline);
        const quillora::test::ProgressClock timer;
        QCOMPARE(failureOf(d.a->documents().get(d.path("events/gone"))), QStringLiteral("unavailable"));
        QCOMPARE(failureOf(d.a->documents().set(d.path("events/x"), {})), QStringLiteral("unavailable"));
        QVERIFY(timer.elapsedMs() < 1000);

        // One removal, one change and one new document, in three commits that the offline device
        // cannot see.
        await(d.b->documents().remove(d.path("events/gone")));
        await(d.b->documents().set(d.path("events/changed"), {{"x", 1}}));
        await(d.b->documents().set(d.path("events/new"), {{"x", 1}}));
        QTest::qWait(400);
        QCOMPARE(seen.snapshots.size(), 1);

        LocalCloudApp::from(*d.a)->setFaults({});
        // Back online, the live query goes on by itself and delivers the three missed commits as
        // one snapshot holding the net difference.
        QTRY_COMPARE(seen.snapshots.size(), 2);
        // Keyed by id, so the order of changes within the snapshot does not matter. The size check
        // at the end is needed because value() gives a default type for an id that is not there.
        QMap<QString, CloudChangeType> changes;
        for (const auto &c : seen.lastChanges())
            changes.insert(c.document.id, c.type);
        QCOMPARE(changes.value("gone"), CloudChangeType::Removed);
        QCOMPARE(changes.value("changed"), CloudChangeType::Modified);
        QCOMPARE(changes.value("new"), CloudChangeType::Added);
        QCOMPARE(changes.size(), 3);
    }

    void slowAndCountedFailures()
    {
        TwoDevices d;
        CloudFaults slow;
        slow.delay = std::chrono::milliseconds(150);
        // The delay is limited to the document service; the token refresh below must not be slowed
        // by it.
        slow.services = CloudService::Documents;
        LocalCloudApp::from(*d.a)->setFaults(slow);
        QElapsedTimer timer;
        timer.start();
        await(d.a->documents().set(d.path("events/e1"), {{"x", 1}}));
        QVERIFY(timer.elapsed() >= 149); // whole milliseconds, rounded down
        const quillora::test::ProgressClock undelayed;
        await(d.a->auth().idToken(true)); // another service: no delay
        QVERIFY(undelayed.elapsedMs() < 150);

        CloudFaults twice;
        twice.failCode = QStringLiteral("unavailable");
        // The counter is used up by calls: the first two reads fail, the third passes without the
        // faults being cleared.
        twice.failCount = 2;
        LocalCloudApp::from(*d.a)->setFaults(twice);
        QCOMPARE(failureOf(d.a->documents().get(d.path("events/e1"))), QStringLiteral("unavailable"));
        QCOMPARE(failureOf(d.a->documents().get(d.path("events/e1"))), QStringLiteral("unavailable"));
        QVERIFY(await(d.a->documents().get(d.path("events/e1"))).exists);

        // A failure kept to one path: other reads and writes pass and do not use it up.
        CloudFaults chatsOnly;
        chatsOnly.failCode = QStringLiteral("unavailable");
        chatsOnly.failCount = 1;
        // Only operations whose path contains this text match. The write and read under events
        // must neither fail nor lower the count, so the single failure is still there for the
        // first add; the second add then succeeds.
        chatsOnly.pathContains = QStringLiteral("/chats");
        LocalCloudApp::from(*d.a)->setFaults(chatsOnly);
        await(d.a->documents().set(d.path("events/e2"), {{"x", 2}}));
        QVERIFY(await(d.a->documents().get(d.path("events/e1"))).exists);
        QCOMPARE(failureOf(d.a->documents().add(d.path("chats"), {{"title", "t"}})), QStringLiteral("unavailable"));
        QVERIFY(!await(d.a->documents().add(d.path("chats"), {{"title", "t"}})).isEmpty());
    }
};

// Runs the tests on a QCoreApplication, which gives the event loop that waiting and live queries
// need without a display. The generated moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestLocalCloudDocuments)
#include "tst_local_cloud_documents.moc"
