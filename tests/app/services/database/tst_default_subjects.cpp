/*
 * Checks how the local database fills its subjects table with a starting list, and how a chosen
 * set later replaces that list without harming what the account may hold. Every test gets a new
 * database, and the first service.database() call creates and seeds the file, so a device locale
 * must be set before it. The tests then alter rows with plain SQL, call the service and compare
 * what is left in subjects and in sync_outbox, the queue of changes to send. Rows in sync_versions
 * or a call to noteSentToAccount() mark what the account holds.
 */
#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "classes/subject.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "test_database.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora::platform;
using quillora::test::countRows;

namespace {
// The clock is set to this value for each test, so new ids and timestamps can be compared exactly
// and not just as a range.
constexpr qint64 kNow = 1'700'000'000'000;

// Searches the default subjects in the given language for a catalog key such as "math", which is a
// text and not the numeric row id. An unknown key gives an empty map and no failure of its own.
QVariantMap catalogRow(const QString &key, const QString &language)
{
    const AppLocalizations &catalog = AppLocalizations::forLanguage(language);
    for (const Subject &subject : Subject::getDefaultSubjects(&catalog)) {
        if (subject.id == key)
            return subject.toMap();
    }
    return {};
}

// A missing row gives an empty map, whose values are all invalid, so a comparison fails normally
// where first() on an empty list would be undefined.
QVariantMap subjectRow(const QSqlDatabase &db, qint64 id)
{
    const auto rows = sql::select(db, "SELECT * FROM subjects WHERE id = ?", {id});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}
} // namespace

class TestDefaultSubjects : public QObject {
    Q_OBJECT

    std::optional<quillora::test::TestDatabase> m_db;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    // Call this before service.database(): the names are chosen when the file is seeded, and a
    // later change of locale does not rename rows already there.
    void useDeviceLocale(const QString &locale)
    {
        m_db->device()->setLocaleName(locale);
    }

private slots:
    void init()
    {
        // Replaces the whole test database and starts its clock at kNow, so no rows or ids of an
        // earlier test remain.
        m_db.emplace(QDateTime::fromMSecsSinceEpoch(kNow));
    }

    void cleanup()
    {
        m_db.reset();
    }

    void freshFileIsSeededInTheDeviceLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("firstThree");
        QTest::newRow("italian") << "it_IT" << QStringList{"Matematica", "Italiano", "Storia"};
        QTest::newRow("english") << "en_US" << QStringList{"Math", "Italian", "History"};
        // A language without a catalog gets the English names, not an empty list.
        QTest::newRow("outside the catalog") << "sw_KE" << QStringList{"Math", "Italian", "History"};
    }

    void freshFileIsSeededInTheDeviceLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, firstThree);
        useDeviceLocale(locale);
        const QSqlDatabase db = service.database();
        // Ordering by id puts the seeds 1, 2 and 3 at indexes 0 to 2, which the comparison with
        // firstThree needs.
        const auto rows = sql::select(db, "SELECT * FROM subjects ORDER BY id");
        QCOMPARE(rows.size(), 25);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(rows.at(i).value("subject").toString(), firstThree.at(i));
        for (const QVariantMap &row : rows) {
            // The row id alone leads back to the catalog entry, whatever the language of the name.
            // That is why colour and icon are checked against the entry and the name is not.
            const SubjectCatalogEntry *entry = SubjectCatalog::bySeedId(row.value("id").toLongLong());
            QVERIFY(entry);
            QCOMPARE(row.value("color").toLongLong(), entry->seedColor);
            QCOMPARE(row.value("iconName").toString(), entry->iconName);
            QCOMPARE(row.value("weight").toInt(), 1);
            // A seeded row has no remote id and no creation time, which sets it apart from a
            // subject that was chosen or added later.
            QVERIFY(row.value("remoteId").isNull() && row.value("createdAt").isNull());
        }
        // The starting list alone does not count as user data. A single timetable cell is enough
        // to change the answer.
        QVERIFY(!service.hasExistingUserData());
        sql::exec(db, "INSERT INTO timetable_hours (timetableId, day, hour) VALUES (1, 1, 1)");
        QVERIFY(service.hasExistingUserData());
    }

    void seedingOnlyWhenEmpty()
    {
        const QSqlDatabase db = service.database();
        sql::exec(db, "DELETE FROM subjects WHERE id > 1");
        service.initializeDefaultSubjectsIfNeeded(); // one row left: nothing happens
        QCOMPARE(countRows(db, "subjects"), 1);
        // With the table empty the same call seeds all 25 again. Neither seeding may queue
        // anything, since the starting list belongs to this device only.
        sql::exec(db, "DELETE FROM subjects");
        service.initializeDefaultSubjectsIfNeeded();
        QCOMPARE(countRows(db, "subjects"), 25);
        QCOMPARE(countRows(db, "sync_outbox"), 0);
    }

    // Rows named like a given subject (ignoring case) keep their id and go up; the rest of the
    // starting list goes from this device only: no delete is queued.
    void overrideKeepsMatchingRows()
    {
        const QSqlDatabase db = service.database();
        // Plants an outdated remote id, to show that the override writes the row's own id in its
        // place.
        sql::exec(db, "UPDATE subjects SET remoteId = 'old' WHERE id = 1");
        QVariantMap music = catalogRow("music", "en");
        // Differs from the seeded name only in case. The match must still find row 8, and the row
        // then takes the new spelling.
        music["subject"] = "MUSIC";
        service.overrideSubjects({catalogRow("math", "en"), music});

        QCOMPARE(countRows(db, "subjects"), 2);
        const QVariantMap math = subjectRow(db, 1);
        QCOMPARE(math.value("remoteId").toString(), QStringLiteral("1")); // the given map carries none
        QCOMPARE(math.value("updatedAt").toLongLong(), kNow);
        // The seeded colour was 0xFFE53935, so this value shows that the given map was written
        // over the matching row.
        QCOMPARE(math.value("color").toLongLong(), 0xFFD32F2FLL); // the catalog colour given
        QCOMPARE(subjectRow(db, 8).value("subject").toString(), QStringLiteral("MUSIC"));

        // One entry for each chosen subject, and it is a create although both rows were already in
        // the table: the account has not seen them yet.
        QCOMPARE(countRows(db, "sync_outbox WHERE action = 'create'"), 2);
        QCOMPARE(countRows(db, "sync_outbox WHERE action = 'delete'"), 0);
        const QVariantMap upsert = sql::select(db, "SELECT * FROM sync_outbox WHERE remoteId = '8'").first();
        // The payload is stored as JSON text and must carry the row's local id, 8, and the new
        // name, not the values the row was seeded with.
        const QVariantMap payload = QJsonDocument::fromJson(upsert.value("payload").toByteArray()).toVariant().toMap();
        QCOMPARE(payload.value("id").toLongLong(), 8);
        QCOMPARE(payload.value("subject").toString(), QStringLiteral("MUSIC"));
    }

    // A set-up only adds to what the account may hold: a left-out row that came from the cloud,
    // whose change waits to go up, or that anything refers to stays, and nothing is queued for it.
    void overrideKeepsWhatTheAccountMayHold_data()
    {
        // Either SQL statements parted by semicolons or the word "sent", which stands for a call
        // to noteSentToAccount(). Each case gives row 2 one reason to stay.
        QTest::addColumn<QString>("hold");
        QTest::newRow("taken from the cloud")
            << "CREATE TABLE IF NOT EXISTS sync_versions (uid TEXT NOT NULL, entityType TEXT NOT NULL, remoteId TEXT NOT NULL, "
               "cloudMs INTEGER NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) WITHOUT ROWID;"
               "INSERT INTO sync_versions VALUES ('u', 'subjects', '2', 1)";
        QTest::newRow("sent up from here, the account's copy not down yet") << "sent";
        QTest::newRow("change waiting") << "INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) "
                                           "VALUES ('subjects', 'upsert', '2', '{}', 1)";
        QTest::newRow("a grade") << "INSERT INTO votes (subjectId, category, vote, date) VALUES (2, 'orale', 8, 1)";
        QTest::newRow("a lesson") << "INSERT INTO timetable_hours (timetableId, day, hour, subjectId) VALUES (1, 2, 4, 2)";
        QTest::newRow("an event") << "INSERT INTO diary (date, category, subjectId) VALUES (1, 'homework', 2)";
    }

    void overrideKeepsWhatTheAccountMayHold()
    {
        QFETCH(QString, hold);
        const QSqlDatabase db = service.database();
        if (hold == "sent") {
            LocalDatabaseService::noteSentToAccount(db, "u", "subjects", "2");
        } else {
            // A plain split works only while no statement has a semicolon inside a quoted text, so
            // keep that in mind when adding a case.
            for (const QString &statement : hold.split(';'))
                sql::exec(db, statement);
        }
        // Counted after the case is set up, because "change waiting" has already queued a row.
        // There the count goes from 1 to 2, in the other cases from 0 to 1.
        const qint64 outboxBefore = countRows(db, "sync_outbox");
        // Only subject 1 is chosen, so row 2 is left out and survives just because of its hold.
        // The other 23 seeded rows go.
        service.overrideSubjects({catalogRow("math", "en")});
        QCOMPARE(countRows(db, "subjects"), 2);
        QCOMPARE(countRows(db, "subjects WHERE id = 2"), 1);
        QCOMPARE(countRows(db, "sync_outbox WHERE action = 'delete'"), 0);
        // The one new entry is for the chosen subject. The row that was kept adds nothing to the
        // queue.
        QCOMPARE(countRows(db, "sync_outbox"), outboxBefore + 1);
    }

    // A subject this device took from the account, or wrote there, is the account's: a set-up
    // that chooses it leaves its name, colour and weight as they are and sends nothing for it.
    void overrideLeavesTheAccountsSubjectAsItIs_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::newRow("taken from the cloud") << false;
        QTest::newRow("sent up from here, the account's copy not down yet") << true;
    }

    void overrideLeavesTheAccountsSubjectAsItIs()
    {
        QFETCH(bool, sent);
        const QSqlDatabase db = service.database();
        // The colour is 0xFF123456 in decimal. It and the weight of 3 differ from the seeded
        // values, so an override that wrote to the row would show.
        sql::exec(db, "UPDATE subjects SET subject = 'Math', color = 4279383126, weight = 3, remoteId = '1' WHERE id = 1");
        if (sent) {
            LocalDatabaseService::noteSentToAccount(db, "u", "subjects", "1");
        } else {
            // A fresh file does not have this table, so the case creates it before it can record a
            // version for the subject.
            sql::exec(db, "CREATE TABLE IF NOT EXISTS sync_versions (uid TEXT NOT NULL, entityType TEXT NOT NULL, "
                          "remoteId TEXT NOT NULL, cloudMs INTEGER NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) WITHOUT ROWID");
            sql::exec(db, "INSERT INTO sync_versions VALUES ('u', 'subjects', '1', 1)");
        }
        const QList<qint64> ids = service.overrideSubjects({catalogRow("math", "en")});

        // The chosen subject's id is still returned although its row is not written, so a caller
        // can refer to it like any other.
        QCOMPARE(ids, QList<qint64>{1});
        const QVariantMap math = subjectRow(db, 1);
        QCOMPARE(math.value("subject").toString(), QStringLiteral("Math"));
        QCOMPARE(math.value("color").toLongLong(), 4279383126LL);
        QCOMPARE(math.value("weight").toInt(), 3);
        // Unlike a chosen subject the account does not hold, which queues a create, this one
        // leaves the queue empty.
        QCOMPARE(countRows(db, "sync_outbox"), 0);
    }

    // In a file whose subjects the account holds, the rows this device seeded by itself go, and
    // only those: a row the account sent, one renamed here, one anything refers to, one whose
    // change waits or one outside the catalogue stays. A file the account has sent nothing for
    // keeps its starting list.
    void seededRowsGoWhereTheAccountHoldsTheSubjects_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accountHolds");
        QTest::addColumn<QList<qint64>>("left");
        // The expected ids when row 2 is dropped: the account holds 1 and 3, and nothing speaks
        // for 2.
        const QList<qint64> untouched{1, 3};
        QTest::newRow("only seeded") << QString() << true << untouched;
        // Without any version recorded for this account the whole starting list stays, even though
        // row 2 is as untouched as in the case above.
        QTest::newRow("account sent nothing") << QString() << false << QList<qint64>{1, 2, 3};
        QTest::newRow("renamed here") << "UPDATE subjects SET subject = 'Painting club' WHERE id = 2" << true << QList<qint64>{1, 2, 3};
        QTest::newRow("sent up from here, the account's copy not down yet") << "sent" << true << QList<qint64>{1, 2, 3};
        QTest::newRow("a grade") << "INSERT INTO votes (subjectId, category, vote, date) VALUES (2, 'orale', 8, 1)" << true
                                 << QList<qint64>{1, 2, 3};
        QTest::newRow("change waiting") << "INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) "
                                           "VALUES ('subjects', 'update', '2', '{}', 1)" << true << QList<qint64>{1, 2, 3};
        // Moves the row to an id that belongs to no catalog entry. It can then no longer be told
        // to be a seed, so it stays despite its seeded name.
        QTest::newRow("not a seed id") << "UPDATE subjects SET id = 1700000000002 WHERE id = 2" << true
                                       << QList<qint64>{1, 3, 1700000000002};
    }

    void seededRowsGoWhereTheAccountHoldsTheSubjects()
    {
        QFETCH(QString, setup);
        QFETCH(bool, accountHolds);
        QFETCH(QList<qint64>, left);
        const QSqlDatabase db = service.database();
        // Rows 1 and 3 came from the account; row 2 is seeded here as the catalogue's.
        sql::exec(db, "DELETE FROM subjects WHERE id > 3");
        sql::exec(db, "CREATE TABLE IF NOT EXISTS sync_versions (uid TEXT NOT NULL, entityType TEXT NOT NULL, "
                      "remoteId TEXT NOT NULL, cloudMs INTEGER NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) WITHOUT ROWID");
        // Marks rows 1 and 3 as held by account "u", the same uid that is passed to the drop
        // below.
        if (accountHolds)
            sql::exec(db, "INSERT INTO sync_versions VALUES ('u', 'subjects', '1', 1), ('u', 'subjects', '3', 1)");
        if (setup == "sent")
            LocalDatabaseService::noteSentToAccount(db, "u", "subjects", "2");
        else if (!setup.isEmpty())
            sql::exec(db, setup);
        const int dropped = LocalDatabaseService::dropSeededSubjectsTheAccountLacks(db, "u");

        QList<qint64> ids;
        for (const QVariantMap &row : sql::select(db, "SELECT id FROM subjects ORDER BY id"))
            ids.append(row.value("id").toLongLong());
        QCOMPARE(ids, left);
        // The result is the number of rows removed: 3 - 2 = 1 when only row 2 goes, and 3 - 3 = 0
        // when all stay.
        QCOMPARE(dropped, 3 - int(left.size()));
        // The drop is local. The account never had the row, so there is nothing to delete there.
        QCOMPARE(countRows(db, "sync_outbox WHERE action = 'delete'"), 0);
    }

    // A store seeded in Italian, subjects chosen in an English app: the catalog subject keeps its
    // seed id; a subject outside the catalog is new.
    void overrideMatchesCatalogSubjectsAcrossLanguages()
    {
        // Set before the file is opened, so row 1 is seeded as "Matematica" and cannot be matched
        // by the English name "Math".
        useDeviceLocale("it_IT");
        const QSqlDatabase db = service.database();
        // The invalid id asks for a new one, the colour is given as text without an alpha part,
        // and the remote id "x" is there to be replaced.
        QVariantMap robotics{{"subject", "Robotics"}, {"color", "#00FF00"}, {"id", QVariant()}, {"remoteId", "x"}};
        service.overrideSubjects({catalogRow("math", "en"), robotics});

        QCOMPARE(countRows(db, "subjects"), 2);
        // The row was found through its catalog entry, kept id 1 and took the name in the language
        // of the choice.
        QCOMPARE(subjectRow(db, 1).value("subject").toString(), QStringLiteral("Math"));
        const QVariantMap added = sql::select(db, "SELECT * FROM subjects WHERE id != 1").first();
        QCOMPARE(added.value("id").toLongLong(), kNow); // a new local id: the clock's milliseconds
        QCOMPARE(added.value("remoteId").toString(), added.value("id").toString());
        // "#00FF00" is stored as a number with full opacity, so FF is put in front of the six
        // digits.
        QCOMPARE(added.value("color").toLongLong(), 0xFF00FF00LL);
        QCOMPARE(added.value("createdAt").toLongLong(), kNow);
        QCOMPARE(countRows(db, QStringLiteral("sync_outbox WHERE action = 'create' AND remoteId = '%1'").arg(added.value("id").toLongLong())), 1);
    }

    void overrideWithNothingEmptiesTheList()
    {
        const QSqlDatabase db = service.database();
        // An empty choice is carried out and not ignored: all 25 seeded rows go, again without a
        // delete in the queue.
        service.overrideSubjects({});
        QCOMPARE(countRows(db, "subjects"), 0);
        QCOMPARE(countRows(db, "sync_outbox"), 0);
    }

    void failedOverrideChangesNothing_data()
    {
        QTest::addColumn<QVariantMap>("bad");
        // A new subject whose whole-number id another row holds.
        QTest::newRow("taken id") << QVariantMap{{"id", 5}, {"subject", "Robotics"}, {"color", 1}};
        // The name is the number 12. It must be refused, not turned into the text "12".
        QTest::newRow("name not text") << QVariantMap{{"subject", 12}, {"color", 1}};
        QTest::newRow("no colour") << QVariantMap{{"subject", "Robotics"}};
    }

    void failedOverrideChangesNothing()
    {
        QFETCH(QVariantMap, bad);
        const QSqlDatabase db = service.database();
        // The valid subject comes first, so its update may already have been written when the bad
        // one fails, and must then be undone.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, service.overrideSubjects({catalogRow("math", "en"), bad}));
        QCOMPARE(countRows(db, "subjects"), 25);
        // Still the seeded colour. Had the first subject's change survived, this would be
        // 0xFFD32F2F.
        QCOMPARE(subjectRow(db, 1).value("color").toLongLong(), 0xFFE53935LL);
        QCOMPARE(countRows(db, "sync_outbox"), 0);
        // The failed call must also close its transaction, or later work on this connection would
        // run nested inside it.
        QCOMPARE(Tx::depth(db), 0);
    }
};

QTEST_GUILESS_MAIN(TestDefaultSubjects)
#include "tst_default_subjects.moc"
