// Every path that writes without a student's tap, run on two devices of one account that share a
// local cloud, and on a third that restores the account:
//  - run on a device that has not seen the account, it leaves the account's records and their
//    fields as they were, adding only what that device's student chose and the account lacked;
//  - run on two devices at once, it makes one record, not two;
//  - a restore onto a third device then reads exactly what the two devices hold.
// A record is compared by what a student sees of it (a subject's name, colour and weight, a
// period's name, days and state, a grade's subject, period and value), so that a copy under
// another id counts as a second record.
#include "catalog_subjects.h"
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "app_localizations.h"
#include "classes/subject.h"
#include "models/subject_catalog.h"
#include "pages/grades/scholastic_config_gate_page.h"
#include "services/sync/scholastic_year_manager.h"
#include "services/sync/sync_engine.h"

#include <QRegularExpression>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// The id of a catalogue subject in a device's starting list.
qint64 seeded(const QString &key)
{
    return SubjectCatalog::byKey(key)->seedId;
}

QString day(const QVariant &ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).date().toString(Qt::ISODate);
}

// What a student sees of the profile's records, one sorted line per record.
QStringList recordsOn(const QSqlDatabase &db)
{
    QStringList lines;
    for (const QVariantMap &row : sql::select(db, "SELECT subject, color, weight FROM subjects WHERE deletedAt IS NULL"))
        lines << "subject " + row.value("subject").toString() + " #" + QString::number(row.value("color").toLongLong() & 0xFFFFFFFF, 16)
                + " x" + row.value("weight").toString();
    for (const QVariantMap &row : sql::select(db,
             "SELECT name, \"from\", \"to\", IFNULL(archived, 0) AS archived FROM scholastic_periods WHERE deletedAt IS NULL"))
        lines << "period " + row.value("name").toString() + " " + day(row.value("from")) + ".." + day(row.value("to"))
                + (row.value("archived").toLongLong() ? " archived" : "");
    for (const QVariantMap &row : sql::select(db,
             "SELECT s.subject, p.name, v.vote, v.notes FROM votes v LEFT JOIN subjects s ON s.id = v.subjectId "
             "LEFT JOIN scholastic_periods p ON p.id = v.periodId WHERE v.deletedAt IS NULL"))
        lines << "grade " + row.value("subject").toString() + " in " + row.value("name").toString() + " "
                + row.value("vote").toString() + (row.value("notes").toString().isEmpty() ? QString() : " notes:" + row.value("notes").toString());
    // A lesson or a homework whose subject is gone shows without one.
    for (const QVariantMap &row : sql::select(db,
             "SELECT s.subject, h.day, h.hour FROM timetable_hours h LEFT JOIN subjects s ON s.id = h.subjectId"))
        lines << "lesson " + row.value("subject").toString() + " d" + row.value("day").toString() + " h" + row.value("hour").toString();
    for (const QVariantMap &row : sql::select(db,
             "SELECT s.subject, d.title, d.notes FROM diary d LEFT JOIN subjects s ON s.id = d.subjectId WHERE d.deletedAt IS NULL"))
        lines << "event " + row.value("subject").toString() + " " + row.value("title").toString()
                + (row.value("notes").toString().isEmpty() ? QString() : " notes:" + row.value("notes").toString());
    lines.sort();
    return lines;
}

// The documents of the profile's records in the cloud, by path.
QMap<QString, QVariantMap> cloudRecords(CloudDocuments &admin, const QString &scope)
{
    QMap<QString, QVariantMap> docs;
    for (const char *collection : {"subjects", "periods", "votes", "events", "timetables", "timetable_hours"}) {
        const QString path = scope + "/" + collection;
        for (const CloudDocumentSnapshot &doc : await(admin.query(CloudQuery(path))).documents)
            docs.insert(path + "/" + doc.id, doc.data);
    }
    return docs;
}

// The documents of `before` that were written again since (changed, or put back the same).
QStringList rewritten(const QMap<QString, QVariantMap> &before, const QMap<QString, QVariantMap> &after)
{
    QStringList paths;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (after.value(it.key()) != it.value())
            paths << it.key().section('/', -2);
    }
    return paths;
}

// The lines that name the same thing twice: two subjects of one name, two periods of one range.
QStringList twins(const QStringList &records)
{
    QStringList seen;
    QStringList twice;
    for (const QString &line : records) {
        if (!line.startsWith("subject") && !line.startsWith("period"))
            continue;
        const QString key = line.startsWith("subject") ? line.section(' ', 0, -3) : line.section(' ', -1) == "archived"
                ? line.section(' ', -2) : line.section(' ', -1);
        if (seen.contains(key))
            twice << line;
        seen << key;
    }
    return twice;
}

QString diff(const QStringList &got, const QStringList &expected)
{
    QStringList out;
    for (const QString &line : got) {
        if (!expected.contains(line))
            out << "+ " + line;
    }
    for (const QString &line : expected) {
        if (!got.contains(line))
            out << "- " + line;
    }
    return out.join("; ");
}

void addYear(LocalDatabaseService &store)
{
    ScholasticPeriod year;
    year.name = QStringLiteral("Year");
    year.from = QDateTime(QDate::currentDate().addDays(-60), QTime(0, 0));
    year.to = QDateTime(QDate::currentDate().addDays(200), QTime(0, 0));
    store.insertScholasticPeriod(year);
}

void addGrade(LocalDatabaseService &store, qint64 subjectId, double value)
{
    Vote v;
    v.subjectId = subjectId;
    v.category = QStringLiteral("scritto");
    v.vote = value;
    v.date = QDateTime::currentDateTime().addDays(-2);
    store.insertVote(v);
}

// What a student enters in a subject: a grade 7 two days ago (unless left out), a lesson on
// Monday's second hour in a new timetable and a homework "Essay".
QStringList enterWorkIn(LocalDatabaseService &store, qint64 subjectId, const QString &name, bool grade = true)
{
    if (grade)
        addGrade(store, subjectId, 7);
    addLesson(store, subjectId, QStringLiteral("B-week"), 1, 2);
    EventDiary homework;
    homework.category = QStringLiteral("homework");
    homework.title = QStringLiteral("Essay");
    homework.date = QDateTime::currentDateTime().addDays(3);
    homework.subjectId = QString::number(subjectId);
    store.insertEvent(homework);
    return {"grade " + name + " in Year 7", "lesson " + name + " d1 h2", "event " + name + " Essay"};
}

// The school-year rollover as the start runs it: last year archived, this year's semesters made.
void rollOver(LocalDatabaseService &, const QString &profileId)
{
    ScholasticYearManager &manager = ScholasticYearManager::instance();
    await(manager.archiveCurrentYear());
    const AppLocalizations &catalog = AppLocalizations::forLanguage(QStringLiteral("en"));
    await(manager.createNewYearPeriods(QDate::currentDate().year(), catalog, profileId));
}


// The periods and grades a place holds (a device's file or the account in the cloud): active
// periods by id with their first and last day and whether the student made them, grades by their
// period and day.
struct PeriodsHeld {
    struct Period {
        qint64 id = 0;
        QDate first;
        QDate last;
        bool students = false;
    };
    QList<Period> periods;
    QList<QPair<qint64, QDate>> grades;

    // "first..last" of each active period, sorted: the same set holds the same lines.
    QStringList days() const
    {
        QStringList lines;
        for (const Period &p : periods)
            lines << p.first.toString(Qt::ISODate) + ".." + p.last.toString(Qt::ISODate);
        lines.sort();
        return lines;
    }

    // Two active periods that share a day where a rule made one of them, and a grade that is not
    // in an active period holding its day.
    QStringList faults() const
    {
        QStringList out;
        for (qsizetype i = 0; i < periods.size(); ++i) {
            for (qsizetype j = i + 1; j < periods.size(); ++j) {
                const Period &a = periods.at(i);
                const Period &b = periods.at(j);
                if ((!a.students || !b.students) && a.first <= b.last && b.first <= a.last)
                    out << QStringLiteral("overlap %1..%2 / %3..%4").arg(a.first.toString(Qt::ISODate), a.last.toString(Qt::ISODate),
                        b.first.toString(Qt::ISODate), b.last.toString(Qt::ISODate));
            }
        }
        for (const auto &[periodId, date] : grades) {
            const bool inItsPeriod = std::any_of(periods.cbegin(), periods.cend(),
                [&](const Period &p) { return p.id == periodId && p.first <= date && date <= p.last; });
            if (!inItsPeriod)
                out << "grade of " + date.toString(Qt::ISODate) + " in " + QString::number(periodId);
        }
        return out;
    }
};

// The names the tests give the periods a student makes; every other period a rule made.
bool studentsPeriodName(const QString &name)
{
    return name.startsWith(QStringLiteral("Term-"));
}

QDate localDay(const QVariant &ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).date();
}

PeriodsHeld periodsHeldOn(const QSqlDatabase &db)
{
    PeriodsHeld held;
    for (const QVariantMap &row : sql::select(db,
             "SELECT id, name, \"from\", \"to\" FROM scholastic_periods WHERE IFNULL(archived, 0) = 0 AND deletedAt IS NULL"))
        held.periods.append({row.value("id").toLongLong(), localDay(row.value("from")), localDay(row.value("to")),
            studentsPeriodName(row.value("name").toString())});
    for (const QVariantMap &row : sql::select(db, "SELECT periodId, date FROM votes WHERE deletedAt IS NULL"))
        held.grades.append({row.value("periodId").toLongLong(), localDay(row.value("date"))});
    return held;
}

ScholasticPeriod studentsPeriod(const QString &name, int fromDay, int toDay)
{
    ScholasticPeriod p;
    p.name = name;
    p.from = QDateTime(QDate::currentDate().addDays(fromDay), QTime(0, 0));
    p.to = QDateTime(QDate::currentDate().addDays(toDay), QTime(0, 0));
    return p;
}

// The student confirms the periods the Grades page's period sheet proposes, as proposed.
bool confirmProposedPeriods()
{
    ScholasticConfigGateState sheet;
    sheet.content()->applyLocaleDefaults();
    return await(sheet.save());
}

void addGradeOn(LocalDatabaseService &store, qint64 subjectId, double value, int day)
{
    Vote v;
    v.subjectId = subjectId;
    v.category = QStringLiteral("scritto");
    v.vote = value;
    v.date = QDateTime(QDate::currentDate().addDays(day), QTime(10, 0));
    store.insertVote(v);
}
} // namespace

class TestWritesWithoutATapTwoDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    std::unique_ptr<CloudApp> m_appC;
    std::unique_ptr<SimDevice> m_c;

    StudentProfile luca() const
    {
        StudentProfile profile;
        profile.id = kLuca;
        profile.remoteId = profile.id;
        profile.name = QStringLiteral("Luca");
        profile.createdAt = profile.updatedAt = 1700000000001;
        return profile;
    }

    // The device works on the profile from now on (as a switch to it does).
    static void open(SimDevice &d, const QString &profileId, bool start = true)
    {
        d.engine().stop();
        d.activeProfileId = profileId;
        if (start)
            QVERIFY(d.startAndSettle());
    }

    // Marks the active profile as set up, as the set-up's last step does.
    static void markSetUp(SimDevice &d)
    {
        const std::optional<StudentProfile> profile = d.registry().getProfile(d.activeProfileId);
        if (profile && !profile->setupComplete)
            d.saveProfile(profile->copyWith({.setupComplete = true, .updatedAt = profile->updatedAt + 1}));
    }

    // Ticks one device until nothing waits to go up and `rest` holds.
    static bool drain(SimDevice &d, const std::function<bool()> &rest = [] { return true; })
    {
        return waitUntil([&] {
            d.nowMs += SyncEngine::kTickMs;
            d.use();
            await(d.engine().tick());
            letListenersCatchUp(50);
            return d.outboxSize() == 0 && d.registry().pendingProfileChanges().isEmpty() && rest();
        }, 30000);
    }

    // Luca is in the account, not set up yet, and device B has taken its copy.
    void addLucaKnownToBoth()
    {
        QVERIFY(m_devices.startBoth());
        a->saveProfile(luca());
        QVERIFY(m_devices.settle([&] {
            const std::optional<StudentProfile> copy = b->registry().getProfile(kLuca);
            return copy && !copy->setupComplete;
        }));
    }

    // The account as a student left it on device A, in the active profile: a set-up of Math,
    // Italian, Art and History, a school year, Art renamed and recoloured with weight 3 and a
    // grade, History deleted. All of it in the cloud.
    void buildAccountOnA()
    {
        LocalDatabaseService &store = a->use();
        store.overrideSubjects(chosen({"math", "italian", "art", "history"}));
        addYear(store);
        markSetUp(*a);
        // The first start follows the set-up.
        if (!a->engine().isRunning())
            QVERIFY(a->startAndSettle());
        const qint64 art = subjectNamed(store.database(), nameOf("art"));
        store.updateSubject(art, {{"subject", "Analisi-A"}, {"color", qint64(0xFF123456)}, {"weight", 3}});
        addGrade(store, art, 8);
        store.deleteSubject(subjectNamed(store.database(), nameOf("history")));
        QVERIFY(drain(*a));
    }

    // A third device signs in to the account and takes it; answers what it holds of the profile
    // once that equals `expected` (or when it never came to).
    QStringList restoreOntoC(const QString &profileId, const QStringList &expected)
    {
        m_appC = m_devices.cloud->createApp("device-c");
        if (await(m_appC->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword)).uid != m_devices.uid)
            return {"not signed in"};
        m_c = std::make_unique<SimDevice>(*m_appC, QStringLiteral("c_"));
        SimDevice &c = *m_c;
        if (profileId != kRoot) {
            // The profile comes with the registry; its file is made when the device learns of it.
            if (!c.startAndSettle() || !waitUntil([&] { return c.registry().getProfile(profileId).has_value(); }))
                return {"profile not learnt"};
            open(c, profileId);
        } else if (!c.startAndSettle()) {
            return {"no start"};
        }
        QStringList held;
        waitUntil([&] {
            c.nowMs += SyncEngine::kTickMs;
            c.use();
            await(c.engine().tick());
            letListenersCatchUp(100);
            held = recordsOn(c.db());
            return c.outboxSize() == 0 && held == expected;
        }, 30000);
        return held;
    }

    // Ticks both devices until both hold `expected` (true) or that never comes.
    bool bothHold(const QStringList &expected)
    {
        return m_devices.settle([&] { return recordsOn(a->db()) == expected && recordsOn(b->db()) == expected; });
    }

    QString heldBy() { return "A: " + recordsOn(a->db()).join(", ") + "\nB: " + recordsOn(b->db()).join(", "); }

    // The account's active periods and grades as the cloud holds them.
    PeriodsHeld periodsHeldInCloud()
    {
        PeriodsHeld held;
        const QString account = "users/" + m_devices.uid + "/";
        for (const CloudDocumentSnapshot &doc : await(m_devices.admin->query(CloudQuery(account + "periods"))).documents) {
            if (doc.data.value("archived").toLongLong() != 0)
                continue;
            held.periods.append({doc.id.toLongLong(), localDay(doc.data.value("from")), localDay(doc.data.value("to")),
                studentsPeriodName(doc.data.value("name").toString())});
        }
        for (const CloudDocumentSnapshot &doc : await(m_devices.admin->query(CloudQuery(account + "votes"))).documents)
            held.grades.append({doc.data.value("periodId").toLongLong(), localDay(doc.data.value("date"))});
        return held;
    }

    // What the Grades page of the device shows for the current period: "<grades> grades, average <a>".
    static QString currentPeriodOn(SimDevice &d)
    {
        LocalDatabaseService &store = d.use();
        const std::optional<ScholasticPeriod> current = store.getCurrentScholasticPeriod();
        if (!current || !current->id)
            return QStringLiteral("no current period");
        const std::optional<double> average = store.calculateGeneralAverage(*current->id);
        return QStringLiteral("%1 grades, average %2")
            .arg(store.getAllVotes(*current->id).size())
            .arg(average ? QString::number(*average) : QStringLiteral("none"));
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        QVERIFY(m_devices.start());
    }

    void cleanup()
    {
        m_c.reset();
        letListenersCatchUp(50);
        m_appC.reset();
        m_devices.stop();
        m_store.reset();
    }

    void onADeviceThatHasNotSeenTheAccount_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("profile");
        // The names of the subjects the device's student chose that the account lacks.
        QTest::addColumn<QStringList>("added");
        QTest::newRow("onboarding set-up") << "set-up" << kRoot << QStringList{nameOf("latin")};
        QTest::newRow("profile wizard set-up") << "set-up" << kLuca << QStringList{nameOf("latin")};
        // The set-up chooses History, which the account deleted, and the student enters a grade,
        // a lesson and a homework in it: History is made again as the student's, holding them.
        QTest::newRow("onboarding set-up, work entered in a subject the account deleted")
            << "set-up with work" << kRoot << QStringList{nameOf("latin"), nameOf("history")};
        QTest::newRow("profile wizard set-up, work entered in a subject the account deleted")
            << "set-up with work" << kLuca << QStringList{nameOf("latin"), nameOf("history")};
        QTest::newRow("first start with nothing but the sign-in") << "first start" << kRoot << QStringList{};
        // No set-up runs on B: its student enters a grade, a lesson and a homework under PE and a
        // lesson under Music of B's starting list, which the account lacks. Both become the
        // student's and go up with what is under them.
        QTest::newRow("first start, work entered under subjects of the starting list")
            << "first start with work" << kRoot << QStringList{nameOf("pe"), nameOf("music")};
        QTest::newRow("profile file made on a restore") << "restore" << kLuca << QStringList{};
        QTest::newRow("profile file made when the device learns of it") << "learn" << kLuca << QStringList{};
        QTest::newRow("default periods") << "default periods" << kRoot << QStringList{};
        QTest::newRow("school-year rollover") << "rollover" << kRoot << QStringList{};
        QTest::newRow("period fill-in") << "fill-in" << kRoot << QStringList{};
        // A deletes the school year; the period made for its grade is the one B must leave as is.
        QTest::newRow("records stranded in a deleted period") << "stranded" << kRoot << QStringList{};
    }

    void onADeviceThatHasNotSeenTheAccount()
    {
        QFETCH(QString, path);
        QFETCH(QString, profile);
        QFETCH(QStringList, added);

        // Device B knows the profile (not the root's records) before A sets it up.
        if (profile != kRoot) {
            addLucaKnownToBoth();
            if (path == "learn") {
                // B made the profile's file, seeded, when it learnt of the profile.
                open(*b, kLuca);
                open(*b, kRoot);
            }
            setOffline(*b, true);
            open(*a, kLuca);
        } else {
            setOffline(*b, true);
        }
        buildAccountOnA();
        if (path == "rollover") {
            rollOver(a->use(), profile);
            const QSqlDatabase db = a->db();
            const qint64 first = ScholasticYearManager::semesterId(profile, QDate::currentDate().month() >= 9
                    ? QDate::currentDate().year() : QDate::currentDate().year() - 1, 0);
            std::optional<ScholasticPeriod> semester = a->use().getScholasticPeriod(first);
            QVERIFY(semester);
            semester->name = QStringLiteral("Primo-A");
            a->use().updateScholasticPeriod(*semester);
            QVERIFY(drain(*a));
        }
        if (path == "stranded") {
            // A deletes the school year; its grade moves to a period of its own.
            const qint64 year = sql::scalar(a->db(), "SELECT id FROM scholastic_periods WHERE name = 'Year'")->toLongLong();
            a->use().deleteScholasticPeriod(year);
            QVERIFY(drain(*a));
        }
        const QStringList account = recordsOn(a->db());
        const QString scope = "users/" + m_devices.uid + (profile == kRoot ? QString() : "/profiles/" + profile);
        const QMap<QString, QVariantMap> accountDocs = cloudRecords(*m_devices.admin, scope);

        // B runs the path offline, on what it holds.
        QStringList expected = account;
        QStringList entered;
        // B's sync for the profile starts once B is online, so that the period B made for its
        // grade offline meets the account's periods before anything goes up.
        if (profile != kRoot) {
            open(*b, kLuca, false);
            if (path != "learn" && path != "set-up with work")
                QVERIFY(b->startWithoutTheCloud());
        }
        LocalDatabaseService &storeB = b->use();
        if (path.startsWith("set-up")) {
            storeB.overrideSubjects(chosen({"art", "history", "latin"}));
            markSetUp(*b);
            QCOMPARE(countRows(b->db(), "sync_outbox WHERE action = 'delete'"), 0);
            if (path == "set-up with work")
                entered = enterWorkIn(storeB, subjectNamed(b->db(), nameOf("history")), nameOf("history"));
            for (const QString &line : recordsOn(b->db())) {
                for (const QString &name : added) {
                    if (line.startsWith("subject " + name + " #"))
                        expected << line;
                }
            }
            expected << entered;
            expected.sort();
        } else if (path == "first start with work") {
            // B's sync starts offline and its first upload fails; the student enters a lesson and
            // a homework under PE and a lesson under Music, and a grade under PE once online.
            QVERIFY(b->startWithoutTheCloud());
            entered = enterWorkIn(storeB, seeded("pe"), nameOf("pe"), false);
            TimetableHour lesson;
            lesson.timetableId = sql::scalar(b->db(), "SELECT id FROM timetables")->toLongLong();
            lesson.day = 2;
            lesson.hour = 3;
            lesson.subjectId = seeded("music");
            storeB.insertOrUpdateTimetableHour(lesson);
            entered << "lesson " + nameOf("music") + " d2 h3";
            for (const QString &line : recordsOn(b->db())) {
                for (const QString &name : added) {
                    if (line.startsWith("subject " + name + " #"))
                        expected << line;
                }
            }
            expected << entered;
            expected.sort();
        } else if (path == "default periods") {
            LocalDatabaseService::initializeDefaultScholasticPeriods(storeB.database());
        } else if (path == "rollover") {
            rollOver(storeB, profile);
        } else if (path == "fill-in") {
            storeB.ensureActivePeriodCoversDate(QDateTime::currentDateTime().addDays(-2));
        }
        QCOMPARE(added.size() + entered.size() + account.size(), expected.size());

        setOffline(*b, false);
        if (path == "learn") {
            // B restarts on its root profile: its copy of the profile learns the set-up.
            open(*b, kRoot);
            QVERIFY(waitUntil([&] { return b->registry().getProfile(kLuca)->setupComplete; }));
            open(*b, kRoot);
            b->activeProfileId = kLuca;
        } else if (path == "restore") {
            // B never opened the profile: it learns of it set up and makes its file at its start.
            open(*b, kRoot);
            b->activeProfileId = kLuca;
        } else {
            QVERIFY(b->startAndSettle());
        }
        if (path == "first start with work") {
            QVERIFY(waitUntil([&] { return subjectNamed(b->db(), "Analisi-A") > 0; }));
            addGrade(b->use(), seeded("pe"), 7);
        }
        const auto ticked = [&] {
            for (SimDevice *d : {a.get(), b.get()}) {
                d->nowMs += SyncEngine::kTickMs;
                d->use();
                await(d->engine().tick());
            }
        };
        const bool settled = waitUntil([&] {
            ticked();
            letListenersCatchUp(100);
            return recordsOn(a->db()) == expected && recordsOn(b->db()) == expected;
        }, 30000);
        QVERIFY2(settled, qPrintable(heldBy() + "\nexpected: " + expected.join(", ")));
        // Once more at rest: nothing left to undo it.
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QCOMPARE(recordsOn(a->db()), expected);
        QCOMPARE(recordsOn(b->db()), expected);
        // B only added: no document the account held was written again (its first upload
        // included), so no field of one went back to an older value or changed its type.
        const QStringList written = rewritten(accountDocs, cloudRecords(*m_devices.admin, scope));
        QVERIFY2(written.isEmpty(), qPrintable("written again: " + written.join(", ")));

        const QStringList restored = restoreOntoC(profile, expected);
        QVERIFY2(restored == expected, qPrintable(diff(restored, expected)));
        // The restore changed nothing of the account.
        QVERIFY2(bothHold(expected), qPrintable(heldBy()));
        QCOMPARE(rewritten(accountDocs, cloudRecords(*m_devices.admin, scope)), QStringList());
    }

    void onTwoDevicesAtOnce_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("profile");
        QTest::newRow("onboarding set-up") << "set-up" << kRoot;
        QTest::newRow("profile wizard set-up") << "set-up" << kLuca;
        QTest::newRow("profile file made on a restore") << "restore" << kLuca;
        QTest::newRow("default periods") << "default periods" << kRoot;
        QTest::newRow("school-year rollover") << "rollover" << kRoot;
        QTest::newRow("period fill-in") << "fill-in" << kRoot;
        QTest::newRow("period made for moved records") << "moved records" << kRoot;
        // B's first start pulls the account; A edits a subject and a grade while B's first
        // upload is on its way (B's calls are slow).
        QTest::newRow("first start while the other device edits") << "first start" << kRoot;
        // B, new, enters a subject and a homework before its first upload; A's student changes
        // them as soon as A holds them, before B's next tick.
        QTest::newRow("first upload of records entered before it, changed on the other device") << "first upload" << kRoot;
        // Offline at once: A deletes its Art while B, new, sets up choosing Art and History
        // (deleted before) and enters work in History.
        QTest::newRow("set-up choosing deleted subjects while the other device deletes") << "set-up with work" << kRoot;
    }

    // Both devices run the path offline on what they hold, then both go online.
    void onTwoDevicesAtOnce()
    {
        QFETCH(QString, path);
        QFETCH(QString, profile);

        if (profile != kRoot)
            addLucaKnownToBoth();
        if (path == "moved records") {
            // Both hold the school year; B offline deletes it while A offline grades in it.
            QVERIFY(m_devices.startBoth());
            a->use().overrideSubjects(chosen(QStringList{"math"}));
            addYear(a->use());
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            for (SimDevice *d : {a.get(), b.get()})
                setOffline(*d, true);
            addGrade(a->use(), subjectNamed(a->db(), nameOf("math")), 6);
            const qint64 year = sql::scalar(b->db(), "SELECT id FROM scholastic_periods WHERE name = 'Year'")->toLongLong();
            b->use().deleteScholasticPeriod(year);
            for (SimDevice *d : {a.get(), b.get()})
                setOffline(*d, false);
        } else if (path == "first start") {
            setOffline(*b, true);
            buildAccountOnA();
            CloudFaults slow;
            slow.delay = std::chrono::milliseconds(1500);
            b->localApp().setFaults(slow);
            await(b->engine().start());
            // B has taken the account's records: its first upload comes next.
            QVERIFY(waitUntil([&] { return b->engine().progress().phase() == SyncProgress::kPhaseRunning; }, 30000));
            QVERIFY(subjectNamed(b->db(), "Analisi-A") > 0 && countRows(b->db(), "votes") == 1);
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(a->db(), "Analisi-A"), {{"subject", "Renamed-meanwhile"}});
            std::optional<Vote> grade = storeA.getVote(sql::scalar(a->db(), "SELECT id FROM votes")->toLongLong());
            QVERIFY(grade);
            grade->notes = QStringLiteral("changed-by-A");
            storeA.updateVote(*grade);
            QVERIFY(drain(*a));
            QVERIFY(b->waitUntilSettled(30000));
            setOffline(*b, false);
        } else if (path == "first upload") {
            // B's first start is offline: its first upload fails, and its student enters a subject
            // and a homework. Its next start, online, makes its first upload.
            setOffline(*b, true);
            buildAccountOnA();
            await(b->engine().start());
            b->nowMs += SyncEngine::kFirstRecordsWaitMs;
            QVERIFY(waitUntil([&] { return !b->engine().startWorkPending(); }, 30000));
            LocalDatabaseService &storeB = b->use();
            const QString subject = QString::number(storeB.insertSubject({{"subject", "Robotics"}, {"color", qint64(0xFF00897B)}, {"weight", 1}}));
            EventDiary homework;
            homework.category = QStringLiteral("homework");
            homework.title = QStringLiteral("Report");
            homework.date = QDateTime::currentDateTime().addDays(4);
            const QString event = QString::number(storeB.insertEvent(homework));
            setOffline(*b, false);
            open(*b, kRoot);
            // A's student changes both as soon as A holds them; B ticks only while the cloud lacks
            // them, so whatever B still has to send goes after A's changes.
            const QString scope = "users/" + m_devices.uid + "/";
            QVERIFY(waitUntil([&] {
                if (!await(m_devices.admin->get(scope + "subjects/" + subject)).exists
                    || !await(m_devices.admin->get(scope + "events/" + event)).exists) {
                    b->nowMs += SyncEngine::kTickMs;
                    b->use();
                    await(b->engine().tick());
                }
                letListenersCatchUp(50);
                return countRows(a->db(), "subjects WHERE remoteId = '" + subject + "'") == 1
                    && countRows(a->db(), "diary WHERE remoteId = '" + event + "'") == 1;
            }, 30000));
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subject.toLongLong(), {{"subject", "Robotics-A"}});
            const std::optional<EventDiary> held = storeA.getEvent(
                sql::scalar(a->db(), "SELECT id FROM diary WHERE remoteId = ?", {event})->toString());
            QVERIFY(held);
            storeA.updateEvent(held->copyWith({.notes = QStringLiteral("changed-by-A")}));
            QVERIFY(drain(*a));
        } else if (path == "set-up with work") {
            setOffline(*b, true);
            buildAccountOnA();
            setOffline(*a, true);
            a->use().deleteSubject(subjectNamed(a->db(), "Analisi-A"));
            b->use().overrideSubjects(chosen({"art", "history", "latin"}));
            markSetUp(*b);
            enterWorkIn(b->use(), subjectNamed(b->db(), nameOf("history")), nameOf("history"));
            for (SimDevice *d : {a.get(), b.get()})
                setOffline(*d, false);
        } else if (path == "restore") {
            // A sets the profile up; B learns of it and makes its file while C restores.
            setOffline(*b, true);
            open(*a, kLuca);
            buildAccountOnA();
            open(*a, kRoot);
            setOffline(*b, false);
        } else {
            for (SimDevice *d : {a.get(), b.get()}) {
                setOffline(*d, true);
                if (profile != kRoot)
                    open(*d, profile, false);
                LocalDatabaseService &store = d->use();
                if (path == "set-up") {
                    store.overrideSubjects(chosen({"math", "latin"}));
                    markSetUp(*d);
                } else if (path == "default periods") {
                    LocalDatabaseService::initializeDefaultScholasticPeriods(store.database());
                } else if (path == "rollover") {
                    rollOver(store, profile);
                } else if (path == "fill-in") {
                    store.ensureActivePeriodCoversDate(QDateTime::currentDateTime().addDays(-2));
                }
            }
            for (SimDevice *d : {a.get(), b.get()})
                setOffline(*d, false);
        }
        for (SimDevice *d : {a.get(), b.get()}) {
            if (profile == kRoot || path == "restore")
                open(*d, kRoot);
            if (profile != kRoot)
                open(*d, profile);
        }

        QStringList held;
        const bool settled = m_devices.settle([&] {
            held = recordsOn(a->db());
            return held == recordsOn(b->db()) && twins(held).isEmpty();
        });
        QVERIFY2(settled, qPrintable(heldBy() + "\ntwins: " + twins(held).join(", ")));
        QVERIFY(!held.isEmpty());
        if (path == "moved records") {
            // One period was made, and the grade is in it.
            const QStringList periods = held.filter(QRegularExpression("^period "));
            QCOMPARE(periods.size(), 1);
            QVERIFY2(!periods.first().contains("Year"), qPrintable(periods.first()));
            const QString name = periods.first().section(' ', 1, -2);
            QCOMPARE(held.filter(QRegularExpression("^grade ")), QStringList{"grade " + nameOf("math") + " in " + name + " 6"});
        }
        if (path == "first start") {
            // A's edits stand: B's first start wrote back none of what it had pulled.
            QVERIFY2(held.contains("subject Renamed-meanwhile #ff123456 x3"), qPrintable(held.join(", ")));
            QVERIFY2(held.contains("grade Renamed-meanwhile in Year 8 notes:changed-by-A"), qPrintable(held.join(", ")));
        }
        if (path == "first upload") {
            // A's changes stand: what B entered went up once, not again over them.
            QVERIFY2(held.contains("subject Robotics-A #ff00897b x1"), qPrintable(held.join(", ")));
            QVERIFY2(held.contains("event  Report notes:changed-by-A"), qPrintable(held.join(", ")));
        }
        if (path == "set-up with work") {
            // Art went with A's delete; History is B's again, with all B entered in it.
            const QString history = nameOf("history");
            QCOMPARE(held.filter(QRegularExpression("^(subject|grade|lesson|event) ")),
                QStringList({"event " + history + " Essay", "grade " + history + " in Year 7", "lesson " + history + " d1 h2",
                    held.filter("subject " + history + " #").value(0), held.filter("subject " + nameOf("italian") + " #").value(0),
                    held.filter("subject " + nameOf("latin") + " #").value(0), held.filter("subject " + nameOf("math") + " #").value(0)}));
        }

        const QStringList restored = restoreOntoC(profile, held);
        QVERIFY2(restored == held, qPrintable(diff(restored, held)));
    }

    void rulePeriodsMeetingOthers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("regionA");
        QTest::addColumn<QString>("regionB");
        // What the Grades page shows for the current period once the devices met.
        QTest::addColumn<QString>("current");
        // Two new devices of different regions make their default periods offline, each with a
        // grade of today, and go online together on an account without periods.
        QTest::newRow("default periods of it_IT and ru_RU at once")
            << "regions" << "it_IT" << "ru_RU" << "2 grades, average 7";
        QTest::newRow("default periods of en_US and ru_RU at once")
            << "regions" << "en_US" << "ru_RU" << "2 grades, average 7";
        // The same, the two students confirming on the Grades page's period sheet the periods
        // their region proposes: each confirms its region's default set.
        QTest::newRow("default periods of it_IT and ru_RU confirmed on the period sheet at once")
            << "sheet" << "it_IT" << "ru_RU" << "2 grades, average 7";
        // The account holds a past period; A adds one covering today with a 9 while B, offline,
        // saves a 5 of five days ago outside every period it knows, which makes a fill-in.
        QTest::newRow("fill-in made offline beside a period made meanwhile")
            << "fill-in" << "en_US" << "en_US" << "2 grades, average 7";
        // Both students make periods that overlap, each with a grade of today: they stay as made,
        // and the current one (the later start) shows its own grade.
        QTest::newRow("the student's own overlapping periods")
            << "students" << "en_US" << "en_US" << "1 grades, average 6";
        // A takes the new school year (its semesters, one of them holding today or beside it) and
        // grades an 8 today, while B, offline, adds a period of its own over today with a 6: the
        // semester yields to the student's period, which holds both grades.
        QTest::newRow("rollover's semesters beside a period made offline meanwhile")
            << "rollover" << "en_US" << "en_US" << "2 grades, average 7";
    }

    // Where periods a rule made meet other active periods, every device, the account and a restore
    // hold one set: no period a rule made overlaps another, every grade is in a period holding its
    // day, and the current period shows every grade it holds.
    void rulePeriodsMeetingOthers()
    {
        QFETCH(QString, path);
        QFETCH(QString, regionA);
        QFETCH(QString, regionB);
        QFETCH(QString, current);

        QVERIFY(m_devices.startBoth());
        a->use().overrideSubjects(chosen(QStringList{"math"}));
        if (path == "fill-in")
            a->use().insertScholasticPeriod(studentsPeriod("Term-past", -120, -30));
        QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
        const qint64 math = subjectNamed(a->db(), nameOf("math"));
        QCOMPARE(subjectNamed(b->db(), nameOf("math")), math);

        if (path == "fill-in") {
            setOffline(*b, true);
            a->use().insertScholasticPeriod(studentsPeriod("Term-now", -20, 100));
            addGradeOn(a->use(), math, 9, 0);
            QVERIFY(drain(*a));
            addGradeOn(b->use(), math, 5, -5);
            const QStringList madeOnB = periodsHeldOn(b->db()).days();
            QVERIFY2(madeOnB.size() == 2, qPrintable(madeOnB.join(", ")));
        } else if (path == "rollover") {
            setOffline(*b, true);
            rollOver(a->use(), kRoot);
            addGradeOn(a->use(), math, 8, 0);
            QVERIFY(drain(*a));
            b->use().insertScholasticPeriod(studentsPeriod("Term-B", -10, 80));
            addGradeOn(b->use(), math, 6, 0);
        } else {
            for (SimDevice *d : {a.get(), b.get()})
                setOffline(*d, true);
            const QList<QPair<SimDevice *, QString>> regions{{a.get(), regionA}, {b.get(), regionB}};
            for (const auto &[d, region] : regions) {
                m_store->device()->setLocaleName(region);
                LocalDatabaseService &store = d->use();
                if (path == "regions")
                    LocalDatabaseService::initializeDefaultScholasticPeriods(store.database());
                else if (path == "sheet")
                    QVERIFY(confirmProposedPeriods());
                else
                    store.insertScholasticPeriod(d == a.get() ? studentsPeriod("Term-A", -20, 100) : studentsPeriod("Term-B", -10, 80));
                addGradeOn(store, math, d == a.get() ? 8 : 6, 0);
            }
        }
        for (SimDevice *d : {a.get(), b.get()})
            setOffline(*d, false);

        QStringList held;
        const bool settled = m_devices.settle([&] {
            held = recordsOn(a->db());
            return held == recordsOn(b->db()) && periodsHeldOn(a->db()).faults().isEmpty()
                && periodsHeldOn(b->db()).faults().isEmpty();
        });
        QVERIFY2(settled, qPrintable(heldBy() + "\nA: " + periodsHeldOn(a->db()).faults().join(", ") + "\nB: "
            + periodsHeldOn(b->db()).faults().join(", ")));
        // Once more at rest: nothing left to undo it.
        int rounds = 0;
        QVERIFY(m_devices.settle([&] { return ++rounds == 3; }));
        QCOMPARE(recordsOn(a->db()), held);
        QCOMPARE(recordsOn(b->db()), held);

        const PeriodsHeld onA = periodsHeldOn(a->db());
        const PeriodsHeld inCloud = periodsHeldInCloud();
        QCOMPARE(onA.grades.size(), 2);
        QCOMPARE(inCloud.days(), onA.days());
        QVERIFY2(inCloud.faults().isEmpty(), qPrintable(inCloud.faults().join(", ")));
        QCOMPARE(inCloud.grades.size(), onA.grades.size());
        QCOMPARE(currentPeriodOn(*a), current);
        QCOMPARE(currentPeriodOn(*b), current);

        const QStringList restored = restoreOntoC(kRoot, held);
        QVERIFY2(restored == held, qPrintable(diff(restored, held)));
        QCOMPARE(periodsHeldOn(m_c->db()).days(), onA.days());
        QVERIFY2(periodsHeldOn(m_c->db()).faults().isEmpty(), qPrintable(periodsHeldOn(m_c->db()).faults().join(", ")));
        QCOMPARE(currentPeriodOn(*m_c), current);
    }
};

QTEST_GUILESS_MAIN(TestWritesWithoutATapTwoDevices)
#include "tst_writes_without_a_tap_two_devices.moc"
