// Two devices of one account, driven as a student drives them, where what one device does offline
// meets what the other did meanwhile; a third device then restores the account. After both are
// online and at rest, in either order:
//  - both devices and the restore hold the same records, and every record a student entered is
//    there with the values its student last gave it, unless a student deleted it or its parent;
//  - no active period a rule made shares a day with another active period, and every grade is in
//    an active period that holds its day.
#include "catalog_subjects.h"
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "app_localizations.h"
#include "classes/subject.h"
#include "pages/grades/scholastic_config_gate_page.h"
#include "services/sync/scholastic_year_manager.h"
#include "services/sync/sync_engine.h"
#include "services/sync/yielded_records.h"

#include <QRegularExpression>
#include <QTest>

#include <chrono>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

QDate localDay(const QVariant &ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).date();
}

QString dayText(int fromToday)
{
    return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate);
}

// What a student sees of the profile's records, one sorted line per record: subjects by name,
// periods by name and days, grades by subject, day, value and notes, homework by title and notes.
QStringList recordsOn(const QSqlDatabase &db)
{
    QStringList lines;
    for (const QVariantMap &row : sql::select(db, "SELECT subject FROM subjects WHERE deletedAt IS NULL"))
        lines << "subject " + row.value("subject").toString();
    for (const QVariantMap &row : sql::select(db,
             "SELECT name, \"from\", \"to\", IFNULL(archived, 0) AS archived FROM scholastic_periods WHERE deletedAt IS NULL"))
        lines << "period " + row.value("name").toString() + " " + localDay(row.value("from")).toString(Qt::ISODate) + ".."
                + localDay(row.value("to")).toString(Qt::ISODate) + (row.value("archived").toLongLong() ? " archived" : "");
    for (const QVariantMap &row : sql::select(db,
             "SELECT s.subject, v.date, v.vote, v.notes FROM votes v LEFT JOIN subjects s ON s.id = v.subjectId "
             "WHERE v.deletedAt IS NULL"))
        lines << "grade " + row.value("subject").toString() + " " + localDay(row.value("date")).toString(Qt::ISODate) + " "
                + row.value("vote").toString() + " " + row.value("notes").toString();
    for (const QVariantMap &row : sql::select(db, "SELECT title, notes FROM diary WHERE deletedAt IS NULL"))
        lines << "event " + row.value("title").toString() + " " + row.value("notes").toString();
    lines.sort();
    return lines;
}

// A rule's period (any period whose name does not start with "Term-") that shares a day with
// another active period, and a grade that is not in an active period holding its day.
QStringList periodFaults(const QSqlDatabase &db)
{
    struct Span {
        qint64 id;
        QDate first;
        QDate last;
        bool students;
    };
    QList<Span> spans;
    for (const QVariantMap &row : sql::select(db,
             "SELECT id, name, \"from\", \"to\" FROM scholastic_periods WHERE IFNULL(archived, 0) = 0 AND deletedAt IS NULL"))
        spans.append({row.value("id").toLongLong(), localDay(row.value("from")), localDay(row.value("to")),
            row.value("name").toString().startsWith("Term-")});
    QStringList out;
    for (qsizetype i = 0; i < spans.size(); ++i) {
        for (qsizetype j = i + 1; j < spans.size(); ++j) {
            const Span &a = spans.at(i);
            const Span &b = spans.at(j);
            if ((!a.students || !b.students) && a.first <= b.last && b.first <= a.last)
                out << QStringLiteral("overlap %1..%2 / %3..%4")
                           .arg(a.first.toString(Qt::ISODate), a.last.toString(Qt::ISODate), b.first.toString(Qt::ISODate),
                               b.last.toString(Qt::ISODate));
        }
    }
    // A grade in an archived period that holds its day stays there: a closed year keeps its
    // grades, even where a later active period covers the same days.
    QList<Span> archived;
    for (const QVariantMap &row : sql::select(db,
             "SELECT id, \"from\", \"to\" FROM scholastic_periods WHERE IFNULL(archived, 0) <> 0 AND deletedAt IS NULL"))
        archived.append({row.value("id").toLongLong(), localDay(row.value("from")), localDay(row.value("to")), false});
    for (const QVariantMap &row : sql::select(db, "SELECT periodId, date, notes FROM votes WHERE deletedAt IS NULL")) {
        const QDate date = localDay(row.value("date"));
        const qint64 periodId = row.value("periodId").toLongLong();
        const auto holdsIt = [&](const Span &p) { return p.id == periodId && p.first <= date && date <= p.last; };
        const bool anyHolds = std::any_of(spans.cbegin(), spans.cend(), [&](const Span &p) { return p.first <= date && date <= p.last; });
        const bool inItsPeriod = std::any_of(spans.cbegin(), spans.cend(), holdsIt)
            || std::any_of(archived.cbegin(), archived.cend(), holdsIt);
        if (anyHolds && !inItsPeriod)
            out << "grade " + row.value("notes").toString() + " of " + date.toString(Qt::ISODate) + " in " + QString::number(periodId);
    }
    return out;
}

// Where the grade with these notes is: "active" or "archived", "holding its day" or not; "none"
// when its period is not stored.
QString periodOfGrade(const QSqlDatabase &db, const QString &notes)
{
    const QList<QVariantMap> rows = sql::select(db,
        "SELECT v.date, p.\"from\", p.\"to\", IFNULL(p.archived, 0) AS archived FROM votes v "
        "JOIN scholastic_periods p ON p.id = v.periodId WHERE v.notes = ?",
        {notes});
    if (rows.isEmpty())
        return QStringLiteral("none");
    const QVariantMap &row = rows.first();
    const QDate day = localDay(row.value("date"));
    const bool holds = localDay(row.value("from")) <= day && day <= localDay(row.value("to"));
    return QString::fromLatin1(row.value("archived").toLongLong() ? "archived" : "active")
        + (holds ? " holding its day" : " not holding its day");
}

// The subject the homework "Poem" names, as the device holds it; "none" where it names no subject
// the device holds.
QString subjectOfPoem(const QSqlDatabase &db)
{
    return sql::scalar(db, "SELECT s.subject FROM diary d JOIN subjects s ON CAST(s.id AS TEXT) = d.subjectId "
                           "WHERE d.title = 'Poem' AND s.deletedAt IS NULL")
        .value_or(QVariant(QStringLiteral("none")))
        .toString();
}

// The lessons a student sees, one sorted line per lesson: subject, slot and classroom.
QStringList lessonsOn(const QSqlDatabase &db)
{
    QStringList lines;
    for (const QVariantMap &row : sql::select(db,
             "SELECT s.subject, h.day, h.hour, h.classroom FROM timetable_hours h LEFT JOIN subjects s "
             "ON s.id = h.subjectId AND s.deletedAt IS NULL"))
        lines << QStringLiteral("lesson %1 %2/%3 %4")
                     .arg(row.value("subject").toString(), row.value("day").toString(), row.value("hour").toString(),
                         row.value("classroom").toString());
    lines.sort();
    return lines;
}

// A homework due at `due`, under the subject of row id `subjectId` where one is given.
EventDiary homeworkDue(const QString &title, const QString &notes, const QDateTime &due, qint64 subjectId = 0)
{
    EventDiary e;
    e.category = QStringLiteral("homework");
    e.title = title;
    e.notes = notes;
    if (subjectId > 0)
        e.subjectId = QString::number(subjectId);
    e.date = due;
    return e;
}

// Three in the afternoon, `fromToday` days from today.
QDateTime afternoonOf(int fromToday)
{
    return QDateTime(QDate::currentDate().addDays(fromToday), QTime(15, 0));
}

qint64 addGrade(LocalDatabaseService &store, qint64 subjectId, double value, int day, const QString &notes)
{
    Vote v;
    v.subjectId = subjectId;
    v.category = QStringLiteral("scritto");
    v.vote = value;
    v.notes = notes;
    v.date = QDateTime(QDate::currentDate().addDays(day), QTime(10, 0));
    return store.insertVote(v);
}

// Days from today to the first day of this school year (the 1st of September), which a rollover
// starts the new semesters on.
int schoolYearStart()
{
    const QDate today = QDate::currentDate();
    return int(today.daysTo(QDate(today.month() >= 9 ? today.year() : today.year() - 1, 9, 1)));
}

qint64 gradeWithNotes(const QSqlDatabase &db, const QString &notes)
{
    return sql::scalar(db, "SELECT id FROM votes WHERE notes = ?", {notes}).value_or(QVariant(-1)).toLongLong();
}

// The student changes the grade with these notes as `change` says and saves it; false where the
// device holds no such grade.
bool changeGrade(LocalDatabaseService &store, const QString &notes, const std::function<void(Vote &)> &change)
{
    std::optional<Vote> grade = store.getVote(gradeWithNotes(store.database(), notes));
    if (!grade)
        return false;
    change(*grade);
    store.updateVote(*grade);
    return true;
}

ScholasticPeriod studentsPeriod(const QString &name, int fromDay, int toDay)
{
    ScholasticPeriod p;
    p.name = name;
    p.from = QDateTime(QDate::currentDate().addDays(fromDay), QTime(0, 0));
    p.to = QDateTime(QDate::currentDate().addDays(toDay), QTime(0, 0));
    return p;
}

qint64 periodNamed(const QSqlDatabase &db, const QString &name)
{
    return sql::scalar(db, "SELECT id FROM scholastic_periods WHERE name = ?", {name}).value_or(QVariant(-1)).toLongLong();
}

// The student confirms the periods the Grades page's period sheet proposes, as proposed.
bool confirmProposedPeriods()
{
    ScholasticConfigGateState sheet;
    sheet.content()->applyLocaleDefaults();
    return await(sheet.save());
}

void rollOver(const QString &profileId)
{
    ScholasticYearManager &manager = ScholasticYearManager::instance();
    await(manager.archiveCurrentYear());
    const AppLocalizations &catalog = AppLocalizations::forLanguage(QStringLiteral("en"));
    await(manager.createNewYearPeriods(QDate::currentDate().year(), catalog, profileId));
}

} // namespace

class TestSyncRuleBreaks : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    std::unique_ptr<CloudApp> m_appC;
    std::unique_ptr<SimDevice> m_c;
    std::unique_ptr<CloudApp> m_appD;
    std::unique_ptr<SimDevice> m_d;
    // How far the cloud's clock was moved on (see timePasses).
    qint64 m_timePassedMs = 0;

    // `ms` pass at once on the cloud's clock and on both devices' clocks, the time since their
    // start included (each keeps its skew; a SkewedClock must be installed).
    void timePasses(qint64 ms)
    {
        m_timePassedMs += ms;
        for (SimDevice *d : {a.get(), b.get()}) {
            d->clockSkewMs += ms;
            d->timePassedMs += ms;
        }
    }

    static StudentProfile luca()
    {
        StudentProfile profile;
        profile.id = kLuca;
        profile.remoteId = profile.id;
        profile.name = QStringLiteral("Luca");
        profile.createdAt = profile.updatedAt = 1700000000001;
        return profile;
    }

    static void open(SimDevice &d, const QString &profileId)
    {
        d.engine().stop();
        d.activeProfileId = profileId;
        QVERIFY(d.startAndSettle());
    }

    static void markSetUp(SimDevice &d)
    {
        const std::optional<StudentProfile> profile = d.registry().getProfile(d.activeProfileId);
        if (profile && !profile->setupComplete)
            d.saveProfile(profile->copyWith({.setupComplete = true, .updatedAt = profile->updatedAt + 1}));
    }

    static bool drain(SimDevice &d)
    {
        return tickUntil(d, [&] { return d.outboxSize() == 0 && d.registry().pendingProfileChanges().isEmpty(); }, 30000);
    }

    // Faults for A: at A's `nth` cloud call on a path ending with `pathEnd`, B comes online and
    // sends what it holds, so that B's change lands between A's look at the document and A's
    // write. `calls` counts A's calls on the path.
    CloudFaults bLandsAtCall(const QString &pathEnd, int nth, int &calls)
    {
        CloudFaults faults;
        faults.beforeCall = [this, pathEnd, nth, &calls](const QStringList &paths) {
            if (std::none_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.endsWith(pathEnd); }) || ++calls != nth)
                return;
            setOffline(*b, false);
            QVERIFY(drain(*b));
            a->use();
        };
        return faults;
    }

    // Calls on a path holding `path` fail as they fail when the connection drops: every one, or
    // the first `times`.
    static CloudFaults cutOff(const QString &path, int times = 0)
    {
        CloudFaults cut;
        cut.failCode = QStringLiteral("unavailable");
        cut.failMessage = QStringLiteral("cut off");
        cut.failCount = times;
        cut.pathContains = path;
        return cut;
    }

    // The device starts with its calls on `path` cut off and ticks until its subjects have gone up
    // (and `alsoDone` holds); false when that never came.
    static bool startWithCallsCut(SimDevice &d, const QString &path, const std::function<bool()> &alsoDone = [] { return true; })
    {
        d.localApp().setFaults(cutOff(path));
        return d.startAndSettle()
            && tickUntil(d, [&] { return countRows(d.db(), "sync_outbox WHERE entityType = 'subjects'") == 0 && alsoDone(); });
    }

    // The device's app is closed `ms` into a start, before the start is done.
    static void closeWhileStarting(SimDevice &d, int ms = 30)
    {
        await(d.engine().start());
        letListenersCatchUp(ms);
        d.dropEngine();
    }

    LocalDatabaseService &useIn(SimDevice &d, const QString &region)
    {
        m_store->device()->setLocaleName(region);
        return d.use();
    }

    // The account on device A: Math and Italian, the student's period Term-1 around today, a grade
    // "a1" in Math and a homework "Essay"; device B has taken it (unless `bFresh`: then B has
    // nothing but the sign-in and has not started).
    // `lastYear`: Term-1 is last school year and a1 of its last days.
    void buildAccount(bool withPeriod, bool withGrade, bool bFresh, bool lastYear = false)
    {
        LocalDatabaseService &store = useIn(*a, "en_US");
        store.overrideSubjects(chosen({"math", "italian"}));
        if (withPeriod)
            store.insertScholasticPeriod(lastYear ? studentsPeriod("Term-1", schoolYearStart() - 300, schoolYearStart() - 1) : studentsPeriod("Term-1", -60, 200));
        if (withGrade)
            addGrade(store, subjectNamed(store.database(), nameOf("math")), 7, lastYear ? schoolYearStart() - 10 : -2, "a1");
        store.insertEvent(homeworkDue("Essay", {}, QDateTime::currentDateTime().addDays(3)));
        markSetUp(*a);
        QVERIFY(a->startAndSettle());
        QVERIFY(drain(*a));
        if (bFresh)
            return;
        useIn(*b, "en_US");
        QVERIFY(b->startAndSettle());
        const QStringList onA = recordsOn(a->db());
        QVERIFY2(m_devices.settle([&] { return recordsOn(b->db()) == onA; }), qPrintable(recordsOn(b->db()).join(", ")));
    }

    // The device's student runs the onboarding's set-up there, in the US: Math and History.
    LocalDatabaseService &runSetUp(SimDevice &d)
    {
        LocalDatabaseService &store = useIn(d, "en_US");
        store.overrideSubjects(chosen({"math", "history"}));
        markSetUp(d);
        return store;
    }

    // Both devices tick until neither has work left from its start and both hold the same records;
    // false when that never came.
    bool atRest()
    {
        return m_devices.settle([&] {
            return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
        });
    }

    // Both devices online again, `first` ahead of the other; true once both are at rest holding
    // the same records.
    bool reconnect(SimDevice &first, SimDevice &second)
    {
        setOffline(first, false);
        first.use();
        if (!first.engine().isRunning())
            await(first.engine().start());
        if (!drain(first))
            return false;
        setOffline(second, false);
        second.use();
        if (!second.engine().isRunning())
            await(second.engine().start());
        return atRest();
    }

    // Both apps are closed and opened again (a start reads what a running engine leaves to it);
    // true once both are at rest holding the same records.
    bool reopen()
    {
        for (SimDevice *d : {a.get(), b.get()}) {
            d->dropEngine();
            d->use();
            if (!d->startAndSettle())
                return false;
        }
        return atRest();
    }

    // The third device ticks on its own clock until it has sent everything and A and B hold what
    // it holds.
    bool settleWithThird(SimDevice &c)
    {
        return m_devices.settle([&] {
            c.nowMs += SyncEngine::kTickMs;
            c.use();
            await(c.engine().tick());
            const QStringList onC = recordsOn(c.db());
            return c.outboxSize() == 0 && !a->engine().startWorkPending() && !b->engine().startWorkPending()
                && recordsOn(a->db()) == onC && recordsOn(b->db()) == onC;
        });
    }

    // A third device signs in and takes the profile; what it holds once it equals `expected`.
    QStringList restoreOntoC(const QString &profileId, const QStringList &expected)
    {
        return restoreOnto(m_appC, m_c, QStringLiteral("c"), profileId, expected);
    }

    // A new device `name` signs in and takes the profile; what it holds once it equals `expected`.
    QStringList restoreOnto(std::unique_ptr<CloudApp> &app, std::unique_ptr<SimDevice> &device, const QString &name,
        const QString &profileId, const QStringList &expected)
    {
        app = m_devices.cloud->createApp("device-" + name);
        if (await(app->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword)).uid != m_devices.uid)
            return {"not signed in"};
        device = std::make_unique<SimDevice>(*app, name + "_");
        SimDevice &c = *device;
        if (!c.startAndSettle())
            return {"no start"};
        if (profileId != kRoot) {
            if (!waitUntil([&] { return c.registry().getProfile(profileId).has_value(); }))
                return {"profile not learnt"};
            c.engine().stop();
            c.activeProfileId = profileId;
            if (!c.startAndSettle())
                return {"no start in the profile"};
        }
        QStringList held;
        tickUntil(c, [&] {
            held = recordsOn(c.db());
            return c.outboxSize() == 0 && held == expected;
        }, 30000, 100);
        return held;
    }

    // The lines of `wanted` that `held` lacks (a line ending in "*" is the start of one).
    static QStringList missing(const QStringList &held, const QStringList &wanted)
    {
        QStringList out;
        for (const QString &line : wanted) {
            const bool found = line.endsWith('*')
                ? std::any_of(held.cbegin(), held.cend(), [&](const QString &h) { return h.startsWith(line.chopped(1)); })
                : held.contains(line);
            if (!found)
                out << line;
        }
        return out;
    }

    // The lines of `held` that match a line of `unwanted` (a line ending in "*" is the start of one).
    static QStringList present(const QStringList &held, const QStringList &unwanted)
    {
        QStringList out;
        for (const QString &line : held) {
            const bool match = std::any_of(unwanted.cbegin(), unwanted.cend(),
                [&](const QString &u) { return u.endsWith('*') ? line.startsWith(u.chopped(1)) : line == u; });
            if (match)
                out << line;
        }
        return out;
    }

    // The rows of `shape` with A online first and with B online first (the column `bFirst`).
    static void rowsInBothOrders(const char *shape)
    {
        QTest::newRow(qPrintable(QString::fromLatin1(shape) + ", A online first")) << QString::fromLatin1(shape) << false;
        QTest::newRow(qPrintable(QString::fromLatin1(shape) + ", B online first")) << QString::fromLatin1(shape) << true;
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        m_timePassedMs = 0;
        LocalCloudOptions options = fastCloud();
        options.clock = [this] {
            return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count()
                + m_timePassedMs * 1000;
        };
        QVERIFY(m_devices.start(kTwoDeviceEmail, kTwoDevicePassword, options));
    }

    void cleanup()
    {
        m_d.reset();
        m_c.reset();
        letListenersCatchUp(50);
        m_appD.reset();
        m_appC.reset();
        m_devices.stop();
        m_store.reset();
    }

    void offlineWorkMeetsTheOtherDevicesChanges_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        for (const char *shape : {"period renamed here, deleted there", "grade edited here, its period deleted there",
                 "grades here, rollover there", "last year's grade here, rollover there",
                 "a grade of the new year's first days here in a period reaching into them, rollover there",
                 "default periods of two regions",
                 "default periods renamed here, another region's there", "a period of the student here, default periods there", "grades before every period on both",
                 "nothing but the sign-in here, edits there", "nothing but the sign-in here, a set-up with default periods",
                 "nothing but the sign-in here, a grade before every period; an earlier term and the rollover there",
                 "set-up here, rename and delete there", "period shortened here, its grade edited there",
                 "grade's day moved here, its notes edited there", "rollover on both, a semester renamed here", "last year's grade changed here after the rollover there came",
                 "last year's grade changed here while the app there was closed",
                 "default periods confirmed on the sheet here, the same confirmed and renamed there",
                 "default periods confirmed on the sheet here, the same confirmed and one deleted there",
                 "subject renamed here, deleted there",
                 "a grade, a lesson and a homework moved here to Italian, Italian deleted there"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(shape) + ", A online first")) << QString::fromLatin1(shape) << false;
            // Both devices stay online in these.
            if (!QByteArray(shape).startsWith("last year's grade changed here"))
                QTest::newRow(qPrintable(QString::fromLatin1(shape) + ", B online first")) << QString::fromLatin1(shape) << true;
        }
    }

    // A's student works offline on the account; B's student works offline on its copy; both go
    // online in either order.
    void offlineWorkMeetsTheOtherDevicesChanges()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const bool regions = shape.startsWith("default periods") || shape.endsWith("default periods there");
        const bool fresh = shape.startsWith("nothing but");
        const bool rollover = shape.contains("rollover") || shape.contains("last year");
        buildAccount(!regions, !regions, fresh, rollover);
        if (QTest::currentTestFailed())
            return;
        setOffline(*a, true);
        setOffline(*b, true);
        const QString math = nameOf("math");
        // The lines a student entered that must be held everywhere at the end.
        QStringList wanted;
        // The lines a student deleted, held nowhere at the end.
        QStringList gone;
        // Why the row is known to lose some of them.
        QString knownFault;

        if (shape == "period renamed here, deleted there") {
            a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
            LocalDatabaseService &store = b->use();
            std::optional<ScholasticPeriod> term = store.getScholasticPeriod(periodNamed(store.database(), "Term-1"));
            QVERIFY(term);
            term->name = QStringLiteral("Term-R");
            store.updateScholasticPeriod(*term);
            addGrade(store, subjectNamed(store.database(), math), 8, -5, "b1");
            wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(-5) + " 8 b1";
        } else if (shape == "grade edited here, its period deleted there") {
            a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
            LocalDatabaseService &store = b->use();
            QVERIFY(changeGrade(store, "a1", [](Vote &grade) { grade.notes = QStringLiteral("b-edit"); }));
            wanted << "grade " + math + " " + dayText(-2) + " 7 b-edit";
        } else if (shape == "grades here, rollover there") {
            // A's student takes the new school year; B's corrects a grade of last year and enters
            // one of this week.
            a->use();
            rollOver(kRoot);
            LocalDatabaseService &store = b->use();
            addGrade(store, subjectNamed(store.database(), math), 8, -5, "b1");
            QVERIFY(changeGrade(store, "a1", [](Vote &grade) { grade.vote = 9; }));
            wanted << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 9 a1" << "grade " + math + " " + dayText(-5) + " 8 b1";
        } else if (shape == "last year's grade here, rollover there") {
            // A's student takes the new school year; B's enters a grade of last year's last days.
            a->use();
            rollOver(kRoot);
            LocalDatabaseService &store = b->use();
            addGrade(store, subjectNamed(store.database(), math), 8, schoolYearStart() - 5, "b1");
            wanted << "grade " + math + " " + dayText(schoolYearStart() - 5) + " 8 b1";
        } else if (shape.startsWith("a grade of the new year's first days here")) {
            // While both are online, a save on A needs a period for the new school year's first
            // days: the period made for them, after Term-1, reaches B. Offline, A's student takes
            // the new school year (that period archived); B's grades one of those days, in the
            // period B still holds active. The grade goes where a save of it now goes: the
            // semester holding its day, on both devices and a restore.
            setOffline(*a, false);
            setOffline(*b, false);
            a->use().ensureActivePeriodCoversDate(QDateTime(QDate::currentDate().addDays(schoolYearStart() + 1), QTime(12, 0)));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            setOffline(*a, true);
            setOffline(*b, true);
            a->use();
            rollOver(kRoot);
            LocalDatabaseService &store = b->use();
            addGrade(store, subjectNamed(store.database(), math), 8, schoolYearStart() + 2, "b1");
            wanted << "grade " + math + " " + dayText(schoolYearStart() + 2) + " 8 b1" << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 7 a1";
        } else if (shape == "default periods renamed here, another region's there") {
            // A's student takes the default periods of Italy and names the first one; B's takes
            // those of Japan. Both grade.
            LocalDatabaseService &storeA = useIn(*a, "it_IT");
            storeA.initializeDefaultScholasticPeriodsIfNeeded();
            std::optional<ScholasticPeriod> first = storeA.getCurrentScholasticPeriod();
            QVERIFY(first);
            first->name = QStringLiteral("Primo-A");
            storeA.updateScholasticPeriod(*first);
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -2, "a2");
            LocalDatabaseService &storeB = useIn(*b, "ja_JP");
            storeB.initializeDefaultScholasticPeriodsIfNeeded();
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
            wanted << "period Primo-A *" << "grade " + math + " " + dayText(-2) + " 6 a2" << "grade " + math + " " + dayText(-3) + " 8 b1";
        } else if (shape == "a period of the student here, default periods there") {
            // A's student takes the default periods of Italy and grades; B's makes a period of
            // their own over the last months and grades.
            LocalDatabaseService &storeA = useIn(*a, "it_IT");
            storeA.initializeDefaultScholasticPeriodsIfNeeded();
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -2, "a2");
            addGrade(storeA, subjectNamed(storeA.database(), math), 5, -60, "a3");
            LocalDatabaseService &storeB = useIn(*b, "en_US");
            storeB.insertScholasticPeriod(studentsPeriod("Term-B", -40, 30));
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
            wanted << "period Term-B " + dayText(-40) + ".." + dayText(30) << "grade " + math + " " + dayText(-2) + " 6 a2"
                   << "grade " + math + " " + dayText(-60) + " 5 a3" << "grade " + math + " " + dayText(-3) + " 8 b1";
        } else if (shape == "default periods of two regions") {
            // Each device's student confirms the default periods of its region and enters grades.
            LocalDatabaseService &storeA = useIn(*a, "it_IT");
            storeA.initializeDefaultScholasticPeriodsIfNeeded();
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -2, "a2");
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -130, "a3");
            LocalDatabaseService &storeB = useIn(*b, "ja_JP");
            storeB.initializeDefaultScholasticPeriodsIfNeeded();
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -250, "b2");
            wanted << "grade " + math + " " + dayText(-2) + " 6 a2" << "grade " + math + " " + dayText(-130) + " 6 a3"
                   << "grade " + math + " " + dayText(-3) + " 8 b1" << "grade " + math + " " + dayText(-250) + " 8 b2";
        } else if (shape == "grades before every period on both") {
            // A grade dated before every period makes a period to hold it on each device; B's
            // student first adds a period of their own before Term-1.
            LocalDatabaseService &storeA = a->use();
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -150, "a2");
            LocalDatabaseService &storeB = b->use();
            storeB.insertScholasticPeriod(studentsPeriod("Term-0", -120, -61));
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -150, "b1");
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -400, "b2");
            wanted << "grade " + math + " " + dayText(-150) + " 6 a2" << "grade " + math + " " + dayText(-150) + " 8 b1"
                   << "grade " + math + " " + dayText(-400) + " 8 b2" << "period Term-0 " + dayText(-120) + ".." + dayText(-61);
        } else if (shape == "nothing but the sign-in here, edits there") {
            // B has not started yet: its student enters a grade under Math of its starting list,
            // changes it, and writes a homework; A renames Math and changes a1.
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"subject", "Analisi-A"}});
            QVERIFY(changeGrade(storeA, "a1", [](Vote &grade) { grade.vote = 5; }));
            LocalDatabaseService &storeB = useIn(*b, "en_US");
            const qint64 id = addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
            std::optional<Vote> mine = storeB.getVote(id);
            QVERIFY(mine);
            mine->notes = QStringLiteral("b1-edit");
            storeB.updateVote(*mine);
            storeB.insertEvent(homeworkDue("Poem", "by heart", QDateTime::currentDateTime().addDays(4)));
            wanted << "subject Analisi-A" << "grade Analisi-A " + dayText(-2) + " 5 a1" << "grade Analisi-A " + dayText(-5) + " 8 b1-edit"
                   << "event Poem by heart" << "event Essay ";
        } else if (shape == "nothing but the sign-in here, a grade before every period; an earlier term and the rollover there") {
            // B has not started yet: its student grades a day for which B holds no period, so B
            // makes one to cover it, over days of Term-1 too. A's student adds a term before
            // Term-1 over that day, grades in it and takes the new school year, which archives
            // both terms. Going online first, B meets the account's Term-1 while it is active and
            // the archived year only later.
            LocalDatabaseService &storeA = a->use();
            storeA.insertScholasticPeriod(studentsPeriod("Term-0", schoolYearStart() - 450, schoolYearStart() - 301));
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, schoolYearStart() - 320, "a2");
            rollOver(kRoot);
            LocalDatabaseService &storeB = useIn(*b, "en_US");
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, schoolYearStart() - 350, "b1");
            wanted << "grade " + math + " " + dayText(schoolYearStart() - 350) + " 8 b1"
                   << "grade " + math + " " + dayText(schoolYearStart() - 320) + " 6 a2"
                   << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 7 a1"
                   << "period Term-0 " + dayText(schoolYearStart() - 450) + ".." + dayText(schoolYearStart() - 301) + " archived";
        } else if (shape == "last year's grade changed here while the app there was closed") {
            // Both online: A's student takes the new school year; once B shows it, A's app is
            // closed and B's student corrects a grade of last year. A opens while the correction
            // is on its way up.
            setOffline(*a, false);
            setOffline(*b, false);
            a->use();
            rollOver(kRoot);
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            a->dropEngine();
            LocalDatabaseService &store = b->use();
            QVERIFY(changeGrade(store, "a1", [](Vote &grade) { grade.vote = 9; }));
            wanted << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 9 a1";
        } else if (shape == "last year's grade changed here after the rollover there came") {
            // Both online: A's student takes the new school year; once B shows it, B's student
            // corrects a grade of last year and a homework's notes.
            setOffline(*a, false);
            setOffline(*b, false);
            a->use().insertEvent(homeworkDue("Report", {}, afternoonOf(schoolYearStart() - 12)));
            rollOver(kRoot);
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            LocalDatabaseService &store = b->use();
            QVERIFY(changeGrade(store, "a1", [](Vote &grade) { grade.vote = 9; }));
            const QString report = sql::scalar(store.database(), "SELECT id FROM diary WHERE title = 'Report'")->toString();
            store.updateEvent(store.getEvent(report)->copyWith({.notes = QStringLiteral("sources")}));
            wanted << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 9 a1" << "event Report sources";
        } else if (shape == "nothing but the sign-in here, a set-up with default periods") {
            // B has not started yet: its student runs the set-up there (Math and Latin, the
            // default periods of Italy) and grades.
            LocalDatabaseService &store = useIn(*b, "it_IT");
            store.overrideSubjects(chosen({"math", "latin"}));
            store.initializeDefaultScholasticPeriodsIfNeeded();
            markSetUp(*b);
            addGrade(store, subjectNamed(store.database(), math), 8, -100, "b1");
            addGrade(store, subjectNamed(store.database(), nameOf("latin")), 9, -3, "b2");
            wanted << "grade " + math + " " + dayText(-100) + " 8 b1" << "grade " + nameOf("latin") + " " + dayText(-3) + " 9 b2"
                   << "grade " + math + " " + dayText(-2) + " 7 a1";
        } else if (shape == "period shortened here, its grade edited there") {
            // B's student ends Term-1 a month ago, so a1 leaves it; A's changes a1's notes.
            LocalDatabaseService &storeA = a->use();
            QVERIFY(changeGrade(storeA, "a1", [](Vote &grade) { grade.notes = QStringLiteral("a-edit"); }));
            LocalDatabaseService &storeB = b->use();
            std::optional<ScholasticPeriod> term = storeB.getScholasticPeriod(periodNamed(storeB.database(), "Term-1"));
            QVERIFY(term);
            term->to = QDateTime(QDate::currentDate().addDays(-30), QTime(0, 0));
            storeB.updateScholasticPeriod(*term);
            wanted << "grade " + math + " " + dayText(-2) + " 7 a-edit" << "period Term-1 " + dayText(-60) + ".." + dayText(-30);
        } else if (shape == "grade's day moved here, its notes edited there") {
            // B's student moves a1 to a day before every period; A's changes its notes.
            LocalDatabaseService &storeA = a->use();
            QVERIFY(changeGrade(storeA, "a1", [](Vote &grade) { grade.notes = QStringLiteral("a-edit"); }));
            LocalDatabaseService &storeB = b->use();
            QVERIFY(changeGrade(storeB, "a1", [](Vote &grade) {
                grade.date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
            }));
            wanted << "grade " + math + " " + dayText(-100) + " 7 a-edit";
        } else if (shape == "rollover on both, a semester renamed here") {
            // Both students take the new school year and grade; B's names the first semester.
            LocalDatabaseService &storeA = a->use();
            rollOver(kRoot);
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -3, "a2");
            LocalDatabaseService &storeB = b->use();
            rollOver(kRoot);
            std::optional<ScholasticPeriod> first = storeB.getCurrentScholasticPeriod();
            QVERIFY(first);
            first->name = QStringLiteral("Semester-B");
            storeB.updateScholasticPeriod(*first);
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -4, "b1");
            wanted << "period Semester-B *" << "grade " + math + " " + dayText(-3) + " 6 a2" << "grade " + math + " " + dayText(-4) + " 8 b1"
                   << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 7 a1";
        } else if (shape == "set-up here, rename and delete there") {
            // B's student runs the onboarding's choice again (Math and History) and grades
            // History; A's renames Math and deletes Italian.
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"subject", "Analisi-A"}});
            storeA.deleteSubject(subjectNamed(storeA.database(), nameOf("italian")));
            LocalDatabaseService &storeB = b->use();
            storeB.overrideSubjects(chosen({"math", "history"}));
            addGrade(storeB, subjectNamed(storeB.database(), nameOf("history")), 8, -5, "b1");
            wanted << "subject Analisi-A" << "subject " + nameOf("history") << "grade Analisi-A " + dayText(-2) + " 7 a1"
                   << "grade " + nameOf("history") + " " + dayText(-5) + " 8 b1";
        } else if (shape.startsWith("a grade, a lesson and a homework moved here")) {
            // Both online: A's student puts a Math lesson in a timetable and a homework "Poem"
            // under Math, which reach B. Offline, A's student deletes Italian; later B's moves a1,
            // the lesson and Poem to Italian, as the grade sheet, the lesson sheet and the
            // homework page do. The moves were made without the deletion in view: Italian is made
            // again as the student's own (the same fields) and holds them, everywhere.
            setOffline(*a, false);
            setOffline(*b, false);
            LocalDatabaseService &storeA = a->use();
            addLesson(storeA, subjectNamed(storeA.database(), math), QStringLiteral("Week-A"), 2, 3);
            storeA.insertEvent(homeworkDue("Poem", "by heart", QDateTime::currentDateTime().addDays(4),
                subjectNamed(storeA.database(), math)));
            QVERIFY(m_devices.settle([&] {
                return recordsOn(b->db()) == recordsOn(a->db()) && lessonsOn(b->db()) == lessonsOn(a->db())
                    && subjectOfPoem(b->db()) == math;
            }));
            setOffline(*a, true);
            setOffline(*b, true);
            a->use().deleteSubject(subjectNamed(a->db(), nameOf("italian")));
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            const qint64 italian = subjectNamed(storeB.database(), nameOf("italian"));
            QVERIFY(changeGrade(storeB, "a1", [italian](Vote &grade) { grade.subjectId = italian; }));
            const QList<QVariantMap> cells = sql::select(storeB.database(), "SELECT * FROM timetable_hours WHERE day = 2 AND hour = 3");
            QCOMPARE(cells.size(), 1);
            TimetableHour lesson = TimetableHour::fromMap(cells.first());
            lesson.subjectId = italian;
            storeB.insertOrUpdateTimetableHour(lesson);
            const QString poem = sql::scalar(storeB.database(), "SELECT id FROM diary WHERE title = 'Poem'").value_or(QVariant()).toString();
            std::optional<EventDiary> homework = storeB.getEvent(poem);
            QVERIFY(homework);
            storeB.updateEvent(homework->copyWith({.subjectId = QString::number(italian)}));
            wanted << "subject " + nameOf("italian") << "grade " + nameOf("italian") + " " + dayText(-2) + " 7 a1";
        } else if (shape == "subject renamed here, deleted there") {
            // A's student renames Math; B's, later, deletes it. Whichever stands, every device
            // and a restore hold the same subjects and grades.
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"subject", "Analisi-A"}});
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            storeB.deleteSubject(subjectNamed(storeB.database(), math));
        } else if (shape == "default periods confirmed on the sheet here, the same confirmed and renamed there") {
            // Both students are in Italy and confirm the periods the Grades page's sheet proposes,
            // which are the same default set on both; A's names the first one. Both grade.
            LocalDatabaseService &storeA = useIn(*a, "it_IT");
            QVERIFY(confirmProposedPeriods());
            std::optional<ScholasticPeriod> first = storeA.getCurrentScholasticPeriod();
            QVERIFY(first);
            first->name = QStringLiteral("Primo-A");
            storeA.updateScholasticPeriod(*first);
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, -2, "a2");
            LocalDatabaseService &storeB = useIn(*b, "it_IT");
            QVERIFY(confirmProposedPeriods());
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
            wanted << "period Primo-A *" << "grade " + math + " " + dayText(-2) + " 6 a2" << "grade " + math + " " + dayText(-3) + " 8 b1";
        } else if (shape == "default periods confirmed on the sheet here, the same confirmed and one deleted there") {
            // As above, but A's student deletes the period of today; B's grades in it.
            LocalDatabaseService &storeA = useIn(*a, "it_IT");
            QVERIFY(confirmProposedPeriods());
            const std::optional<ScholasticPeriod> current = storeA.getCurrentScholasticPeriod();
            QVERIFY(current);
            gone << recordsOn(a->db()).filter(QRegularExpression("^period " + QRegularExpression::escape(current->name) + " "));
            QCOMPARE(gone.size(), 1);
            storeA.deleteScholasticPeriod(*current->id);
            LocalDatabaseService &storeB = useIn(*b, "it_IT");
            QVERIFY(confirmProposedPeriods());
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
            wanted << "grade " + math + " " + dayText(-3) + " 8 b1";
        }
        if (QTest::currentTestFailed())
            return;

        const bool settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        if (shape == "set-up here, rename and delete there")
            QVERIFY2(!onA.contains("subject " + nameOf("italian")), qPrintable(onA.join(", ")));
        // Every record a student entered is kept, with the values its student last gave it.
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Continue);
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).join(", ") + "\nheld " + onA.join(", ")));
        for (const QString &line : std::as_const(gone))
            QVERIFY2(!onA.contains(line) && !onB.contains(line), qPrintable(line + " is back\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(a->db()).isEmpty(), qPrintable(periodFaults(a->db()).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(b->db()).isEmpty(), qPrintable(periodFaults(b->db()).join(", ") + "\nheld " + onB.join(", ")));
        const QStringList onC = restoreOntoC(kRoot, onA);
        QCOMPARE(onC, onA);
        if (shape.startsWith("a grade, a lesson and a homework moved here")) {
            const QString italian = nameOf("italian");
            for (SimDevice *d : {a.get(), b.get(), m_c.get()}) {
                QCOMPARE(lessonsOn(d->db()), QStringList{"lesson " + italian + " 2/3 "});
                QCOMPARE(subjectOfPoem(d->db()), italian);
            }
        }
        if (shape.startsWith("a grade of the new year's first days here")) {
            // b1 is in the active period that holds its day; a1 stays in the archived Term-1.
            for (SimDevice *d : {a.get(), b.get(), m_c.get()}) {
                QCOMPARE(periodOfGrade(d->db(), "b1"), QStringLiteral("active holding its day"));
                QCOMPARE(periodOfGrade(d->db(), "a1"), QStringLiteral("archived holding its day"));
            }
        }
    }

    void aRestoreWhileADeviceHoldsOfflineWork_data()
    {
        QTest::addColumn<bool>("cWritesFirst");
        QTest::newRow("the restore writes before B is back") << true;
        QTest::newRow("B is back before the restore writes") << false;
    }

    // B works offline; a third device restores the account meanwhile and its student works there
    // too; B comes back.
    void aRestoreWhileADeviceHoldsOfflineWork()
    {
        QFETCH(bool, cWritesFirst);
        buildAccount(true, true, false);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        setOffline(*b, true);
        {
            LocalDatabaseService &store = b->use();
            QVERIFY(changeGrade(store, "a1", [](Vote &grade) { grade.notes = QStringLiteral("b-edit"); }));
            addGrade(store, subjectNamed(store.database(), math), 8, -5, "b1");
            store.deleteEvent(QString::number(sql::scalar(store.database(), "SELECT id FROM diary")->toLongLong()));
        }
        const QStringList account = recordsOn(a->db());
        QCOMPARE(restoreOntoC(kRoot, account), account);
        auto cWrites = [&] {
            LocalDatabaseService &store = m_c->use();
            QVERIFY(changeGrade(store, cWritesFirst ? "a1" : "b-edit", [](Vote &grade) { grade.vote = 4; }));
            addGrade(store, subjectNamed(store.database(), math), 6, -7, "c1");
        };
        if (cWritesFirst) {
            cWrites();
            QVERIFY(drain(*m_c));
        }
        setOffline(*b, false);
        QVERIFY(drain(*b));
        if (!cWritesFirst) {
            QVERIFY(tickUntil(*m_c, [&] { return gradeWithNotes(m_c->db(), "b-edit") > 0; }));
            cWrites();
        }
        const QStringList wanted = {"grade " + math + " " + dayText(-2) + " 4 b-edit", "grade " + math + " " + dayText(-5) + " 8 b1",
            "grade " + math + " " + dayText(-7) + " 6 c1"};
        QStringList onC;
        const bool settled = m_devices.settle([&] {
            m_c->nowMs += SyncEngine::kTickMs;
            m_c->use();
            await(m_c->engine().tick());
            onC = recordsOn(m_c->db());
            return m_c->outboxSize() == 0 && recordsOn(a->db()) == onC && recordsOn(b->db()) == onC;
        });
        QVERIFY2(settled, qPrintable("A: " + recordsOn(a->db()).join(", ") + "\nB: " + recordsOn(b->db()).join(", ") + "\nC: " + onC.join(", ")));
        QVERIFY2(missing(onC, wanted).isEmpty(), qPrintable("missing " + missing(onC, wanted).join(", ") + "\nheld " + onC.join(", ")));
        QVERIFY2(!onC.contains("event Essay "), qPrintable(onC.join(", ")));
    }

    void aSecondProfileSetUpOnBothDevices_data()
    {
        QTest::addColumn<bool>("bFirst");
        QTest::newRow("B online first") << true;
        QTest::newRow("A online first") << false;
    }

    // Luca is added on A and learnt by B before its set-up; both devices run the profile wizard
    // offline in different regions (each with its default periods) and grade there.
    void aSecondProfileSetUpOnBothDevices()
    {
        QFETCH(bool, bFirst);
        QVERIFY(m_devices.startBoth());
        a->saveProfile(luca());
        QVERIFY(m_devices.settle([&] { return b->registry().getProfile(kLuca).has_value(); }));
        open(*a, kLuca);
        open(*b, kLuca);
        setOffline(*a, true);
        setOffline(*b, true);
        LocalDatabaseService &storeA = useIn(*a, "it_IT");
        storeA.overrideSubjects(chosen({"math", "art"}));
        storeA.initializeDefaultScholasticPeriodsIfNeeded();
        markSetUp(*a);
        addGrade(storeA, subjectNamed(storeA.database(), nameOf("math")), 6, -2, "a1");
        addGrade(storeA, subjectNamed(storeA.database(), nameOf("art")), 7, -100, "a2");
        LocalDatabaseService &storeB = useIn(*b, "en_US");
        storeB.overrideSubjects(chosen({"math", "latin"}));
        storeB.initializeDefaultScholasticPeriodsIfNeeded();
        markSetUp(*b);
        addGrade(storeB, subjectNamed(storeB.database(), nameOf("math")), 8, -3, "b1");
        addGrade(storeB, subjectNamed(storeB.database(), nameOf("latin")), 9, -100, "b2");
        const bool settled = bFirst ? reconnect(*b, *a) : reconnect(*a, *b);
        const QStringList onA = recordsOn(a->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + recordsOn(b->db()).join(", ")));
        const QStringList wanted = {"subject " + nameOf("art"), "subject " + nameOf("latin"), "subject " + nameOf("math"),
            "grade " + nameOf("math") + " " + dayText(-2) + " 6 a1", "grade " + nameOf("art") + " " + dayText(-100) + " 7 a2",
            "grade " + nameOf("math") + " " + dayText(-3) + " 8 b1", "grade " + nameOf("latin") + " " + dayText(-100) + " 9 b2"};
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(a->db()).isEmpty(), qPrintable(periodFaults(a->db()).join(", ") + "\nheld " + onA.join(", ")));
        QCOMPARE(restoreOntoC(kLuca, onA), onA);
    }

    void aSetUpsSubjectDeletedOnTheOtherDevice_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        for (const char *shape : {"grade entered after the deletion, B's clock an hour behind",
                 "grade entered, changed and deleted, nothing else entered", "set-up run twice, a grade between",
                 "subject renamed, then graded", "subject graded, then deleted"}) {
            rowsInBothOrders(shape);
        }
        // B goes online first in these.
        QTest::newRow("grade entered before the deletion, B's clock an hour ahead")
            << "grade entered before the deletion, B's clock an hour ahead" << true;
        QTest::newRow("grade entered before the deletion, A's clock an hour behind")
            << "grade entered before the deletion, A's clock an hour behind" << true;
        QTest::newRow("grade entered after the deletion, sent by an older version") << "sent by an older version" << true;
        QTest::newRow("grade's push cut off, B's app closed while the deletion goes up") << "push cut off" << true;
        QTest::newRow("grade gone up, then changed on B offline while the deletion goes up") << "changed on B" << true;
        QTest::newRow("grade gone up, then changed on B offline while the deletion goes up, B listening before it sends")
            << "changed on B, listening first" << true;
        QTest::newRow("a restore takes the grade and changes it offline while the deletion goes up") << "restore" << true;
        QTest::newRow("subject renamed, then graded; a third device's set-up grades in it and goes online first")
            << "a third set-up first" << true;
    }

    // A's student deletes Math (with its grade a1) while A is offline. B has nothing but the
    // sign-in; its student runs the onboarding's set-up there (Math and History), so Math's
    // create waits on B, and works under Math. Whatever B's student entered under Math after
    // the deletion stays, under Math made again, on every device and a restore; with nothing
    // left entered under it, the deletion stands. Where B's student entered a grade ten minutes
    // before the deletion and it went up first, the deletion takes it, whatever the devices'
    // clocks say.
    void aSetUpsSubjectDeletedOnTheOtherDevice()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        buildAccount(true, true, true);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        const qint64 hour = 3600 * 1000;
        if (shape.contains("clock")) {
            Clock::setInstance(std::make_unique<SkewedClock>());
            b->clockSkewMs = shape.contains("B's clock an hour ahead") ? hour : shape.contains("B's clock") ? -hour : 0;
            a->clockSkewMs = shape.contains("A's clock an hour behind") ? -hour : 0;
        }
        setOffline(*a, true);
        const bool enteredBefore = shape.startsWith("grade entered before the deletion");
        if (!enteredBefore) {
            QTest::qWait(5);
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QTest::qWait(5);
        }
        LocalDatabaseService &store = runSetUp(*b);
        const qint64 mathOnB = subjectNamed(store.database(), math);
        QVERIFY(mathOnB > 0);
        const QString b1Line = "grade " + math + " " + dayText(-5) + " 8 b1";
        QStringList wanted{"subject " + nameOf("history"), "event Essay "};
        QStringList unwanted{"grade " + math + " " + dayText(-2) + " *"};
        bool settled = false;
        // Why the row is known to lose some of them.
        QString knownFault;

        if (shape == "grade entered after the deletion, B's clock an hour behind") {
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << b1Line;
        } else if (enteredBefore) {
            addGrade(store, mathOnB, 8, -5, "b1");
            timePasses(10 * 60 * 1000);
            a->use().deleteSubject(subjectNamed(a->db(), math));
            b->use();
            unwanted << "subject " + math << "grade *";
        } else if (shape == "sent by an older version") {
            // The grades go up as a version that does not place their entries on the cloud's
            // clock sends them; the deletion then compares the devices' clocks, which agree here.
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << b1Line;
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            const QVariantMap unplaced{{yielded_records::kEnteredBeforeWriteField, CloudFieldValue::deleteField()},
                {yielded_records::kEnteredWrittenAtField, CloudFieldValue::deleteField()}};
            QStringList placed;
            for (const CloudDocumentSnapshot &doc : await(m_devices.admin->query(CloudQuery("users/" + m_devices.uid + "/votes"))).documents) {
                if (doc.data.contains(yielded_records::kEnteredWrittenAtField)) {
                    placed << doc.data.value("notes").toString();
                    await(m_devices.admin->update(doc.path, unplaced));
                }
            }
            QVERIFY2(placed.contains("b1"), qPrintable(placed.join(", ")));
            settled = reconnect(*b, *a) && reopen();
        } else if (shape == "grade entered, changed and deleted, nothing else entered") {
            const qint64 id = addGrade(store, mathOnB, 8, -5, "b1");
            std::optional<Vote> grade = store.getVote(id);
            QVERIFY(grade);
            grade->notes = QStringLiteral("b1-edit");
            store.updateVote(*grade);
            store.deleteVote(id);
            unwanted << "subject " + math << "grade *";
        } else if (shape == "set-up run twice, a grade between") {
            addGrade(store, mathOnB, 8, -5, "b1");
            store.overrideSubjects(chosen({"math", "latin"}));
            wanted << "subject " + math << "subject " + nameOf("latin") << b1Line;
        } else if (shape == "subject renamed, then graded") {
            store.updateSubject(mathOnB, {{"subject", "Algebra-B"}});
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject Algebra-B" << "grade Algebra-B " + dayText(-5) + " 8 b1";
            unwanted << "subject " + math;
        } else if (shape == "subject graded, then deleted") {
            addGrade(store, mathOnB, 8, -5, "b1");
            store.deleteSubject(mathOnB);
            unwanted << "subject " + math << "grade *";
        } else if (shape == "push cut off") {
            // B goes online: Math's create yields to the account's Math, then the grade's push
            // fails and the app is closed. A's deletion goes up; B opens again.
            const qint64 id = addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << b1Line;
            QVERIFY(startWithCallsCut(*b, "/votes/" + QString::number(id)));
            QCOMPARE(countRows(b->db(), "sync_outbox WHERE entityType = 'votes'"), 1);
            b->dropEngine();
            setOffline(*b, false);
            setOffline(*a, false);
            QVERIFY(drain(*a));
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
        } else if (shape.startsWith("changed on B")) {
            // B goes online: the grade goes up under the account's Math. B goes offline and its
            // student changes the grade's notes; A's deletion goes up; B comes back (its live
            // queries deliver what came meanwhile before its next tick, or not).
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1-b";
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            QVERIFY(recordsOn(b->db()).contains(b1Line));
            setOffline(*b, true);
            QVERIFY(changeGrade(b->use(), "b1", [](Vote &grade) { grade.notes = QStringLiteral("b1-b"); }));
            setOffline(*a, false);
            QVERIFY(drain(*a));
            if (shape.endsWith("listening first")) {
                setOffline(*b, false);
                letListenersCatchUp();
            }
            settled = reconnect(*b, *a) && reopen();
        } else if (shape == "a third set-up first") {
            // A's deletion is in the account. B's student names the set-up's Math and grades in
            // it; on a third device with nothing but the sign-in, its student runs the same
            // set-up and grades in Math. The third device goes online first, then B: each makes
            // Math again for its grade, under the same id.
            store.updateSubject(mathOnB, {{"subject", "Algebra-B"}});
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject Algebra-B" << "grade Algebra-B " + dayText(-5) + " 8 b1" << "grade Algebra-B " + dayText(-6) + " 7 c1";
            setOffline(*a, false);
            QVERIFY(drain(*a));
            m_appC = m_devices.cloud->createApp("device-c");
            QCOMPARE(await(m_appC->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword)).uid, m_devices.uid);
            m_c = std::make_unique<SimDevice>(*m_appC, QStringLiteral("c_"));
            SimDevice &c = *m_c;
            LocalDatabaseService &storeC = runSetUp(c);
            addGrade(storeC, subjectNamed(storeC.database(), math), 7, -6, "c1");
            QVERIFY(c.startAndSettle());
            QVERIFY(drain(c));
            b->use();
            QVERIFY(b->startAndSettle());
            settled = settleWithThird(c);
        } else if (shape == "restore") {
            // B goes online: the grade goes up under the account's Math. A third device restores
            // the account, goes offline and its student changes the grade's notes; A's deletion
            // goes up; the third device comes back.
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1-c";
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            const QStringList onB = recordsOn(b->db());
            QVERIFY(onB.contains(b1Line));
            QCOMPARE(restoreOntoC(kRoot, onB), onB);
            SimDevice &c = *m_c;
            setOffline(c, true);
            LocalDatabaseService &storeC = c.use();
            QVERIFY(changeGrade(storeC, "b1", [](Vote &grade) { grade.notes = QStringLiteral("b1-c"); }));
            setOffline(*a, false);
            QVERIFY(drain(*a));
            setOffline(c, false);
            settled = settleWithThird(c);
            const QStringList onC = recordsOn(c.db());
            if (!knownFault.isEmpty())
                QEXPECT_FAIL("", qPrintable(knownFault), Continue);
            QVERIFY2(missing(onC, wanted).isEmpty(), qPrintable("missing on C " + missing(onC, wanted).join(", ") + "\nheld " + onC.join(", ")));
        }
        if (QTest::currentTestFailed())
            return;

        if (shape != "push cut off" && shape != "restore" && shape != "a third set-up first" && shape != "sent by an older version"
            && !shape.startsWith("changed on B"))
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Continue);
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(onA.filter(QRegularExpression(" 7 a1$")).isEmpty(), qPrintable(onA.join(", ")));
        QCOMPARE(restoreOnto(m_appD, m_d, QStringLiteral("d"), kRoot, onA), onA);
    }

    void periodsAndFirstRunsMeetTheStudentsWork_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        for (const char *shape : {"last year's period deleted here, rollover there", "archived period deleted here, last year's grade there",
                 "archived period deleted here, nothing there", "archived period kept here, last year's grade there",
                 "default periods confirmed on the sheet here, the same confirmed and renamed there, then graded",
                 "default periods confirmed on the sheet here and today's deleted, the same confirmed and today's renamed there",
                 "default periods confirmed on the sheet here and today's ended a week ago, the same confirmed and graded there",
                 "archived period brought back here, deleted there"}) {
            rowsInBothOrders(shape);
        }
        // B online first, A's live queries cut while its un-archive goes up: the deletion comes
        // down to A only after A brought Term-1 back.
        QTest::newRow("archived period brought back here, deleted there, B online first, the deletion heard after the return")
            << "archived period brought back here, deleted there, heard after" << true;
        // B has nothing but the sign-in; A stays online.
        QTest::newRow("records with no period, B's first run closed in the middle") << "first run closed" << false;
        QTest::newRow("records with no period, B's first start offline") << "first start offline" << false;
    }

    // Periods deleted, archived or confirmed as the region proposes them on one device while the
    // other works offline; a device whose first run is cut short. Every record a student entered
    // stays, every device and a restore hold the same, and no grade hides from its period.
    void periodsAndFirstRunsMeetTheStudentsWork()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const QString math = nameOf("math");
        const bool regions = shape.startsWith("default periods");
        const bool firstRun = shape.startsWith("first");
        buildAccount(!regions && !firstRun, !regions, firstRun, !regions && !firstRun);
        if (QTest::currentTestFailed())
            return;
        QStringList wanted;
        // Why the row is known to break.
        QString knownFault;
        bool settled = false;

        if (firstRun) {
            // The account holds no period: a1 and Essay name none. B starts for the first time and
            // is closed before its start is done (or starts with no cloud); A's student enters a
            // homework meanwhile; B starts again online.
            useIn(*b, "en_US");
            if (shape == "first run closed") {
                closeWhileStarting(*b);
            } else {
                setOffline(*b, true);
                QVERIFY(b->startWithoutTheCloud());
                b->dropEngine();
                setOffline(*b, false);
            }
            a->use().insertEvent(homeworkDue("Poem", {}, QDateTime::currentDateTime().addDays(4)));
            QVERIFY(drain(*a));
            b->use();
            QVERIFY(b->startAndSettle());
            wanted << "event Essay " << "event Poem " << "grade " + math + " " + dayText(-2) + " 7 a1";
            settled = atRest() && reopen();
        } else {
            setOffline(*a, true);
            setOffline(*b, true);
            if (shape == "last year's period deleted here, rollover there") {
                // A's student deletes last year's Term-1 (a1 moves to the period its save takes);
                // B's takes the new school year (Term-1 archived) and grades this week.
                a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
                LocalDatabaseService &storeB = b->use();
                rollOver(kRoot);
                addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
                wanted << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 7 a1" << "grade " + math + " " + dayText(-3) + " 8 b1";
            } else if (shape.startsWith("archived period")) {
                // The new school year is taken on A and reaches B; then A's student deletes the
                // archived Term-1 (a1 moves to the archived period its save takes) or not, while
                // B's enters a grade of last year's last days, or nothing.
                setOffline(*a, false);
                setOffline(*b, false);
                a->use();
                rollOver(kRoot);
                QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
                setOffline(*a, true);
                setOffline(*b, true);
                if (shape.startsWith("archived period deleted")) {
                    a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
                } else if (shape.startsWith("archived period brought back")) {
                    // A's student brings Term-1 back (its grade with it); B's deletes it.
                    a->use().unarchiveScholasticPeriod(periodNamed(a->db(), "Term-1"));
                    b->use().deleteScholasticPeriod(periodNamed(b->db(), "Term-1"));
                }
                wanted << "grade " + math + " " + dayText(schoolYearStart() - 10) + " 7 a1";
                if (shape.endsWith("last year's grade there")) {
                    LocalDatabaseService &storeB = b->use();
                    addGrade(storeB, subjectNamed(storeB.database(), math), 8, schoolYearStart() - 5, "b1");
                    wanted << "grade " + math + " " + dayText(schoolYearStart() - 5) + " 8 b1";
                }
            } else if (shape == "default periods confirmed on the sheet here, the same confirmed and renamed there, then graded") {
                // Both students are in Italy and confirm the set the Grades page's sheet proposes;
                // B's names the period of today and grades in it, A's grades.
                LocalDatabaseService &storeA = useIn(*a, "it_IT");
                QVERIFY(confirmProposedPeriods());
                addGrade(storeA, subjectNamed(storeA.database(), math), 6, -2, "a2");
                LocalDatabaseService &storeB = useIn(*b, "it_IT");
                QVERIFY(confirmProposedPeriods());
                std::optional<ScholasticPeriod> current = storeB.getCurrentScholasticPeriod();
                QVERIFY(current);
                current->name = QStringLiteral("Primo-B");
                storeB.updateScholasticPeriod(*current);
                addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
                wanted << "period Primo-B *" << "grade " + math + " " + dayText(-2) + " 6 a2" << "grade " + math + " " + dayText(-3) + " 8 b1";
            } else if (shape.contains("ended a week ago")) {
                // As above, but A's student ends the period of today a week ago; B's grades in it
                // this week and last month. The account's copy wins: this week's grade goes to the
                // period its day then falls in.
                LocalDatabaseService &storeA = useIn(*a, "it_IT");
                QVERIFY(confirmProposedPeriods());
                std::optional<ScholasticPeriod> current = storeA.getCurrentScholasticPeriod();
                QVERIFY(current);
                current->to = QDateTime(QDate::currentDate().addDays(-7), QTime(0, 0));
                storeA.updateScholasticPeriod(*current);
                LocalDatabaseService &storeB = useIn(*b, "it_IT");
                QVERIFY(confirmProposedPeriods());
                addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
                addGrade(storeB, subjectNamed(storeB.database(), math), 9, -30, "b2");
                wanted << "grade " + math + " " + dayText(-3) + " 8 b1" << "grade " + math + " " + dayText(-30) + " 9 b2";
            } else {
                // As above, but A's student deletes the period of today, which B's names and grades
                // in: whichever stands, b1 stays.
                LocalDatabaseService &storeA = useIn(*a, "it_IT");
                QVERIFY(confirmProposedPeriods());
                const std::optional<ScholasticPeriod> current = storeA.getCurrentScholasticPeriod();
                QVERIFY(current);
                storeA.deleteScholasticPeriod(*current->id);
                LocalDatabaseService &storeB = useIn(*b, "it_IT");
                QVERIFY(confirmProposedPeriods());
                std::optional<ScholasticPeriod> mine = storeB.getCurrentScholasticPeriod();
                QVERIFY(mine);
                mine->name = QStringLiteral("Primo-B");
                storeB.updateScholasticPeriod(*mine);
                addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "b1");
                wanted << "grade " + math + " " + dayText(-3) + " 8 b1";
            }
            if (QTest::currentTestFailed())
                return;
            if (shape.endsWith("heard after")) {
                setOffline(*b, false);
                QVERIFY(drain(*b));
                // Every call of A's passes (no path holds the text), its live queries fail.
                CloudFaults deaf;
                deaf.failCode = QStringLiteral("unavailable");
                deaf.pathContains = QStringLiteral("no path holds this");
                a->localApp().setFaults(deaf);
                QVERIFY(drain(*a));
                setOffline(*a, false);
                settled = atRest() && reopen();
            } else {
                settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            }
        }
        if (QTest::currentTestFailed())
            return;

        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).join(", ") + "\nheld " + onA.join(", ")));
        // A grade the student saves on a day of the closed year takes an active period over that
        // day, made as any save makes one where no active period holds the day; the archived
        // period and its grades stay as they are.
        const bool savedInClosedYear = shape.endsWith("last year's grade there");
        if (shape.contains("rollover") || (shape.startsWith("archived") && !shape.contains("brought back") && !savedInClosedYear)) {
            // Otherwise the year the rollover closed keeps no active period: a record moved off a
            // period of it joins the archived period holding its day, or one made archived.
            const qint64 yearStart = QDateTime(QDate::currentDate().addDays(schoolYearStart()), QTime(0, 0)).toMSecsSinceEpoch();
            QStringList openInClosedYear;
            for (const QVariantMap &row : sql::select(a->db(),
                     "SELECT name FROM scholastic_periods WHERE IFNULL(archived, 0) = 0 AND deletedAt IS NULL AND \"to\" < ?", {yearStart}))
                openInClosedYear << row.value("name").toString();
            // Where it breaks, the grades' periods and the restore differ from run to run.
            if (!knownFault.isEmpty())
                QEXPECT_FAIL("", qPrintable(knownFault), Abort);
            QVERIFY2(openInClosedYear.isEmpty(), qPrintable("active over the closed year: " + openInClosedYear.join(", ") + "\nheld " + onA.join(", ")));
        }
        QVERIFY2(periodFaults(a->db()).isEmpty(), qPrintable(periodFaults(a->db()).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(b->db()).isEmpty(), qPrintable(periodFaults(b->db()).join(", ") + "\nheld " + onB.join(", ")));
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
        if (shape.contains("brought back")) {
            // The later change stands. B first: the un-archive reaches the cloud after the
            // deletion and brings Term-1 back whole, and a1 goes back into it everywhere; A first:
            // the deletion stands.
            for (SimDevice *d : {a.get(), b.get(), m_c.get()}) {
                const qint64 term = periodNamed(d->db(), "Term-1");
                QCOMPARE(term > 0, bFirst);
                if (bFirst)
                    QCOMPARE(sql::scalar(d->db(), "SELECT periodId FROM votes WHERE notes = 'a1'").value_or(QVariant()).toLongLong(), term);
            }
        }
    }

    void aFirstUploadCutShort_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::newRow("the app closed while it uploads, opened again") << "closed";
        QTest::newRow("the cloud refuses its first two calls on grades") << "refused";
    }

    // B has nothing but the sign-in; its student enters more grades than one upload batch holds
    // under Math of its starting list. Its first upload is cut short; every grade reaches the
    // account once, and B sends nothing more.
    void aFirstUploadCutShort()
    {
        QFETCH(QString, cut);
        buildAccount(true, true, true);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        LocalDatabaseService &store = useIn(*b, "en_US");
        const qint64 mathOnB = subjectNamed(store.database(), math);
        QVERIFY(mathOnB > 0);
        QStringList wanted;
        for (int i = 0; i < 520; ++i) {
            const QString notes = QStringLiteral("g%1").arg(i, 3, 10, QLatin1Char('0'));
            addGrade(store, mathOnB, 6, -3, notes);
            wanted << "grade " + math + " " + dayText(-3) + " 6 " + notes;
        }
        if (cut == "closed") {
            closeWhileStarting(*b, 300);
        } else {
            b->localApp().setFaults(cutOff(QStringLiteral("/votes"), 2));
        }
        b->use();
        QVERIFY(b->startAndSettle());
        const bool settled = atRest() && reopen();
        const QStringList onA = recordsOn(a->db());
        QVERIFY2(settled, qPrintable("A holds " + QString::number(onA.size()) + " lines, B " + QString::number(recordsOn(b->db()).size())));
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).mid(0, 5).join(", ")));
        QCOMPARE(onA.filter(QRegularExpression("^grade ")).size(), wanted.size() + 1);
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
    }

    void aHomeworkUnderASetUpsSubjectDeletedElsewhere_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("homework gone up, its notes changed on B offline while the deletion goes up") << "notes changed";
        QTest::newRow("homework's push cut off, B's app closed while the deletion goes up") << "push cut off";
    }

    // A's student deletes Math while A is offline. B has nothing but the sign-in; its student runs
    // the set-up (Math and History) and writes a homework under Math. The homework keeps a subject
    // every device and a restore hold (Math made again), with the notes B's student gave it.
    void aHomeworkUnderASetUpsSubjectDeletedElsewhere()
    {
        QFETCH(QString, shape);
        buildAccount(true, true, true);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        setOffline(*a, true);
        QTest::qWait(5);
        a->use().deleteSubject(subjectNamed(a->db(), math));
        QTest::qWait(5);
        LocalDatabaseService &store = runSetUp(*b);
        const qint64 mathOnB = subjectNamed(store.database(), math);
        QVERIFY(mathOnB > 0);
        const QString poem =
            QString::number(store.insertEvent(homeworkDue("Poem", "by heart", QDateTime::currentDateTime().addDays(4), mathOnB)));
        QVERIFY(poem != "0");
        QString notes = QStringLiteral("by heart");
        // Why the row is known to break.
        QString knownFault;
        if (shape == "notes changed") {
            // B goes online: Math's create yields to the account's copy and the homework goes up
            // under it. B goes offline; its student changes the notes; A's deletion goes up.
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            setOffline(*b, true);
            LocalDatabaseService &storeB = b->use();
            storeB.updateEvent(storeB.getEvent(poem)->copyWith({.notes = QStringLiteral("two stanzas")}));
            notes = QStringLiteral("two stanzas");
            setOffline(*a, false);
            QVERIFY(drain(*a));
            setOffline(*b, false);
        } else {
            // B goes online: Math's create yields to the account's Math, then the homework's push
            // fails and the app is closed. A's deletion goes up; B opens again.
            QVERIFY(startWithCallsCut(*b, "/events/" + poem));
            b->dropEngine();
            setOffline(*b, false);
            setOffline(*a, false);
            QVERIFY(drain(*a));
            b->use();
            QVERIFY(b->startAndSettle());
        }
        const bool settled = atRest() && reopen();
        const QStringList onA = recordsOn(a->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + recordsOn(b->db()).join(", ")));
        QVERIFY2(onA.contains("event Poem " + notes), qPrintable(onA.join(", ")));
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Abort);
        QCOMPARE(subjectOfPoem(a->db()), math);
        QCOMPARE(subjectOfPoem(b->db()), math);
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
        QCOMPARE(subjectOfPoem(m_c->db()), math);
    }

    void aLateDeletionMeetsWorkUnderTheSetUpsSubject_data()
    {
        QTest::addColumn<QString>("shape");
        for (const char *entry : {"grade", "homework"}) {
            QTest::addRow("%s's write lands just after the deletion, which went up between the look at Math and the write", entry)
                << "deletion before the write, " + QString::fromLatin1(entry);
            QTest::addRow("%s goes up between the deletion's look at Math's records and its delete", entry)
                << "write before the sweep, " + QString::fromLatin1(entry);
        }
        QTest::newRow("grade entered after the deletion, A's clock an hour ahead then set right while offline")
            << "clock set right";
        QTest::newRow("grade entered after the deletion, B's clock an hour behind then set right before it goes up")
            << "B's clock set right";
        QTest::newRow("grade entered after the deletion, A restarted while offline") << "A restarted";
        QTest::newRow("grade entered after the deletion, which goes up first; B's first run closed in the middle")
            << "first run closed";
        QTest::newRow("lesson gone up, then its classroom changed on B offline while the deletion goes up") << "lesson changed";
        QTest::newRow("grade's push cut off, B's app closed, then Math renamed on B offline while the deletion goes up")
            << "renamed after the cut";
        QTest::newRow("grade gone up, the deletion's write cut off after the grade moved, A's app closed") << "deletion cut off";
        QTest::newRow("lesson's push cut off, B's app closed while the deletion goes up") << "lesson cut off";
    }

    // A's student deletes Math (with a1) while A is offline. B has nothing but the sign-in; its
    // student runs the set-up (Math and History) and, after the deletion, enters work under Math.
    // The deletion then meets that work as the devices go online: written in the same moment, on
    // a clock that was set right meanwhile or on a device restarted meanwhile, changed offline, or
    // under a Math renamed offline.
    // Whatever B's student entered stays, with the values they gave it, under a Math every device
    // and a restore hold; a1 stays gone.
    void aLateDeletionMeetsWorkUnderTheSetUpsSubject()
    {
        QFETCH(QString, shape);
        buildAccount(true, true, true);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        const qint64 hour = 3600 * 1000;
        const bool timed = shape.endsWith("clock set right") || shape == "A restarted";
        if (timed) {
            // Each device keeps its own time; the clock that is set right later is off by an
            // hour meanwhile.
            Clock::setInstance(std::make_unique<SkewedClock>());
            if (shape == "clock set right")
                a->clockSkewMs = hour;
            else if (shape == "B's clock set right")
                b->clockSkewMs = -hour;
        }
        const QString mathRemoteId =
            sql::scalar(a->db(), "SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) FROM subjects WHERE subject = ?", {math})
                ->toString();
        setOffline(*a, true);
        QTest::qWait(5);
        a->use().deleteSubject(subjectNamed(a->db(), math));
        QTest::qWait(5);
        if (shape == "A restarted") {
            // A's clock since the start counts from the new start: by the time A goes online it
            // is a minute past where it was at the deletion, an hour and a half later.
            a->bootId = QStringLiteral("second start");
            a->timePassedMs -= 99 * 60 * 1000;
        }
        if (timed)
            timePasses(10 * 60 * 1000);
        LocalDatabaseService &store = runSetUp(*b);
        const qint64 mathOnB = subjectNamed(store.database(), math);
        QVERIFY(mathOnB > 0);
        QStringList wanted{"subject " + nameOf("history"), "event Essay "};
        QStringList wantedLessons;
        bool settled = false;
        // Why the row is known to lose some of them.
        QString knownFault;

        // The races: B's student enters a grade or a homework under Math, whose write meets the
        // deletion's.
        const bool homework = shape.endsWith(", homework");
        const auto enterUnderMath = [&]() -> QString {
            if (!homework) {
                wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
                return "/votes/" + QString::number(addGrade(store, mathOnB, 8, -5, "b1"));
            }
            wanted << "subject " + math << "event Poem by heart";
            return "/events/"
                + QString::number(store.insertEvent(homeworkDue("Poem", "by heart", QDateTime::currentDateTime().addDays(4), mathOnB)));
        };
        if (shape.startsWith("deletion before the write")) {
            // B goes online; as its write starts, A comes online and its deletion goes up: the
            // deletion's look at Math's records ran before B's was there.
            const QString written = enterUnderMath();
            bool landed = false;
            CloudFaults faults;
            faults.beforeCall = [&](const QStringList &paths) {
                if (landed || std::none_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.endsWith(written); }))
                    return;
                landed = true;
                setOffline(*a, false);
                QVERIFY(drain(*a));
                b->use();
            };
            b->localApp().setFaults(faults);
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            b->localApp().setFaults({});
            QVERIFY(landed);
        } else if (shape.startsWith("write before the sweep")) {
            // A comes online; as its deletion of Math is about to be written (its look at Math's
            // records found none), B goes online and its record goes up under Math.
            enterUnderMath();
            bool landed = false;
            CloudFaults faults;
            faults.beforeCall = [&](const QStringList &paths) {
                const QString subject = "/subjects/" + mathRemoteId;
                if (landed || std::none_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.endsWith(subject); }))
                    return;
                landed = true;
                b->use();
                QVERIFY(b->startAndSettle());
                QVERIFY(drain(*b));
                a->use();
            };
            setOffline(*a, false);
            a->localApp().setFaults(faults);
            QVERIFY(drain(*a));
            a->localApp().setFaults({});
            QVERIFY(landed);
        } else if (shape == "clock set right" || shape == "A restarted") {
            // B's student grades ten minutes after the deletion. A's clock, an hour ahead when
            // the student deleted Math, is set right while A is offline; A comes online later
            // than its wrong clock said the deletion was (or A's clock is right, and the device
            // restarted after the deletion). B goes online first.
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            if (shape == "clock set right")
                a->clockSkewMs -= hour;
            timePasses(90 * 60 * 1000);
            b->use();
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
        } else if (shape == "B's clock set right") {
            // B's student grades ten minutes after the deletion on B's clock, an hour behind; it
            // is set right before B goes online. B goes online first.
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            b->clockSkewMs += hour;
            b->use();
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
        } else if (shape == "first run closed") {
            // A's deletion goes up; B's first start is closed before it is done, and B starts
            // again.
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            setOffline(*a, false);
            QVERIFY(drain(*a));
            b->use();
            closeWhileStarting(*b);
        } else if (shape == "lesson changed") {
            // B goes online: the lesson goes up under the account's Math. B goes offline; its
            // student changes the lesson's classroom; A's deletion goes up.
            addLesson(store, mathOnB, QStringLiteral("Week-B"), 2, 3);
            wanted << "subject " + math;
            wantedLessons << "lesson " + math + " 2/3 B12";
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            QCOMPARE(lessonsOn(b->db()), QStringList{"lesson " + math + " 2/3 "});
            setOffline(*b, true);
            LocalDatabaseService &storeB = b->use();
            const QList<QVariantMap> rows = sql::select(storeB.database(), "SELECT * FROM timetable_hours WHERE day = 2 AND hour = 3");
            QCOMPARE(rows.size(), 1);
            TimetableHour lesson = TimetableHour::fromMap(rows.first());
            lesson.classroom = QStringLiteral("B12");
            storeB.insertOrUpdateTimetableHour(lesson);
            setOffline(*a, false);
            QVERIFY(drain(*a));
        } else if (shape == "renamed after the cut") {
            // B goes online: Math's create yields to the account's Math, then the grade's push
            // fails and the app is closed. Offline, B's student renames Math; A's deletion goes
            // up; B opens again.
            const qint64 id = addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject Algebra-B" << "grade Algebra-B " + dayText(-5) + " 8 b1";
            QVERIFY(startWithCallsCut(*b, "/votes/" + QString::number(id)));
            b->dropEngine();
            setOffline(*b, true);
            b->use().updateSubject(mathOnB, {{"subject", "Algebra-B"}});
            setOffline(*a, false);
            QVERIFY(drain(*a));
        } else if (shape == "lesson cut off") {
            // B goes online: Math's create yields to the account's Math, then the lesson's push
            // fails and the app is closed. A's deletion goes up; B opens again.
            addLesson(store, mathOnB, QStringLiteral("Week-B"), 2, 3);
            wanted << "subject " + math;
            wantedLessons << "lesson " + math + " 2/3 ";
            QVERIFY(startWithCallsCut(*b, QStringLiteral("/timetable_hours/"), [&] {
                return countRows(b->db(), "sync_outbox WHERE entityType = 'timetable_hours' AND retryCount > 0") == 1;
            }));
            b->dropEngine();
            setOffline(*b, true);
            setOffline(*a, false);
            QVERIFY(drain(*a));
        } else if (shape == "deletion cut off") {
            // B goes online first and its grade goes up under the account's Math. A comes
            // online: its deletion moves the grade to Math made again, then its own write fails
            // and A's app is closed; A opens again.
            addGrade(store, mathOnB, 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            a->localApp().setFaults(cutOff("subjects_" + mathRemoteId));
            QVERIFY(tickUntil(*a, [&] { return countRows(a->db(), "sync_outbox WHERE entityType = 'subjects' AND retryCount > 0") == 1; }));
            a->dropEngine();
            a->localApp().setFaults({});
            a->use();
            QVERIFY(a->startAndSettle());
        }
        if (QTest::currentTestFailed())
            return;

        setOffline(*b, false);
        settled = reconnect(*b, *a) && reopen();
        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        QCOMPARE(lessonsOn(b->db()), lessonsOn(a->db()));
        // What B's student entered and the devices do not hold as they left it.
        QStringList lost = missing(onA, wanted) + missing(lessonsOn(a->db()), wantedLessons);
        for (SimDevice *d : {a.get(), b.get()}) {
            if (homework && subjectOfPoem(d->db()) != math)
                lost << "Poem under " + math + ", not " + subjectOfPoem(d->db());
        }
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Abort);
        QVERIFY2(lost.isEmpty(), qPrintable("lost " + lost.join(", ") + "\nheld " + onA.join(", ") + ", " + lessonsOn(a->db()).join(", ")));
        QVERIFY2(onA.filter(QRegularExpression(" 7 a1$")).isEmpty(), qPrintable(onA.join(", ")));
        QCOMPARE(restoreOnto(m_appD, m_d, QStringLiteral("d"), kRoot, onA), onA);
        QCOMPARE(lessonsOn(m_d->db()), lessonsOn(a->db()));
        if (homework)
            QCOMPARE(subjectOfPoem(m_d->db()), math);
    }

    void aRolloverMeetsTheStudentsPeriodsAndAFirstRun_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        const char *offline = "rollover here, a period of the student inside the first semester there, graded on both";
        rowsInBothOrders(offline);
        QTest::newRow("rollover in the account, nothing but the sign-in here with a grade of the closed year, its first run closed")
            << "first run closed" << false;
    }

    // Last year's Term-1 holds a1. A's student takes the new school year; B's makes a period of
    // their own over some weeks of the first semester, or, on a device with nothing but the
    // sign-in, grades a day of the year the rollover closed and the app is closed in the middle
    // of its first run. Every grade stays, the devices and a restore hold the same, and no
    // grade hides from the period of its day.
    void aRolloverMeetsTheStudentsPeriodsAndAFirstRun()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const bool firstRun = shape == "first run closed";
        buildAccount(true, true, firstRun, true);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        const int start = schoolYearStart();
        QStringList wanted{"grade " + math + " " + dayText(start - 10) + " 7 a1"};
        bool settled = false;
        if (firstRun) {
            a->use();
            rollOver(kRoot);
            QVERIFY(drain(*a));
            LocalDatabaseService &storeB = useIn(*b, "en_US");
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, start - 20, "b1");
            wanted << "grade " + math + " " + dayText(start - 20) + " 8 b1";
            closeWhileStarting(*b);
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
        } else {
            // A's student grades in the first semester; B's makes Term-X inside it, grades there
            // and on a day before it, for which B holds no period.
            setOffline(*a, true);
            setOffline(*b, true);
            LocalDatabaseService &storeA = a->use();
            rollOver(kRoot);
            addGrade(storeA, subjectNamed(storeA.database(), math), 6, start + 45, "a2");
            LocalDatabaseService &storeB = b->use();
            storeB.insertScholasticPeriod(studentsPeriod("Term-X", start + 30, start + 60));
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, start + 40, "b1");
            addGrade(storeB, subjectNamed(storeB.database(), math), 9, start + 10, "b2");
            wanted << "grade " + math + " " + dayText(start + 45) + " 6 a2" << "grade " + math + " " + dayText(start + 40) + " 8 b1"
                   << "grade " + math + " " + dayText(start + 10) + " 9 b2"
                   << "period Term-X " + dayText(start + 30) + ".." + dayText(start + 60);
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        }
        if (QTest::currentTestFailed())
            return;
        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(a->db()).isEmpty(), qPrintable(periodFaults(a->db()).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(b->db()).isEmpty(), qPrintable(periodFaults(b->db()).join(", ") + "\nheld " + onB.join(", ")));
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
    }

    void cutsAndRestartsMeetMovedRecords_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        QTest::newRow("nothing but the sign-in here, its live queries and calls on periods failing through the first run, the app closed")
            << "periods refused" << false;
        // The app stays open: the live queries come back while it runs.
        QTest::newRow("nothing but the sign-in here, its live queries and calls on periods failing for a while in the first run, the app left open")
            << "periods refused, then answered" << false;
        for (const char *shape : {"Math and Term-1 deleted here, a set-up there grades in Math",
                 "archived period brought back here, the app closed offline, deleted there"}) {
            rowsInBothOrders(shape);
        }
        // A stays online: the deletion comes down to A while its un-archive waits to go up.
        QTest::newRow("archived period brought back here, its push cut off while the deletion there comes down")
            << "brought back, push cut off" << true;
        // A is online and has taken the new school year; B goes online after.
        QTest::newRow("a grade of the new year's first days here, rollover there, its push cut off and the app closed")
            << "new year's grade cut off" << false;
    }

    // Records moved by a device on its own (out of a deleted or archived period, back into one
    // brought back, to a subject made again) meet a cut-off push, an app closed in the middle or
    // a device that has not yet the account's periods. Every record a student entered stays,
    // the devices and a restore hold the same, and no grade hides from the period of its day.
    void cutsAndRestartsMeetMovedRecords()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const QString math = nameOf("math");
        const bool fresh = shape.startsWith("periods refused") || shape.startsWith("Math and Term-1");
        buildAccount(true, true, fresh, !fresh);
        if (QTest::currentTestFailed())
            return;
        const int start = schoolYearStart();
        QStringList wanted;
        // Why the row is known to break.
        QString knownFault;
        bool settled = false;

        if (shape.startsWith("periods refused")) {
            // B has nothing but the sign-in; its student grades Math in Term-1's days, for which B
            // holds no period. Every live query and every call on the account's periods fail
            // through B's first run, and the app is closed (the periods come down at the next
            // start) or left open (they come down once the cloud answers again). b1 joins
            // Term-1, and B's starting subject list stays on B.
            const QStringList account = recordsOn(a->db());
            LocalDatabaseService &storeB = useIn(*b, "en_US");
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
            wanted = account;
            wanted << "grade " + math + " " + dayText(-5) + " 8 b1";
            b->localApp().setFaults(cutOff(QStringLiteral("/periods")));
            await(b->engine().start());
            letListenersCatchUp(300);
            QCOMPARE(periodNamed(b->db(), "Term-1"), -1);
            if (shape == "periods refused") {
                b->dropEngine();
                b->localApp().setFaults({});
                b->use();
                QVERIFY(b->startAndSettle());
            } else {
                b->localApp().setFaults({});
            }
            settled = atRest() && reopen();
            // The account holds what it held and b1, no period of B's.
            QStringList expected = wanted;
            expected.sort();
            QVERIFY2(recordsOn(a->db()) == expected, qPrintable("held " + recordsOn(a->db()).join(", ") + "\nwanted " + expected.join(", ")));
        } else if (shape.startsWith("Math and Term-1")) {
            // A's student deletes Math (a1 with it) and Term-1 offline; B's runs the set-up (Math
            // and History) on a device with nothing but the sign-in and grades Math in Term-1's
            // days. The grade stays under Math made again, in a period holding its day.
            setOffline(*a, true);
            QTest::qWait(5);
            LocalDatabaseService &storeA = a->use();
            storeA.deleteSubject(subjectNamed(storeA.database(), math));
            storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-1"));
            QTest::qWait(5);
            LocalDatabaseService &storeB = runSetUp(*b);
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1" << "subject " + nameOf("history");
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        } else if (shape.contains("brought back")) {
            // The new school year is taken on A and reaches B (Term-1 archived, a1 in it). A's
            // student brings Term-1 back; B's deletes it.
            a->use();
            rollOver(kRoot);
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            wanted << "grade " + math + " " + dayText(start - 10) + " 7 a1";
            const qint64 termOnA = periodNamed(a->db(), "Term-1");
            const QString termRemote =
                sql::scalar(a->db(), "SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) FROM scholastic_periods WHERE id = ?",
                    {termOnA})
                    ->toString();
            if (shape == "brought back, push cut off") {
                // A's write of Term-1 fails once; before A sends it again, B's deletion goes up and
                // comes down to A.
                a->localApp().setFaults(cutOff("/periods/" + termRemote, 1));
                a->use().unarchiveScholasticPeriod(termOnA);
                QVERIFY(tickUntil(*a, [&] { return countRows(a->db(), "sync_outbox WHERE entityType = 'periods' AND retryCount > 0") > 0; }));
                b->use().deleteScholasticPeriod(periodNamed(b->db(), "Term-1"));
                QVERIFY(drain(*b));
                a->use();
                letListenersCatchUp(300);
                QVERIFY(countRows(a->db(), "sync_outbox WHERE entityType = 'periods'") > 0);
                settled = atRest() && reopen();
            } else {
                // Offline, A's student brings Term-1 back and A's app is closed; B's student
                // deletes Term-1. A opens again online.
                setOffline(*a, true);
                setOffline(*b, true);
                a->use().unarchiveScholasticPeriod(termOnA);
                a->dropEngine();
                b->use().deleteScholasticPeriod(periodNamed(b->db(), "Term-1"));
                if (bFirst) {
                    setOffline(*b, false);
                    QVERIFY(drain(*b));
                    setOffline(*a, false);
                    a->use();
                    QVERIFY(a->startAndSettle());
                } else {
                    setOffline(*a, false);
                    a->use();
                    QVERIFY(a->startAndSettle());
                    QVERIFY(drain(*a));
                    setOffline(*b, false);
                }
                settled = atRest() && reopen();
            }
        } else {
            // While both are online, a save on A makes a period for the new school year's first
            // days, after Term-1, which reaches B. Offline, A's student takes the new school year;
            // B's grades one of those days. A goes online first; B's push of the grade fails and
            // its app is closed; B opens again.
            a->use().ensureActivePeriodCoversDate(QDateTime(QDate::currentDate().addDays(start + 1), QTime(12, 0)));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            setOffline(*a, true);
            setOffline(*b, true);
            a->use();
            rollOver(kRoot);
            LocalDatabaseService &storeB = b->use();
            addGrade(storeB, subjectNamed(storeB.database(), math), 8, start + 2, "b1");
            wanted << "grade " + math + " " + dayText(start + 2) + " 8 b1" << "grade " + math + " " + dayText(start - 10) + " 7 a1";
            setOffline(*a, false);
            QVERIFY(drain(*a));
            // B online: its first write of a grade fails, and the app is closed right after.
            bool tried = false;
            CloudFaults cut = cutOff(QStringLiteral("/votes/"), 1);
            cut.beforeCall = [&tried](const QStringList &paths) {
                tried = tried || std::any_of(paths.cbegin(), paths.cend(), [](const QString &p) { return p.contains("/votes/"); });
            };
            b->localApp().setFaults(cut);
            const bool reached = tickUntil(*b, [&] { return tried; });
            b->dropEngine();
            b->localApp().setFaults({});
            QVERIFY(reached);
            QVERIFY(countRows(b->db(), "sync_outbox WHERE entityType = 'votes'") > 0);
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
        }
        if (QTest::currentTestFailed())
            return;

        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Abort);
        QVERIFY2(missing(onA, wanted).isEmpty(), qPrintable("missing " + missing(onA, wanted).join(", ") + "\nheld " + onA.join(", ")));
        if (shape.startsWith("Math and Term-1"))
            QVERIFY2(onA.filter(QRegularExpression(" 7 a1$")).isEmpty() && !onA.contains("period Term-1 *"), qPrintable(onA.join(", ")));
        QVERIFY2(periodFaults(a->db()).isEmpty(), qPrintable(periodFaults(a->db()).join(", ") + "\nheld " + onA.join(", ")));
        QVERIFY2(periodFaults(b->db()).isEmpty(), qPrintable(periodFaults(b->db()).join(", ") + "\nheld " + onB.join(", ")));
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
        for (SimDevice *d : {a.get(), b.get(), m_c.get()}) {
            if (shape.startsWith("periods refused")) {
                QCOMPARE(periodOfGrade(d->db(), "a1"), QStringLiteral("active holding its day"));
                QCOMPARE(periodOfGrade(d->db(), "b1"), QStringLiteral("active holding its day"));
            }
            if (shape == "new year's grade cut off") {
                QCOMPARE(periodOfGrade(d->db(), "b1"), QStringLiteral("active holding its day"));
                QCOMPARE(periodOfGrade(d->db(), "a1"), QStringLiteral("archived holding its day"));
            }
            if (shape.contains("brought back")) {
                // Whichever of the return and the deletion stands, a1 is in a period holding its
                // day: Term-1 where it is back, or the archived period made for it.
                QVERIFY2(periodOfGrade(d->db(), "a1").endsWith(" holding its day"), qPrintable(periodOfGrade(d->db(), "a1")));
                const qint64 term = periodNamed(d->db(), "Term-1");
                if (term > 0)
                    QCOMPARE(sql::scalar(d->db(), "SELECT periodId FROM votes WHERE notes = 'a1'").value_or(QVariant()).toLongLong(), term);
            }
        }
    }
    void movedAndRemadeRecordsMeetTheStudentsWork_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        // Both devices offline through the other's changes, then online in either order.
        for (const char *shape : {"Term-1 deleted here, shortened there so a1 falls out of it, graded there",
                 "Term-1 deleted here and graded in the period made for its grades, renamed there",
                 "Term-1 deleted here, renamed there and a1 deleted there",
                 "Term-1 deleted here, renamed there, then deleted again here once both are at rest",
                 "Term-1 deleted on both, graded there in the period made for its grades",
                 "Math deleted here, a1 moved there to Italian after the deletion",
                 "default periods on both, a period of the student over today's days there",
                 "default periods on both, a1's day moved here, a period of the student over its old day there",
                 "rollover here over a Term-1 reaching into the new year, a1 and Essay deleted there and a homework written",
                 "rollover here over a Term-1 reaching into the new year, a1's notes and Essay's notes changed there",
                 "rollover here over a Term-1 reaching into the new year, a1 moved there to a day of the closed year",
                 "rollover taken on both over a Term-1 reaching into the new year, the semester of today deleted there and graded on both",
                 "set-up's Math deleted here; nothing but the sign-in there, a grade under History moved to Math",
                 "a1 and Essay moved here to days of Term-0, Term-1 deleted there",
                 "a1 and Essay moved here to days of Term-0, Term-1 deleted there and brought back here by its rename",
                 "set-up's Math deleted here; nothing but the sign-in there, a grade and a homework entered under Math before the deletion"}) {
            rowsInBothOrders(shape);
        }
        // A's deletion goes up first; B has nothing but the sign-in and is closed in the middle of
        // its first run.
        QTest::newRow("set-up's Math deleted here; nothing but the sign-in there, a grade, a lesson and a homework under Math, "
                      "its first run closed in the middle")
            << "three kinds, first run closed" << true;
        // A goes online first.
        QTest::newRow("a1 deleted here, its notes changed there, the write bringing it back cut off right after it landed")
            << "a1 deleted here, its notes changed there" << true;
        // B stays offline until the restore is done.
        QTest::newRow("Term-1 deleted here, the move of its grade cut off and the app closed; a restore takes the account meanwhile")
            << "restore while the move waits" << true;
        // A's deletion is in the account before B starts.
        QTest::newRow("Math deleted here; nothing but the sign-in there, a grade under Math of its starting list")
            << "starting list's Math graded" << true;
    }

    // Records a device moves on its own (out of a deleted period and back into it when it is
    // brought back, out of an archived period into the new year's semester, to a subject made
    // again) meet what the other device's student did offline to the same records and periods:
    // deleted them, changed them, changed the period. What a student entered stays with the
    // values they gave it, what a student deleted stays deleted, the devices and a restore hold
    // the same, and no grade or event hides from the period of its day.
    void movedAndRemadeRecordsMeetTheStudentsWork()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const QString math = nameOf("math");
        const bool fresh = shape.startsWith("set-up's Math") || shape.startsWith("three kinds") || shape.startsWith("starting list");
        const bool regions = shape.startsWith("default periods");
        buildAccount(!regions, !regions, fresh);
        if (QTest::currentTestFailed())
            return;
        QStringList wanted;
        QStringList gone;
        // Why the row is known to break, and whether it breaks only in some runs.
        QString knownFault;
        bool intermittent = false;
        bool settled = false;
        const auto essayId = [](const QSqlDatabase &db) {
            return sql::scalar(db, "SELECT id FROM diary WHERE title = 'Essay'").value_or(QVariant(-1)).toString();
        };

        if (shape == "restore while the move waits") {
            // B is offline. A's student deletes Term-1: its deletion goes up, the move of a1 out
            // of it fails and A's app is closed. A third device restores the account, which
            // holds a1 in the deleted Term-1; then A opens again and B comes online.
            setOffline(*b, true);
            a->localApp().setFaults(cutOff(QStringLiteral("/votes/")));
            a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
            QVERIFY(tickUntil(*a, [&] {
                return countRows(a->db(), "sync_outbox WHERE entityType <> 'votes'") == 0
                    && countRows(a->db(), "sync_outbox WHERE entityType = 'votes' AND retryCount > 0") == 1;
            }));
            a->dropEngine();
            a->localApp().setFaults({});
            const QStringList onA = recordsOn(a->db());
            wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "event Essay ";
            gone << "period Term-1 *";
            QCOMPARE(restoreOntoC(kRoot, onA), onA);
            a->use();
            QVERIFY(a->startAndSettle());
            setOffline(*b, false);
            settled = settleWithThird(*m_c) && reopen();
        } else if (shape == "starting list's Math graded") {
            // B's student grades Math of the starting list after A's deletion of Math went up.
            // Math is made again for the grade; the rest of the starting list stays on B.
            LocalDatabaseService &storeA = a->use();
            storeA.deleteSubject(subjectNamed(storeA.database(), math));
            QVERIFY(drain(*a));
            QTest::qWait(5);
            LocalDatabaseService &store = useIn(*b, "en_US");
            addGrade(store, subjectNamed(store.database(), math), 8, -5, "b1");
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
            QCOMPARE(recordsOn(a->db()).filter(QRegularExpression("^subject ")),
                (QStringList{"subject " + nameOf("italian"), "subject " + math}));
        } else if (shape == "three kinds, first run closed") {
            // A's deletion of Math is in the account. B's student runs the set-up (Math and
            // History) and enters a grade, a lesson and a homework under Math; B's first start
            // is closed before it is done; B starts again.
            LocalDatabaseService &storeA = a->use();
            storeA.deleteSubject(subjectNamed(storeA.database(), math));
            QVERIFY(drain(*a));
            QTest::qWait(5);
            LocalDatabaseService &store = runSetUp(*b);
            const qint64 mathOnB = subjectNamed(store.database(), math);
            addGrade(store, mathOnB, 8, -5, "b1");
            addLesson(store, mathOnB, QStringLiteral("Week-B"), 2, 3);
            store.insertEvent(homeworkDue("Poem", "by heart", afternoonOf(4), mathOnB));
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1" << "event Poem by heart";
            closeWhileStarting(*b);
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
        } else {
            if (regions) {
                // Both online: A's student takes the default periods of Italy and grades a1 today,
                // which reaches B.
                LocalDatabaseService &storeA = useIn(*a, "it_IT");
                storeA.initializeDefaultScholasticPeriodsIfNeeded();
                addGrade(storeA, subjectNamed(storeA.database(), math), 7, -2, "a1");
                // The row of a1's day leaves Essay out: the other row has it.
                if (shape.contains("a1's day moved"))
                    storeA.deleteEvent(essayId(storeA.database()));
                useIn(*b, "it_IT");
                QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            }
            if (shape.startsWith("a1 and Essay moved")) {
                // Both online: A's student adds Term-0 before Term-1, which reaches B.
                a->use().insertScholasticPeriod(studentsPeriod("Term-0", -200, -61));
                QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            }
            if (shape.startsWith("rollover taken on both")) {
                // Both online: A's student takes the new school year, which reaches B.
                a->use();
                rollOver(kRoot);
                QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            }
            if (shape.startsWith("Math deleted here")) {
                // Both online: A's student puts a Math lesson in the timetable, which reaches B.
                LocalDatabaseService &storeA = a->use();
                addLesson(storeA, subjectNamed(storeA.database(), math), QStringLiteral("Week-A"), 2, 3);
                QVERIFY(m_devices.settle([&] { return countRows(b->db(), "timetable_hours WHERE day = 2 AND hour = 3") == 1; }));
            }
            setOffline(*a, true);
            setOffline(*b, true);
            QTest::qWait(5);
            if (regions && !shape.contains("a1's day moved")) {
                // B's student makes a period of their own over the days of a1 and Essay, which
                // archives the default period holding them; A's grades there, in the default
                // period it still holds active.
                LocalDatabaseService &storeA = a->use();
                addGrade(storeA, subjectNamed(storeA.database(), math), 6, -3, "a2");
                b->use().insertScholasticPeriod(studentsPeriod("Term-B", -10, 10));
                wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(-3) + " 6 a2" << "event Essay "
                       << "period Term-B " + dayText(-10) + ".." + dayText(10);
            } else if (regions) {
                // A's student moves a1 to a day a hundred days back; B's makes a period of their
                // own over a1's old day, which archives the default period holding it.
                LocalDatabaseService &storeA = a->use();
                QVERIFY(changeGrade(storeA, "a1", [](Vote &grade) {
                    grade.date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
                }));
                QTest::qWait(5);
                b->use().insertScholasticPeriod(studentsPeriod("Term-B", -10, 10));
                wanted << "grade " + math + " " + dayText(-100) + " 7 a1" << "period Term-B " + dayText(-10) + ".." + dayText(10);
            } else if (shape.startsWith("Math deleted here, a1 moved there")) {
                // After A's student deletes Math, B's, offline, puts a1 and the lesson under
                // Italian: neither is a record of the deleted subject.
                a->use().deleteSubject(subjectNamed(a->db(), math));
                QTest::qWait(5);
                LocalDatabaseService &storeB = b->use();
                QVERIFY(changeGrade(storeB, "a1", [&](Vote &grade) {
                    grade.subjectId = subjectNamed(storeB.database(), nameOf("italian"));
                }));
                const QList<QVariantMap> lessons = sql::select(storeB.database(), "SELECT * FROM timetable_hours WHERE day = 2 AND hour = 3");
                QCOMPARE(lessons.size(), 1);
                TimetableHour lesson = TimetableHour::fromMap(lessons.first());
                lesson.subjectId = subjectNamed(storeB.database(), nameOf("italian"));
                storeB.insertOrUpdateTimetableHour(lesson);
                wanted << "grade " + nameOf("italian") + " " + dayText(-2) + " 7 a1";
                gone << "subject " + math;
            } else if (shape.startsWith("Term-1 deleted on both")) {
                // Each device makes the same period for a1 and Essay; B's student grades in it.
                a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
                LocalDatabaseService &storeB = b->use();
                storeB.deleteScholasticPeriod(periodNamed(storeB.database(), "Term-1"));
                addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
                wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(-5) + " 8 b1" << "event Essay ";
                gone << "period Term-1 *";
            } else if (shape.startsWith("Term-1 deleted here")) {
                LocalDatabaseService &storeA = a->use();
                storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-1"));
                LocalDatabaseService &storeB = b->use();
                std::optional<ScholasticPeriod> term = storeB.getScholasticPeriod(periodNamed(storeB.database(), "Term-1"));
                QVERIFY(term);
                term->name = QStringLiteral("Term-R");
                if (shape.contains("shortened")) {
                    // a1 (two days ago) is no longer in it; b1 is.
                    term->to = QDateTime(QDate::currentDate().addDays(-4), QTime(0, 0));
                    storeB.updateScholasticPeriod(*term);
                    addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
                    wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(-5) + " 8 b1";
                } else if (shape.contains("graded in the period made")) {
                    addGrade(storeA, subjectNamed(storeA.database(), math), 6, -3, "a2");
                    storeB.updateScholasticPeriod(*term);
                    wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(-3) + " 6 a2";
                } else if (shape.contains("deleted again")) {
                    storeB.updateScholasticPeriod(*term);
                    wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "event Essay ";
                } else {
                    storeB.updateScholasticPeriod(*term);
                    storeB.deleteVote(gradeWithNotes(storeB.database(), "a1"));
                    gone << "grade " + math + " " + dayText(-2) + " 7 a1";
                }
            } else if (shape.startsWith("a1 and Essay moved")) {
                // A's student moves a1 and Essay to days of Term-0; B's deletes Term-1, which
                // moves them on B by their old days. Then, maybe, A's student renames Term-1,
                // which brings it back.
                LocalDatabaseService &storeA = a->use();
                QVERIFY(changeGrade(storeA, "a1", [](Vote &grade) {
                    grade.date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
                }));
                std::optional<EventDiary> essay = storeA.getEvent(essayId(storeA.database()));
                QVERIFY(essay);
                storeA.updateEvent(essay->copyWith({.date = QDateTime(QDate::currentDate().addDays(-90), QTime(15, 0))}));
                QTest::qWait(5);
                LocalDatabaseService &storeB = b->use();
                storeB.deleteScholasticPeriod(periodNamed(storeB.database(), "Term-1"));
                wanted << "grade " + math + " " + dayText(-100) + " 7 a1" << "event Essay " << "period Term-0 *";
                if (shape.endsWith("by its rename")) {
                    QTest::qWait(5);
                    std::optional<ScholasticPeriod> term = storeA.getScholasticPeriod(periodNamed(a->use().database(), "Term-1"));
                    QVERIFY(term);
                    term->name = QStringLiteral("Term-R");
                    a->use().updateScholasticPeriod(*term);
                    b->use();
                }
            } else if (shape.startsWith("a1 deleted here, its notes changed there")) {
                // A's student deletes a1 and A sends it; later, B's student, offline, changes its
                // notes. B comes online: its change brings a1 back, and B's connection drops right
                // after that write landed, before anything else; B's app is closed and opened
                // again online.
                LocalDatabaseService &storeA = a->use();
                storeA.deleteVote(gradeWithNotes(storeA.database(), "a1"));
                setOffline(*a, false);
                QVERIFY(drain(*a));
                QTest::qWait(5);
                LocalDatabaseService &storeB = b->use();
                const qint64 a1 = gradeWithNotes(storeB.database(), "a1");
                std::optional<Vote> grade = storeB.getVote(a1);
                QVERIFY(grade);
                grade->notes = QStringLiteral("a1-b");
                storeB.updateVote(*grade);
                wanted << "grade " + math + " " + dayText(-2) + " 7 a1-b";
                const QString path = "users/" + m_devices.uid + "/votes/" + QString::number(a1);
                bool landed = false;
                CloudFaults faults;
                faults.beforeCall = [&](const QStringList &) {
                    if (landed || !await(m_devices.admin->get(path)).exists)
                        return;
                    landed = true;
                    CloudFaults down;
                    down.offline = true;
                    b->localApp().setFaults(down);
                };
                b->localApp().setFaults(faults);
                b->use();
                QVERIFY(b->startAndSettle());
                QVERIFY(tickUntil(*b, [&] { return landed; }));
                b->dropEngine();
                setOffline(*b, false);
                letListenersCatchUp(300);
                b->use();
                QVERIFY(b->startAndSettle());
                settled = atRest() && reopen();
            } else if (shape.startsWith("rollover here")) {
                a->use();
                rollOver(kRoot);
                LocalDatabaseService &storeB = b->use();
                if (shape.contains("deleted there")) {
                    storeB.deleteVote(gradeWithNotes(storeB.database(), "a1"));
                    storeB.deleteEvent(essayId(storeB.database()));
                    storeB.insertEvent(homeworkDue("Poem", "by heart", afternoonOf(5)));
                    gone << "grade " + math + " " + dayText(-2) + " 7 a1" << "event Essay ";
                    wanted << "event Poem by heart";
                } else if (shape.contains("moved there")) {
                    QVERIFY(changeGrade(storeB, "a1", [](Vote &grade) {
                        grade.date = QDateTime(QDate::currentDate().addDays(schoolYearStart() - 20), QTime(10, 0));
                    }));
                    wanted << "grade " + math + " " + dayText(schoolYearStart() - 20) + " 7 a1";
                } else {
                    QVERIFY(changeGrade(storeB, "a1", [](Vote &grade) { grade.notes = QStringLiteral("a1-b"); }));
                    std::optional<EventDiary> essay = storeB.getEvent(essayId(storeB.database()));
                    QVERIFY(essay);
                    storeB.updateEvent(essay->copyWith({.notes = QStringLiteral("two pages")}));
                    wanted << "grade " + math + " " + dayText(-2) + " 7 a1-b" << "event Essay two pages";
                }
            } else if (shape.startsWith("rollover taken on both")) {
                LocalDatabaseService &storeA = a->use();
                addGrade(storeA, subjectNamed(storeA.database(), math), 6, -3, "a2");
                LocalDatabaseService &storeB = b->use();
                const std::optional<ScholasticPeriod> current = storeB.getCurrentScholasticPeriod();
                QVERIFY(current);
                storeB.deleteScholasticPeriod(*current->id);
                addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
                wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(-3) + " 6 a2"
                       << "grade " + math + " " + dayText(-5) + " 8 b1" << "event Essay ";
            } else if (shape.endsWith("before the deletion")) {
                // B's student runs the set-up (Math and History) and enters a grade and a homework
                // under Math; then A's deletes Math. Going up first, B's grade goes with the
                // deletion and the homework stays; going up after it, Math's create yields to the
                // deletion and is made again for them.
                LocalDatabaseService &storeB = runSetUp(*b);
                const qint64 mathOnB = subjectNamed(storeB.database(), math);
                addGrade(storeB, mathOnB, 8, -5, "b1");
                storeB.insertEvent(homeworkDue("Poem", "by heart", afternoonOf(4), mathOnB));
                QTest::qWait(5);
                a->use().deleteSubject(subjectNamed(a->db(), math));
                b->use();
                wanted << "event Poem by heart" << "subject " + nameOf("history");
                gone << "grade " + math + " " + dayText(-2) + " 7 a1";
                if (bFirst)
                    gone << "grade " + math + " " + dayText(-5) + " 8 b1";
                else
                    wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            } else {
                // A's student deletes Math; B's runs the set-up (Math and History), grades History
                // and then moves the grade to Math.
                a->use().deleteSubject(subjectNamed(a->db(), math));
                QTest::qWait(5);
                LocalDatabaseService &storeB = runSetUp(*b);
                std::optional<Vote> grade = storeB.getVote(addGrade(storeB, subjectNamed(storeB.database(), nameOf("history")), 8, -5, "b1"));
                QVERIFY(grade);
                grade->subjectId = subjectNamed(storeB.database(), math);
                storeB.updateVote(*grade);
                wanted << "subject " + math << "subject " + nameOf("history") << "grade " + math + " " + dayText(-5) + " 8 b1";
                gone << "grade " + math + " " + dayText(-2) + " 7 a1";
            }
            if (QTest::currentTestFailed())
                return;
            if (!shape.startsWith("a1 deleted here"))
                settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            if (settled && shape.contains("deleted again")) {
                // Whichever stood, A's student deletes the period that holds a1 now, if it is
                // not the one made for its grades.
                const qint64 holding = sql::scalar(a->db(), "SELECT periodId FROM votes WHERE notes = 'a1'").value_or(QVariant(-1)).toLongLong();
                const qint64 renamed = periodNamed(a->db(), "Term-R");
                if (renamed > 0) {
                    QCOMPARE(holding, renamed);
                    a->use().deleteScholasticPeriod(renamed);
                    gone << "period Term-R *";
                }
                settled = atRest() && reopen();
            }
        }
        if (QTest::currentTestFailed())
            return;

        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        // An event of a day an active period holds is in a period holding its day, as a grade is
        // (an archived one keeps what it holds), on every device.
        const auto eventsOutOfTheirPeriod = [](const QSqlDatabase &db) {
            struct Span {
                qint64 id;
                QDate first;
                QDate last;
            };
            QList<Span> active;
            QList<Span> archived;
            for (const QVariantMap &row : sql::select(db,
                     "SELECT id, \"from\", \"to\", IFNULL(archived, 0) AS archived FROM scholastic_periods WHERE deletedAt IS NULL"))
                (row.value("archived").toLongLong() ? archived : active)
                    .append({row.value("id").toLongLong(), localDay(row.value("from")), localDay(row.value("to"))});
            QStringList out;
            // An event kept without period (it goes up with the period of its day) has none to miss.
            for (const QVariantMap &row : sql::select(db, "SELECT title, date, periodId FROM diary WHERE deletedAt IS NULL AND periodId IS NOT NULL")) {
                const QDate day = localDay(row.value("date"));
                const qint64 periodId = row.value("periodId").toLongLong();
                const bool anyHolds = std::any_of(active.cbegin(), active.cend(), [&](const Span &p) { return p.first <= day && day <= p.last; });
                const auto holdsIt = [&](const Span &p) { return p.id == periodId && p.first <= day && day <= p.last; };
                const bool inItsPeriod = std::any_of(active.cbegin(), active.cend(), holdsIt)
                    || std::any_of(archived.cbegin(), archived.cend(), holdsIt);
                if (anyHolds && !inItsPeriod)
                    out << row.value("title").toString() + " of " + day.toString(Qt::ISODate) + " in " + QString::number(periodId);
            }
            return out;
        };
        // What a student entered and the devices do not hold as they left it, or hold where its
        // day is not.
        QStringList wrong;
        for (const QString &line : missing(onA, wanted))
            wrong << "missing " + line;
        for (const QString &line : present(onA, gone) + present(onB, gone))
            wrong << "back " + line;
        wrong << periodFaults(a->db()) << periodFaults(b->db()) << eventsOutOfTheirPeriod(a->db()) << eventsOutOfTheirPeriod(b->db());
        if (!knownFault.isEmpty() && (!intermittent || !wrong.isEmpty()))
            QEXPECT_FAIL("", qPrintable(knownFault), Abort);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ") + "\nA holds " + onA.join(", ") + "\nB holds " + onB.join(", ")));
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
        for (SimDevice *d : {a.get(), b.get(), m_c.get()}) {
            if (shape.startsWith("three kinds") || (shape.endsWith("before the deletion") && !bFirst))
                QCOMPARE(subjectOfPoem(d->db()), math);
            if (shape.startsWith("three kinds"))
                QCOMPARE(lessonsOn(d->db()), QStringList{"lesson " + math + " 2/3 "});
            // The lesson B's student put under Italian stays there.
            if (shape.startsWith("Math deleted here, a1 moved there"))
                QCOMPARE(lessonsOn(d->db()), QStringList{"lesson " + nameOf("italian") + " 2/3 "});
            QVERIFY2(eventsOutOfTheirPeriod(d->db()).isEmpty(), qPrintable(eventsOutOfTheirPeriod(d->db()).join(", ")));
            // Every grade is in a period that holds its day.
            for (const QVariantMap &row : sql::select(d->db(), "SELECT notes FROM votes WHERE deletedAt IS NULL"))
                QVERIFY2(periodOfGrade(d->db(), row.value("notes").toString()).endsWith(" holding its day"),
                    qPrintable(row.value("notes").toString() + ": " + periodOfGrade(d->db(), row.value("notes").toString())));
            if (shape.startsWith("rollover here") && gone.isEmpty() && !shape.contains("moved there"))
                QCOMPARE(periodOfGrade(d->db(), shape.contains("notes") ? "a1-b" : "a1"), QStringLiteral("active holding its day"));
            // Where the renamed Term-1 stands (its rename brought it back), the grades its deletion
            // moved out, and the one saved meanwhile in the period made for them, are back in it.
            const qint64 renamed = periodNamed(d->db(), "Term-R");
            if (shape.startsWith("Term-1 deleted here") && !shape.contains("shortened") && renamed > 0) {
                for (const QVariantMap &row : sql::select(d->db(), "SELECT notes, periodId FROM votes WHERE deletedAt IS NULL"))
                    QVERIFY2(row.value("periodId").toLongLong() == renamed, qPrintable(row.value("notes").toString() + " not in Term-R"));
            }
        }
    }

    void aStudentMeetsTheLatestSyncRules_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        // B goes online first in these: the deletion is placed by the devices' clocks since
        // their start, which a restart begins again.
        QTest::newRow("Math deleted here on a clock an hour ahead, A restarted offline and its clock set right; "
                      "a set-up there grades Math ten minutes after the deletion")
            << "A restarted, its clock set right" << true;
        QTest::newRow("Math deleted here; a set-up there grades Math ten minutes after on a clock an hour behind, "
                      "B restarted offline and its clock set right")
            << "B restarted, its clock set right" << true;
        QTest::newRow("a set-up there grades Math; ten minutes later Math deleted here on a clock an hour behind, "
                      "A restarted offline and its clock set right")
            << "entered before, A restarted, its clock set right" << true;
        // A stays offline until the hook brings it online, or until B sent its work.
        QTest::newRow("Math deleted here; nothing but the sign-in there, a grade and a lesson under its starting list's Math, "
                      "the deletion going up between its first upload's look at Math and its write")
            << "deletion between the look and the write" << true;
        QTest::newRow("Math deleted here offline; nothing but the sign-in there, a grade and a lesson under its starting list's Math "
                      "after the deletion, B online first")
            << "starting list's Math graded before the deletion goes up" << true;
        // A stays online.
        QTest::newRow("Math renamed here; nothing but the sign-in there, a grade under its starting list's Math, "
                      "its live queries failing through the first run, the app left open")
            << "deaf first run, left open" << false;
        QTest::newRow("Math renamed here; nothing but the sign-in there, a grade under its starting list's Math, "
                      "its live queries failing through the first run, the app closed and opened again")
            << "deaf first run, closed" << false;
        QTest::newRow("Math deleted here; nothing but the sign-in there, a grade under its starting list's Math after the deletion, "
                      "its live queries failing through the first run, the app left open")
            << "deaf first run under a deletion, left open" << false;
        QTest::newRow("Math deleted here; nothing but the sign-in there, a set-up (Math and History) graded in Math after the "
                      "deletion, its live queries failing through the first run, the app closed and opened again")
            << "deaf first run under a deletion, a set-up, closed" << false;
        QTest::newRow("Term-1 deleted here; nothing but the sign-in there, a grade of Term-1's days, its live queries failing "
                      "through the first run, the app left open")
            << "deaf first run under a period's deletion, left open" << false;
        QTest::newRow("Math deleted here; nothing but the sign-in there, its starting list's Math renamed and graded after the deletion")
            << "starting list's Math renamed and graded" << false;
        QTest::newRow("nothing but the sign-in there, its starting list's Math deleted before its first start")
            << "starting list's Math deleted" << false;
        // Both offline through the other's changes, then online in either order.
        for (const char *both : {"Term-1 deleted and a1's notes changed here, a1's value and day (into Term-0) changed there",
                 "Term-1 and Term-0 deleted here, a1 and Essay moved there to days of Term-0",
                 "Math and Italian deleted here, a1 moved there to Italian after both deletions",
                 "the timetable deleted here, a lesson added to it and another's classroom changed there",
                 "Term-1 deleted and Term-Z added here over days before every period, a1 moved there to one of them"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(both) + ", A online first")) << QString::fromLatin1(both) << false;
            QTest::newRow(qPrintable(QString::fromLatin1(both) + ", B online first")) << QString::fromLatin1(both) << true;
        }
        // A goes online first; B's change lands while A sends the deletes of Math's records.
        QTest::newRow("Math deleted here, a1 moved there to Italian after the deletion, the move landing between A's look at a1 "
                      "and its delete")
            << "moved between the look and the delete" << false;
        QTest::newRow("Math deleted here, h entered there before and moved to Italian after the deletion, the move landing "
                      "between the query of A's sweep of Math's grades and its delete of h")
            << "entered there, moved between the query and the delete" << false;
        QTest::newRow("Term-1 deleted here, a1 moved there to a day of Term-0, the move landing between A's look at a1's day "
                      "and A's move of a1 out of Term-1")
            << "day moved between the look and the move" << false;
        // B stays offline until the restore is done.
        QTest::newRow("Term-1 deleted here, the move of a1 cut off and the app closed; a restore takes the account and moves a1 "
                      "to a day of Term-0; A opened again")
            << "a restore moves a1 while the move waits" << false;
    }

    // What a student does on two phones meets the newest sync rules: a subject's deletion placed by
    // the time since the device's start, on a phone restarted while offline whose clock the
    // restart set right; a first upload of a phone with nothing but the sign-in, whose live
    // queries do not answer, or under which the deletion of a parent goes up; a period's deletion
    // whose moves meet the other phone's changes of the same record. What a student entered stays
    // with the values they gave it, what a student deleted stays deleted, and both phones and a
    // restore hold the same.
    void aStudentMeetsTheLatestSyncRules()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const bool clocks = shape.contains("restarted");
        const bool fresh = clocks || shape.startsWith("deletion between") || shape.startsWith("deaf") || shape.startsWith("starting list");
        buildAccount(true, true, fresh);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        const qint64 minute = 60 * 1000;
        const qint64 hour = 60 * minute;
        QStringList wanted;
        QStringList gone;
        // The whole account as it must stand, where the row knows it.
        QStringList account;
        // Why the row is known to break.
        QString knownFault;
        bool settled = false;
        // The lessons a student sees: subject and slot.
        const auto lessonsOn = [](const QSqlDatabase &db) {
            QStringList lines;
            for (const QVariantMap &row : sql::select(db,
                     "SELECT s.subject, h.day, h.hour FROM timetable_hours h LEFT JOIN subjects s ON s.id = h.subjectId "
                     "AND s.deletedAt IS NULL"))
                lines << QStringLiteral("lesson %1 %2/%3").arg(row.value("subject").toString(), row.value("day").toString(),
                             row.value("hour").toString());
            lines.sort();
            return lines;
        };
        QStringList wantedLessons;

        if (clocks) {
            // Each phone keeps its own time. A's student deletes Math offline; B, with nothing but
            // the sign-in, runs the set-up (Math and History) and grades Math. The phone whose
            // clock was off is restarted while offline, and the restart sets its clock right.
            Clock::setInstance(std::make_unique<SkewedClock>());
            setOffline(*a, true);
            const bool enteredBefore = shape.startsWith("entered before");
            const auto setUpAndGrade = [&] {
                LocalDatabaseService &store = useIn(*b, "en_US");
                store.overrideSubjects(chosen({"math", "history"}));
                markSetUp(*b);
                addGrade(store, subjectNamed(store.database(), math), 8, -5, "b1");
            };
            const auto restart = [&](SimDevice &d) {
                d.dropEngine();
                // The clock since the start counts again from the new start, a minute ago.
                d.use();
                d.timePassedMs -= Clock::instance().sinceBoot().value_or(SinceBoot{}).ms - minute;
                d.bootId = QStringLiteral("second start");
            };
            // A phone's clock since its start begins again with a restart: neither phone can then
            // place the deletion and the grade on one time line but by the wall clocks, which
            // were off when the student acted.
            knownFault = QStringLiteral("after a restart the deletion and the entry are placed by clocks that were off");
            if (enteredBefore) {
                setUpAndGrade();
                timePasses(10 * minute);
                a->clockSkewMs = -hour;
                a->use().deleteSubject(subjectNamed(a->db(), math));
                restart(*a);
                a->clockSkewMs += hour;
                gone << "subject " + math << "grade *";
            } else {
                if (shape.startsWith("A restarted"))
                    a->clockSkewMs = hour;
                else
                    b->clockSkewMs = -hour;
                a->use().deleteSubject(subjectNamed(a->db(), math));
                timePasses(10 * minute);
                setUpAndGrade();
                if (shape.startsWith("A restarted")) {
                    restart(*a);
                    a->clockSkewMs -= hour;
                } else {
                    restart(*b);
                    b->clockSkewMs += hour;
                }
                wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
                gone << "grade " + math + " " + dayText(-2) + " 7 a1";
            }
            wanted << "subject " + nameOf("history") << "event Essay ";
            timePasses(90 * minute);
            b->use();
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            settled = reconnect(*b, *a) && reopen();
        } else if (shape.startsWith("deletion between")) {
            // A's student deletes Math offline. B's, with nothing but the sign-in, then enters a
            // grade and a lesson under Math of its starting list. B's first upload looks at Math
            // (there) and, as it writes the first of them, A comes online and its deletion goes up.
            setOffline(*a, true);
            QTest::qWait(5);
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QTest::qWait(5);
            LocalDatabaseService &store = useIn(*b, "en_US");
            const qint64 mathOnB = subjectNamed(store.database(), math);
            QVERIFY(mathOnB > 0);
            addGrade(store, mathOnB, 8, -5, "b1");
            addLesson(store, mathOnB, QStringLiteral("Week-B"), 2, 3);
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1" << "event Essay ";
            wantedLessons << "lesson " + math + " 2/3";
            gone << "grade " + math + " " + dayText(-2) + " 7 a1";
            bool landed = false;
            CloudFaults faults;
            faults.beforeCall = [&](const QStringList &paths) {
                const bool child = std::any_of(paths.cbegin(), paths.cend(),
                    [](const QString &p) { return p.contains("/votes/") || p.contains("/timetable_hours/"); });
                if (landed || !child)
                    return;
                landed = true;
                setOffline(*a, false);
                QVERIFY(drain(*a));
                b->use();
            };
            b->localApp().setFaults(faults);
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            b->localApp().setFaults({});
            QVERIFY(landed);
            settled = m_devices.settle([&] {
                return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
            }) && reopen();
        } else if (shape == "starting list's Math graded before the deletion goes up") {
            // A's student deletes Math offline. B's, with nothing but the sign-in, then enters a
            // grade and a lesson under Math of its starting list; B goes online and sends them
            // under the account's Math; then A goes online.
            setOffline(*a, true);
            QTest::qWait(5);
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QTest::qWait(5);
            LocalDatabaseService &store = useIn(*b, "en_US");
            const qint64 mathOnB = subjectNamed(store.database(), math);
            QVERIFY(mathOnB > 0);
            addGrade(store, mathOnB, 8, -5, "b1");
            addLesson(store, mathOnB, QStringLiteral("Week-B"), 2, 3);
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1" << "event Essay ";
            wantedLessons << "lesson " + math + " 2/3";
            gone << "grade " + math + " " + dayText(-2) + " 7 a1";
            b->use();
            QVERIFY(b->startAndSettle());
            QVERIFY(drain(*b));
            QVERIFY(recordsOn(b->db()).contains("grade " + math + " " + dayText(-5) + " 8 b1"));
            settled = reconnect(*a, *b) && reopen();
        } else if (shape.startsWith("starting list's Math")) {
            // B has nothing but the sign-in and has not started. A's student deletes Math and A
            // sends it; then B's student renames Math of B's starting list and grades in it, or
            // deletes it (the account's Math stays: B's student deleted a row B seeded, which
            // held nothing).
            const bool deleted = shape.endsWith("deleted");
            if (!deleted) {
                LocalDatabaseService &storeA = a->use();
                storeA.deleteSubject(subjectNamed(storeA.database(), math));
                QVERIFY(drain(*a));
                QTest::qWait(5);
            }
            account = recordsOn(a->db());
            LocalDatabaseService &store = useIn(*b, "en_US");
            const qint64 mathOnB = subjectNamed(store.database(), math);
            QVERIFY(mathOnB > 0);
            if (deleted) {
                store.deleteSubject(mathOnB);
            } else {
                store.updateSubject(mathOnB, {{"subject", "Algebra-B"}});
                addGrade(store, mathOnB, 8, -5, "b1");
                account << "subject Algebra-B" << "grade Algebra-B " + dayText(-5) + " 8 b1";
                account.sort();
            }
            b->use();
            QVERIFY(b->startAndSettle());
            settled = m_devices.settle([&] {
                return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
            }) && reopen();
            wanted = account;
        } else if (shape.startsWith("deaf")) {
            // B has nothing but the sign-in; its student grades Math of its starting list. Its
            // calls pass but every live query fails through its first run, so its start's wait
            // ends without the account's records; A's student renames Math meanwhile. The live
            // queries come back with the app open, or at its next start. The account then holds
            // what it held and b1, none of B's starting list.
            // Or A's student deletes Math, and B's grades in it after: Math is made again for it.
            // Or A's student deletes Term-1 (a1 and Essay move) and B's grades one of its days.
            const bool underDeletion = shape.contains("under a deletion");
            const bool periodGone = shape.contains("under a period's deletion");
            LocalDatabaseService &storeA = a->use();
            if (underDeletion)
                storeA.deleteSubject(subjectNamed(storeA.database(), math));
            else if (periodGone)
                storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-1"));
            else
                storeA.updateSubject(subjectNamed(storeA.database(), math), {{"subject", "Analisi-A"}});
            QVERIFY(drain(*a));
            QTest::qWait(5);
            account = recordsOn(a->db());
            LocalDatabaseService &store = useIn(*b, "en_US");
            if (shape.contains("a set-up")) {
                store.overrideSubjects(chosen({"math", "history"}));
                markSetUp(*b);
                account << "subject " + nameOf("history");
            }
            addGrade(store, subjectNamed(store.database(), math), 8, -5, "b1");
            if (underDeletion)
                account << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            else if (periodGone)
                account << "grade " + math + " " + dayText(-5) + " 8 b1";
            else
                account << "grade Analisi-A " + dayText(-5) + " 8 b1";
            account.sort();
            CloudFaults deaf;
            deaf.failCode = QStringLiteral("unavailable");
            deaf.failMessage = QStringLiteral("cut off");
            deaf.pathContains = QStringLiteral("no path holds this");
            b->localApp().setFaults(deaf);
            QVERIFY(b->startWithoutTheCloud());
            for (int i = 0; i < 3; ++i) {
                b->nowMs += SyncEngine::kTickMs;
                b->use();
                await(b->engine().tick());
                letListenersCatchUp(50);
            }
            if (shape.endsWith("closed"))
                b->dropEngine();
            b->localApp().setFaults({});
            b->use();
            if (shape.endsWith("closed"))
                QVERIFY(b->startAndSettle());
            settled = m_devices.settle([&] {
                return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
            }) && reopen();
            wanted = account;
            if (periodGone) {
                // The periods a rule made for the moved grades on each phone meet: one of them stays,
                // whichever the fixed order keeps.
                wanted = account.filter(QRegularExpression("^(?!period )"));
                account.clear();
            }
        } else if (shape.startsWith("entered there, moved between")) {
            // A offline: B's student enters h under Math, which goes up. Offline, A's student
            // deletes Math; later B's moves h to Italian. A goes online: the delete of Math goes
            // up and its sweep of Math's grades in the cloud finds h; B's move lands after that
            // query, before A's delete of h. h is no grade of Math any more and stays.
            setOffline(*a, true);
            LocalDatabaseService &storeB = b->use();
            const qint64 h = addGrade(storeB, subjectNamed(storeB.database(), math), 8, -3, "h");
            QVERIFY(drain(*b));
            setOffline(*b, true);
            LocalDatabaseService &storeA = a->use();
            storeA.deleteSubject(subjectNamed(storeA.database(), math));
            QTest::qWait(5);
            b->use();
            QVERIFY(changeGrade(storeB, "h", [&](Vote &grade) { grade.subjectId = subjectNamed(storeB.database(), nameOf("italian")); }));
            gone << "subject " + math << "grade " + math + " *";
            wanted << "grade " + nameOf("italian") + " " + dayText(-3) + " 8 h";
            const QString hPath = "/votes/" + QString::number(h);
            int calls = 0;
            const CloudFaults faults = bLandsAtCall(hPath, 1, calls);
            setOffline(*a, false);
            a->localApp().setFaults(faults);
            QVERIFY(drain(*a));
            a->localApp().setFaults({});
            QVERIFY2(calls >= 1, qPrintable(QString::number(calls)));
            settled = m_devices.settle([&] {
                return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
            }) && reopen();
        } else if (shape.startsWith("Math and Italian deleted") || shape.startsWith("moved between")) {
            // Offline, A's student deletes Math (a1 with it) and maybe Italian; later B's moves a1
            // to Italian. a1 is no record of the deleted Math any more and stays under Italian,
            // also where B's move lands as A sends the delete of a1: after A's look at a1 in the
            // cloud, before its delete. A deleted Italian too, before B's move and without it in
            // view: Italian is made again as the student's own and holds a1.
            const qint64 a1 = gradeWithNotes(a->db(), "a1");
            setOffline(*a, true);
            setOffline(*b, true);
            LocalDatabaseService &storeA = a->use();
            storeA.deleteSubject(subjectNamed(storeA.database(), math));
            const bool both = shape.startsWith("Math and Italian");
            if (both)
                storeA.deleteSubject(subjectNamed(storeA.database(), nameOf("italian")));
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            std::optional<Vote> grade = storeB.getVote(a1);
            QVERIFY(grade);
            grade->subjectId = subjectNamed(storeB.database(), nameOf("italian"));
            storeB.updateVote(*grade);
            gone << "subject " + math;
            wanted << "grade " + nameOf("italian") + " " + dayText(-2) + " 7 a1";
            if (both) {
                settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            } else {
                const QString a1Path = "/votes/" + QString::number(a1);
                int calls = 0;
                const CloudFaults faults = bLandsAtCall(a1Path, 2, calls);
                setOffline(*a, false);
                a->localApp().setFaults(faults);
                QVERIFY(drain(*a));
                a->localApp().setFaults({});
                QVERIFY2(calls >= 2, qPrintable(QString::number(calls)));
                settled = m_devices.settle([&] {
                    return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
                }) && reopen();
            }
        } else if (shape.startsWith("day moved between")) {
            // Both online: A's student adds Term-0 before Term-1, which reaches B. Offline, A's
            // student deletes Term-1 (a1 moves to the period of its day); B's moves a1 to a day
            // of Term-0. A goes online: B's move lands after A looked at a1's day in the cloud,
            // before A's move of a1 is written.
            a->use().insertScholasticPeriod(studentsPeriod("Term-0", -200, -61));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            const qint64 a1 = gradeWithNotes(a->db(), "a1");
            setOffline(*a, true);
            setOffline(*b, true);
            a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            std::optional<Vote> grade = storeB.getVote(a1);
            QVERIFY(grade);
            grade->date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
            storeB.updateVote(*grade);
            wanted << "grade " + math + " " + dayText(-100) + " 7 a1" << "event Essay " << "period Term-0 *";
            gone << "period Term-1 *";
            const QString a1Path = "/votes/" + QString::number(a1);
            int calls = 0;
            const CloudFaults faults = bLandsAtCall(a1Path, 2, calls);
            setOffline(*a, false);
            a->localApp().setFaults(faults);
            QVERIFY(drain(*a));
            a->localApp().setFaults({});
            QVERIFY2(calls >= 2, qPrintable(QString::number(calls)));
            setOffline(*b, false);
            settled = m_devices.settle([&] {
                return !a->engine().startWorkPending() && !b->engine().startWorkPending() && recordsOn(a->db()) == recordsOn(b->db());
            }) && reopen();
        } else if (shape.startsWith("a restore moves a1")) {
            // Both online: A's student adds Term-0 before Term-1, which reaches B; B goes offline.
            // A's student deletes Term-1: its deletion goes up, the move of a1 out of it fails and
            // A's app is closed. A third phone restores the account, and its student moves a1
            // to a day of Term-0. A opens again, then B comes online.
            a->use().insertScholasticPeriod(studentsPeriod("Term-0", -200, -61));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            setOffline(*b, true);
            CloudFaults cut;
            cut.failCode = QStringLiteral("unavailable");
            cut.failMessage = QStringLiteral("cut off");
            cut.pathContains = QStringLiteral("/votes/");
            a->localApp().setFaults(cut);
            a->use().deleteScholasticPeriod(periodNamed(a->db(), "Term-1"));
            QVERIFY(waitUntil([&] {
                a->nowMs += SyncEngine::kTickMs;
                a->use();
                await(a->engine().tick());
                letListenersCatchUp(50);
                return countRows(a->db(), "sync_outbox WHERE entityType <> 'votes'") == 0
                    && countRows(a->db(), "sync_outbox WHERE entityType = 'votes' AND retryCount > 0") == 1;
            }, 20000));
            a->dropEngine();
            a->localApp().setFaults({});
            const QStringList onA = recordsOn(a->db());
            QCOMPARE(restoreOntoC(kRoot, onA), onA);
            LocalDatabaseService &storeC = m_c->use();
            std::optional<Vote> grade = storeC.getVote(gradeWithNotes(storeC.database(), "a1"));
            QVERIFY(grade);
            grade->date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
            storeC.updateVote(*grade);
            QVERIFY(drain(*m_c));
            wanted << "grade " + math + " " + dayText(-100) + " 7 a1" << "event Essay " << "period Term-0 *";
            gone << "period Term-1 *";
            a->use();
            QVERIFY(a->startAndSettle());
            setOffline(*b, false);
            settled = settleWithThird(*m_c) && reopen();
        } else if (shape.startsWith("Term-1 deleted and Term-Z added")) {
            // Offline, A's student deletes Term-1 (a1 moves) and adds Term-Z over days before
            // every period; B's moves a1 to one of those days, for which B holds no period and
            // makes one. a1 ends in Term-Z everywhere.
            setOffline(*a, true);
            setOffline(*b, true);
            LocalDatabaseService &storeA = a->use();
            storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-1"));
            storeA.insertScholasticPeriod(studentsPeriod("Term-Z", -320, -280));
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            std::optional<Vote> grade = storeB.getVote(gradeWithNotes(storeB.database(), "a1"));
            QVERIFY(grade);
            grade->date = QDateTime(QDate::currentDate().addDays(-300), QTime(10, 0));
            storeB.updateVote(*grade);
            wanted << "grade " + math + " " + dayText(-300) + " 7 a1" << "event Essay "
                   << "period Term-Z " + dayText(-320) + ".." + dayText(-280);
            gone << "period Term-1 *";
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        } else if (shape.startsWith("the timetable deleted")) {
            // Both online: A's student puts a Math lesson in a timetable, which reaches B.
            // Offline, A's student deletes the timetables; B's adds a lesson to it and changes the
            // first one's classroom. The timetable's deletion takes its lessons everywhere.
            LocalDatabaseService &storeA = a->use();
            addLesson(storeA, subjectNamed(storeA.database(), math), QStringLiteral("Week-A"), 2, 3);
            QVERIFY(m_devices.settle([&] { return countRows(b->db(), "timetable_hours WHERE day = 2 AND hour = 3") == 1; }));
            setOffline(*a, true);
            setOffline(*b, true);
            a->use().deleteAllTimetables();
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            const QList<QVariantMap> rows = sql::select(storeB.database(), "SELECT * FROM timetable_hours WHERE day = 2 AND hour = 3");
            QCOMPARE(rows.size(), 1);
            TimetableHour lesson = TimetableHour::fromMap(rows.first());
            lesson.classroom = QStringLiteral("B12");
            storeB.insertOrUpdateTimetableHour(lesson);
            TimetableHour added;
            added.timetableId = lesson.timetableId;
            added.day = 4;
            added.hour = 5;
            added.subjectId = subjectNamed(storeB.database(), nameOf("italian"));
            storeB.insertOrUpdateTimetableHour(added);
            wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "event Essay ";
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            for (SimDevice *d : {a.get(), b.get()})
                QCOMPARE(countRows(d->db(), "timetables") + countRows(d->db(), "timetable_hours"), 0);
        } else if (shape.startsWith("Term-1 and Term-0 deleted")) {
            // Both online: A's student adds Term-0 before Term-1, which reaches B. Offline, A's
            // student deletes both terms; B's moves a1 and Essay to days of Term-0. Each stays, in
            // a period that holds its day.
            a->use().insertScholasticPeriod(studentsPeriod("Term-0", -200, -61));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            setOffline(*a, true);
            setOffline(*b, true);
            LocalDatabaseService &storeA = a->use();
            storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-1"));
            storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-0"));
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            std::optional<Vote> grade = storeB.getVote(gradeWithNotes(storeB.database(), "a1"));
            QVERIFY(grade);
            grade->date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
            storeB.updateVote(*grade);
            const QString essay = sql::scalar(storeB.database(), "SELECT id FROM diary WHERE title = 'Essay'").value_or(QVariant()).toString();
            std::optional<EventDiary> event = storeB.getEvent(essay);
            QVERIFY(event);
            storeB.updateEvent(event->copyWith({.date = QDateTime(QDate::currentDate().addDays(-90), QTime(15, 0))}));
            wanted << "grade " + math + " " + dayText(-100) + " 7 a1" << "event Essay ";
            gone << "period Term-1 *" << "period Term-0 *";
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        } else {
            // Both online: A's student adds Term-0 before Term-1, which reaches B. Offline, A's
            // student deletes Term-1 (a1 and Essay move) and changes a1's notes; B's changes a1's
            // value and moves it to a day of Term-0.
            a->use().insertScholasticPeriod(studentsPeriod("Term-0", -200, -61));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            setOffline(*a, true);
            setOffline(*b, true);
            LocalDatabaseService &storeA = a->use();
            storeA.deleteScholasticPeriod(periodNamed(storeA.database(), "Term-1"));
            std::optional<Vote> mine = storeA.getVote(gradeWithNotes(storeA.database(), "a1"));
            QVERIFY(mine);
            mine->notes = QStringLiteral("a1-a");
            storeA.updateVote(*mine);
            QTest::qWait(5);
            LocalDatabaseService &storeB = b->use();
            std::optional<Vote> theirs = storeB.getVote(gradeWithNotes(storeB.database(), "a1"));
            QVERIFY(theirs);
            theirs->vote = 9;
            theirs->date = QDateTime(QDate::currentDate().addDays(-100), QTime(10, 0));
            storeB.updateVote(*theirs);
            wanted << "grade " + math + " " + dayText(-100) + " 9 a1-a" << "event Essay " << "period Term-0 *";
            gone << "period Term-1 *";
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
        }
        if (QTest::currentTestFailed())
            return;

        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        // A row known to break may break by the phones never agreeing.
        if (!knownFault.isEmpty() && !settled)
            QEXPECT_FAIL("", qPrintable(knownFault), Abort);
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        QCOMPARE(lessonsOn(b->db()), lessonsOn(a->db()));
        // What a student entered and the phones do not hold as they left it, what a student
        // deleted and is back, and what hides from the period of its day.
        QStringList wrong;
        for (const QString &line : missing(onA, wanted) + missing(lessonsOn(a->db()), wantedLessons))
            wrong << "missing " + line;
        for (const QString &line : present(onA, gone) + present(onB, gone))
            wrong << "back " + line;
        if (!account.isEmpty() && onA != account)
            wrong << "the account holds " + onA.join(", ");
        wrong << periodFaults(a->db()) << periodFaults(b->db());
        if (!knownFault.isEmpty())
            QEXPECT_FAIL("", qPrintable(knownFault), Abort);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ") + "\nA holds " + onA.join(", ") + "\nB holds " + onB.join(", ")));
        // A phone that restores the account now (a fourth one where a third took part).
        const bool thirdTookPart = m_c != nullptr;
        QCOMPARE(restoreOnto(thirdTookPart ? m_appD : m_appC, thirdTookPart ? m_d : m_c, thirdTookPart ? "d" : "c", kRoot, onA), onA);
        SimDevice *const restored = thirdTookPart ? m_d.get() : m_c.get();
        QCOMPARE(lessonsOn(restored->db()), lessonsOn(a->db()));
        // Essay, where an active period holds its day, is in one that does (or in none: it goes
        // up with the period of its day).
        const auto essayOutOfItsPeriod = [](const QSqlDatabase &db) {
            const QList<QVariantMap> rows = sql::select(db,
                "SELECT d.date, d.periodId, p.\"from\", p.\"to\", IFNULL(p.archived, 0) AS archived FROM diary d "
                "LEFT JOIN scholastic_periods p ON p.id = d.periodId AND p.deletedAt IS NULL WHERE d.title = 'Essay'");
            if (rows.isEmpty() || rows.first().value("periodId").isNull())
                return false;
            const QDate day = localDay(rows.first().value("date"));
            const bool anyHolds = !sql::select(db,
                "SELECT id FROM scholastic_periods WHERE IFNULL(archived, 0) = 0 AND deletedAt IS NULL AND \"from\" <= ? AND \"to\" >= ?",
                {QDateTime(day, QTime(23, 59)).toMSecsSinceEpoch(), QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch()}).isEmpty();
            const QVariantMap &row = rows.first();
            const bool holds = !row.value("from").isNull() && localDay(row.value("from")) <= day && day <= localDay(row.value("to"));
            return anyHolds && !holds;
        };
        for (SimDevice *d : {a.get(), b.get(), restored})
            QVERIFY2(!essayOutOfItsPeriod(d->db()), "Essay is not in a period of its day");
        if (shape.startsWith("day moved between") || shape.startsWith("a restore moves a1") || shape.contains("Term-Z")) {
            const char *term = shape.contains("Term-Z") ? "Term-Z" : "Term-0";
            for (SimDevice *d : {a.get(), b.get(), restored})
                QCOMPARE(sql::scalar(d->db(), "SELECT periodId FROM votes WHERE notes = 'a1'").value_or(QVariant()).toLongLong(),
                    periodNamed(d->db(), term));
        }
        if (shape.startsWith("Term-1 deleted and a1's notes")) {
            for (SimDevice *d : {a.get(), b.get(), restored}) {
                QCOMPARE(periodOfGrade(d->db(), "a1-a"), QStringLiteral("active holding its day"));
                QCOMPARE(sql::scalar(d->db(), "SELECT v.periodId FROM votes v WHERE v.notes = 'a1-a'").value_or(QVariant()).toLongLong(),
                    periodNamed(d->db(), "Term-0"));
            }
        }
    }

    // Luca is added on A and learnt by B. A's student sets Luca up (Math and Art), grades Math
    // and, later, deletes Math. B's student opens Luca while B is offline, runs its set-up (Math
    // and Latin), grades Math after the deletion, and goes back to the first profile; B comes
    // online there, so Luca's work goes up as another profile's. Math is made again for it.
    void anotherProfilesWorkUnderASubjectDeletedElsewhere()
    {
        QVERIFY(m_devices.startBoth());
        a->saveProfile(luca());
        QVERIFY(m_devices.settle([&] { return b->registry().getProfile(kLuca).has_value(); }));
        open(*a, kLuca);
        const QString math = nameOf("math");
        LocalDatabaseService &storeA = useIn(*a, "en_US");
        storeA.overrideSubjects(chosen({"math", "art"}));
        markSetUp(*a);
        addGrade(storeA, subjectNamed(storeA.database(), math), 7, -2, "a1");
        QVERIFY(drain(*a));
        setOffline(*b, true);
        b->engine().stop();
        b->activeProfileId = kLuca;
        useIn(*b, "en_US");
        QVERIFY(b->startWithoutTheCloud());
        a->use().deleteSubject(subjectNamed(a->db(), math));
        QVERIFY(drain(*a));
        QTest::qWait(5);
        LocalDatabaseService &storeB = useIn(*b, "en_US");
        storeB.overrideSubjects(chosen({"math", "latin"}));
        markSetUp(*b);
        addGrade(storeB, subjectNamed(storeB.database(), math), 8, -5, "b1");
        b->engine().stop();
        b->activeProfileId = kRoot;
        b->use();
        QVERIFY(b->startWithoutTheCloud());
        b->engine().stop();
        setOffline(*b, false);
        b->use();
        QVERIFY(b->startAndSettle());
        const QString b1Line = "grade " + math + " " + dayText(-5) + " 8 b1";
        const bool settled = m_devices.settle([&] { return recordsOn(a->db()).contains(b1Line); });
        const QStringList onA = recordsOn(a->db());
        const QStringList wanted{"subject " + math, "subject " + nameOf("art"), "subject " + nameOf("latin"), b1Line};
        QVERIFY2(settled && missing(onA, wanted).isEmpty(),
            qPrintable("missing " + missing(onA, wanted).join(", ") + "\nA holds " + onA.join(", ")));
        QVERIFY2(onA.filter(QRegularExpression(" 7 a1$")).isEmpty(), qPrintable(onA.join(", ")));
        QCOMPARE(restoreOntoC(kLuca, onA), onA);
    }

    void aStudentMeetsTheNewestSyncMends_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("bFirst");
        // A deletion's tombstone keeps the account's copy, which a change bringing the record back
        // takes its other fields from. A stays online; B (and a third phone) offline until the end.
        for (const char *shape : {"Math recoloured and deleted here, deleted offline on a third phone too, renamed there",
                 "Math recoloured and deleted here, renamed there; brought back, recoloured there and deleted here again; "
                 "its weight changed on a third phone offline through all",
                 "a1 moved here to Italian and Italian deleted, a1's notes changed there",
                 "a1 moved here to a day before every period and deleted, the read before its delete cut off; "
                 "a1's notes changed there",
                 "Math recoloured and deleted here, renamed there, B's bring-back cut off after its write and the app closed",
                 "Essay retitled and deleted here, a third phone restoring then; Essay's notes changed there",
                 "a lesson's classroom changed and the lesson deleted here, its subject changed there",
                 // A new phone's first upload, its starting list's Math against the account's deletion.
                 "Math recoloured and deleted here; nothing but the sign-in there, its starting list's Math renamed and graded",
                 "Math deleted here; nothing but the sign-in there, its starting list's Math recoloured, graded and given a "
                 "lesson, the app closed 30 ms into its first start",
                 // A starting subject deleted on a phone that never took the account.
                 "nothing but the sign-in there, a grade under its starting list's Math, then Math deleted",
                 "nothing but the sign-in there, its starting list's Math deleted, the app closed 30 ms into its first start; "
                 "Math recoloured here"})
            QTest::newRow(shape) << QString::fromLatin1(shape) << false;
        // Fill-in periods whose id is taken again; both phones offline, then online in either order.
        rowsInBothOrders("a1's fill-in period shortened here off a day, that day graded here and there");
        rowsInBothOrders("a1 and its fill-in period deleted here, its day graded again here and there");
        rowsInBothOrders("a grade of last summer here before every period, a rollover here, last summer graded here and there");
    }

    // A student meets the newest sync mends on two phones (and a third): a record another phone
    // changed and deleted, brought back by a change made here, keeps the other phone's fields; a
    // new phone's first upload meets the account's deletion of its starting list's Math; a
    // starting subject deleted on a phone that never took the account; fill-in periods whose id
    // is held by a record that no longer holds the day. What a student entered stays with its
    // values, what a student deleted stays deleted, no record outlives its parent, and every phone
    // and a restore hold the same.
    void aStudentMeetsTheNewestSyncMends()
    {
        QFETCH(QString, shape);
        QFETCH(bool, bFirst);
        const bool fresh = shape.contains("nothing but the sign-in");
        const bool withPeriod = !shape.contains("fill-in") && !shape.contains("last summer");
        const bool withGrade = !shape.contains("fill-in") && !shape.contains("last summer");
        buildAccount(withPeriod, withGrade, fresh);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        const QString italian = nameOf("italian");
        const qint64 red = 0xFFE53935;
        const qint64 blue = 0xFF1E88E5;
        QStringList wanted;
        QStringList gone;
        QStringList wantedLessons;
        // Subject name, colour and weight that every phone and the restore must hold.
        QStringList wantedSubjects;
        bool settled = false;
        const auto remoteIdOf = [](const QSqlDatabase &db, qint64 id) {
            return sql::scalar(db, "SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) FROM subjects WHERE id = ?", {id})
                .value_or(QVariant())
                .toString();
        };
        const auto subjectLine = [](const QString &name, qint64 color, int weight) {
            return QStringLiteral("%1 %2 %3").arg(name).arg(color).arg(weight);
        };
        // A third phone takes the account now and goes offline.
        const auto thirdOffline = [&] {
            const QStringList onA = recordsOn(a->db());
            QCOMPARE(restoreOntoC(kRoot, onA), onA);
            if (m_c)
                setOffline(*m_c, true);
        };
        // The third phone online again, until it has sent its work.
        const auto thirdBack = [&] {
            setOffline(*m_c, false);
            return tickUntil(*m_c, [&] { return m_c->outboxSize() == 0; });
        };

        if (shape.startsWith("Math recoloured and deleted here, deleted offline")) {
            // A second deletion finds no document: the first one's copy stays the account's.
            thirdOffline();
            QVERIFY(m_c);
            setOffline(*b, true);
            b->use().updateSubject(subjectNamed(b->db(), math), {{"subject", "Algebra-B"}});
            m_c->use().deleteSubject(subjectNamed(m_c->db(), math));
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"color", red}});
            QVERIFY(drain(*a));
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QVERIFY(drain(*a));
            QVERIFY(thirdBack());
            setOffline(*b, false);
            settled = settleWithThird(*m_c) && reopen();
            wanted << "subject Algebra-B";
            gone << "grade *" << "subject " + math;
            wantedSubjects << subjectLine("Algebra-B", red, 1);
        } else if (shape.startsWith("Math recoloured and deleted here, renamed there; brought back")) {
            thirdOffline();
            QVERIFY(m_c);
            m_c->use().updateSubject(subjectNamed(m_c->db(), math), {{"weight", 3}});
            setOffline(*b, true);
            b->use().updateSubject(subjectNamed(b->db(), math), {{"subject", "Algebra-B"}});
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"color", red}});
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QVERIFY(drain(*a));
            setOffline(*b, false);
            QVERIFY(m_devices.settle([&] { return recordsOn(a->db()).contains("subject Algebra-B"); }));
            b->use().updateSubject(subjectNamed(b->db(), "Algebra-B"), {{"color", blue}});
            QVERIFY(drain(*b));
            QVERIFY(m_devices.settle([&] {
                return sql::scalar(a->db(), "SELECT color FROM subjects WHERE subject = 'Algebra-B'").value_or(0).toLongLong() == blue;
            }));
            a->use().deleteSubject(subjectNamed(a->db(), "Algebra-B"));
            QVERIFY(drain(*a));
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            settled = thirdBack() && settleWithThird(*m_c) && reopen();
            wanted << "subject Algebra-B";
            gone << "grade *" << "subject " + math;
            wantedSubjects << subjectLine("Algebra-B", blue, 3);
        } else if (shape.startsWith("a1 moved here to Italian")) {
            // The account's copy names a parent deleted since: the grade goes with it.
            setOffline(*b, true);
            QVERIFY(changeGrade(b->use(), "a1", [](Vote &v) { v.notes = QStringLiteral("a1-b"); }));
            const qint64 italianOnA = subjectNamed(a->db(), italian);
            QVERIFY(changeGrade(a->use(), "a1", [&](Vote &v) { v.subjectId = italianOnA; }));
            QVERIFY(drain(*a));
            a->use().deleteSubject(italianOnA);
            QVERIFY(drain(*a));
            settled = reconnect(*a, *b) && reopen();
            gone << "grade *" << "subject " + italian;
            wanted << "subject " + math;
        } else if (shape.startsWith("a1 moved here to a day before every period")) {
            setOffline(*b, true);
            QVERIFY(changeGrade(b->use(), "a1", [](Vote &v) { v.notes = QStringLiteral("a1-b"); }));
            QVERIFY(changeGrade(a->use(), "a1", [](Vote &v) { v.date = QDateTime(QDate::currentDate().addDays(-300), QTime(10, 0)); }));
            QVERIFY(drain(*a));
            const QString gradePath = "/votes/" + sql::scalar(a->db(), "SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) "
                                                                     "FROM votes WHERE notes = 'a1'").value_or(QVariant()).toString();
            // The delete's first read of the grade looks for a move to another subject; its
            // second reads the copy for the tombstone, and that one is cut off.
            int reads = 0;
            CloudFaults faults;
            faults.beforeCall = [&](const QStringList &paths) {
                if (std::none_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.endsWith(gradePath); }))
                    return;
                if (++reads == 2)
                    a->localApp().setFaults(cutOff(gradePath, 1));
            };
            a->localApp().setFaults(faults);
            a->use().deleteVote(gradeWithNotes(a->db(), "a1"));
            QVERIFY(drain(*a));
            a->localApp().setFaults({});
            QVERIFY(reads >= 2);
            settled = reconnect(*a, *b) && reopen();
            wanted << "grade " + math + " " + dayText(-300) + " 7 a1-b";
        } else if (shape.startsWith("Math recoloured and deleted here, renamed there, B's bring-back cut off")) {
            setOffline(*b, true);
            const qint64 mathOnB = subjectNamed(b->db(), math);
            const QString subjectPath = "/subjects/" + remoteIdOf(b->db(), mathOnB);
            const QString gravePath = "/deletions/subjects_" + remoteIdOf(b->db(), mathOnB);
            b->use().updateSubject(mathOnB, {{"subject", "Algebra-B"}});
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"color", red}});
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QVERIFY(drain(*a));
            // After the tombstone's read, the write of the subject passes; the call after it
            // finds the phone cut off, and the app is closed.
            int stage = 0;
            CloudFaults faults;
            faults.beforeCall = [&](const QStringList &paths) {
                const bool grave = std::any_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.endsWith(gravePath); });
                const bool doc = std::any_of(paths.cbegin(), paths.cend(), [&](const QString &p) { return p.endsWith(subjectPath); });
                if (stage == 0 && grave)
                    stage = 1;
                else if (stage == 1 && doc)
                    stage = 2;
                else if (stage == 2) {
                    stage = 3;
                    CloudFaults cut;
                    cut.offline = true;
                    b->localApp().setFaults(cut);
                }
            };
            b->localApp().setFaults(faults);
            QVERIFY(tickUntil(*b, [&] { return stage == 3; }));
            b->dropEngine();
            setOffline(*b, false);
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
            wanted << "subject Algebra-B";
            gone << "grade *" << "subject " + math;
            wantedSubjects << subjectLine("Algebra-B", red, 1);
        } else if (shape.startsWith("Essay retitled")) {
            setOffline(*b, true);
            const auto essayOn = [](const QSqlDatabase &db) {
                return sql::scalar(db, "SELECT id FROM diary WHERE title LIKE 'Essay%'").value_or(QVariant()).toString();
            };
            LocalDatabaseService &storeB = b->use();
            storeB.updateEvent(storeB.getEvent(essayOn(storeB.database()))->copyWith({.notes = QStringLiteral("notes-b")}));
            LocalDatabaseService &storeA = a->use();
            storeA.updateEvent(storeA.getEvent(essayOn(storeA.database()))->copyWith({.title = QStringLiteral("Essay-A")}));
            QVERIFY(drain(*a));
            a->use().deleteEvent(essayOn(a->db()));
            QVERIFY(drain(*a));
            thirdOffline();
            QVERIFY(m_c);
            setOffline(*m_c, false);
            setOffline(*b, false);
            settled = settleWithThird(*m_c) && reopen();
            wanted << "event Essay-A notes-b";
            gone << "event Essay *";
        } else if (shape.startsWith("a lesson's classroom")) {
            addLesson(a->use(), subjectNamed(a->db(), math), QStringLiteral("Week-A"), 2, 3);
            QVERIFY(m_devices.settle([&] { return countRows(b->db(), "timetable_hours WHERE day = 2 AND hour = 3") == 1; }));
            setOffline(*b, true);
            const auto lessonOn = [](SimDevice &d) {
                return TimetableHour::fromMap(sql::select(d.db(), "SELECT * FROM timetable_hours WHERE day = 2 AND hour = 3").value(0));
            };
            TimetableHour onB = lessonOn(*b);
            onB.subjectId = subjectNamed(b->db(), italian);
            b->use().insertOrUpdateTimetableHour(onB);
            TimetableHour onA = lessonOn(*a);
            onA.classroom = QStringLiteral("A7");
            a->use().insertOrUpdateTimetableHour(onA);
            QVERIFY(drain(*a));
            a->use().deleteTimetableHour(2, 3);
            QVERIFY(drain(*a));
            settled = reconnect(*a, *b) && reopen();
            wantedLessons << "lesson " + italian + " 2/3 A7";
        } else if (shape.startsWith("Math recoloured and deleted here; nothing but the sign-in")) {
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"color", red}});
            QVERIFY(drain(*a));
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QVERIFY(drain(*a));
            QTest::qWait(5);
            LocalDatabaseService &store = useIn(*b, "en_US");
            const qint64 mathOnB = subjectNamed(store.database(), math);
            QVERIFY(mathOnB > 0);
            store.updateSubject(mathOnB, {{"subject", "Algebra-B"}});
            addGrade(store, mathOnB, 8, -5, "b1");
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
            wanted << "subject Algebra-B" << "grade Algebra-B " + dayText(-5) + " 8 b1";
            gone << "grade * 7 a1" << "subject " + math;
            wantedSubjects << subjectLine("Algebra-B", red, 1);
        } else if (shape.startsWith("Math deleted here; nothing but the sign-in")) {
            a->use().deleteSubject(subjectNamed(a->db(), math));
            QVERIFY(drain(*a));
            QTest::qWait(5);
            LocalDatabaseService &store = useIn(*b, "en_US");
            const qint64 mathOnB = subjectNamed(store.database(), math);
            QVERIFY(mathOnB > 0);
            store.updateSubject(mathOnB, {{"color", blue}});
            addGrade(store, mathOnB, 8, -5, "b1");
            addLesson(store, mathOnB, QStringLiteral("Week-B"), 2, 3);
            closeWhileStarting(*b);
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
            wanted << "subject " + math << "grade " + math + " " + dayText(-5) + " 8 b1";
            gone << "grade * 7 a1";
            wantedLessons << "lesson " + math + " 2/3 ";
            wantedSubjects << subjectLine(math, blue, 1);
        } else if (shape.startsWith("nothing but the sign-in there, a grade under")) {
            // The grade makes the starting row the student's choice here (its create waits to
            // go up): a deletion of it is the student's deletion of Math, which the account's Math
            // and the grades entered before it go with, as a deletion sent late from any phone.
            LocalDatabaseService &store = useIn(*b, "en_US");
            const qint64 mathOnB = subjectNamed(store.database(), math);
            QVERIFY(mathOnB > 0);
            addGrade(store, mathOnB, 8, -5, "b1");
            QTest::qWait(5);
            store.deleteSubject(mathOnB);
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
            wanted << "subject " + italian << "event Essay ";
            gone << "subject " + math << "grade *";
        } else if (shape.startsWith("nothing but the sign-in there, its starting list's Math deleted")) {
            LocalDatabaseService &store = useIn(*b, "en_US");
            store.deleteSubject(subjectNamed(store.database(), math));
            closeWhileStarting(*b);
            LocalDatabaseService &storeA = a->use();
            storeA.updateSubject(subjectNamed(storeA.database(), math), {{"color", red}});
            QVERIFY(drain(*a));
            b->use();
            QVERIFY(b->startAndSettle());
            settled = atRest() && reopen();
            wanted << "subject " + math << "grade " + math + " " + dayText(-2) + " 7 a1";
            wantedSubjects << subjectLine(math, red, 1);
        } else if (shape.startsWith("a1's fill-in period shortened")) {
            // a1 makes a fill-in period; offline, A's student ends it a day earlier, off its last
            // day X, and grades X (the fill-in's id is held: the next one is taken); B's grades X
            // in the fill-in period as it still stands there.
            addGrade(a->use(), subjectNamed(a->db(), math), 7, -2, "a1");
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            const qint64 fillIn = sql::scalar(a->db(), "SELECT periodId FROM votes WHERE notes = 'a1'").value_or(0).toLongLong();
            std::optional<ScholasticPeriod> period = a->use().getScholasticPeriod(fillIn);
            QVERIFY(period);
            const QDate last = period->to.date();
            QVERIFY2(last > QDate::currentDate(), qPrintable(period->toString()));
            const int x = int(QDate::currentDate().daysTo(last));
            setOffline(*a, true);
            setOffline(*b, true);
            a->use().updateScholasticPeriod(period->copyWith({.to = QDateTime(last.addDays(-1), QTime(0, 0))}));
            addGrade(a->use(), subjectNamed(a->db(), math), 6, x, "a2");
            QTest::qWait(5);
            addGrade(b->use(), subjectNamed(b->db(), math), 5, x, "b2");
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            wanted << "grade " + math + " " + dayText(-2) + " 7 a1" << "grade " + math + " " + dayText(x) + " 6 a2"
                   << "grade " + math + " " + dayText(x) + " 5 b2";
        } else if (shape.startsWith("a1 and its fill-in period deleted")) {
            // The fill-in's id is free again on A and taken by a new save there, while the
            // account holds its deletion; B grades the same day in the fill-in as it stands there.
            addGrade(a->use(), subjectNamed(a->db(), math), 7, -2, "a1");
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            const qint64 fillIn = sql::scalar(a->db(), "SELECT periodId FROM votes WHERE notes = 'a1'").value_or(0).toLongLong();
            setOffline(*a, true);
            setOffline(*b, true);
            a->use().deleteVote(gradeWithNotes(a->db(), "a1"));
            a->use().deleteScholasticPeriod(fillIn);
            addGrade(a->use(), subjectNamed(a->db(), math), 6, -2, "a2");
            QTest::qWait(5);
            addGrade(b->use(), subjectNamed(b->db(), math), 5, -2, "b2");
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            wanted << "grade " + math + " " + dayText(-2) + " 6 a2" << "grade " + math + " " + dayText(-2) + " 5 b2";
            gone << "grade * a1";
        } else {
            // A grade of last summer makes a fill-in period; A rolls over while B is offline, and
            // both grade last summer's days again.
            const int summer = schoolYearStart() - 10;
            addGrade(a->use(), subjectNamed(a->db(), math), 7, summer, "a1");
            QVERIFY(m_devices.settle([&] { return recordsOn(b->db()) == recordsOn(a->db()); }));
            setOffline(*b, true);
            a->use();
            rollOver(kRoot);
            QVERIFY(drain(*a));
            setOffline(*a, true);
            addGrade(a->use(), subjectNamed(a->db(), math), 6, summer + 2, "a2");
            QTest::qWait(5);
            addGrade(b->use(), subjectNamed(b->db(), math), 5, summer + 2, "b2");
            settled = (bFirst ? reconnect(*b, *a) : reconnect(*a, *b)) && reopen();
            wanted << "grade " + math + " " + dayText(summer) + " 7 a1" << "grade " + math + " " + dayText(summer + 2) + " 6 a2"
                   << "grade " + math + " " + dayText(summer + 2) + " 5 b2";
        }
        if (QTest::currentTestFailed())
            return;

        const QStringList onA = recordsOn(a->db());
        const QStringList onB = recordsOn(b->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + onB.join(", ")));
        // Subjects with their colour and weight; the records no parent holds.
        const auto subjectsOn = [](const QSqlDatabase &db) {
            QStringList lines;
            for (const QVariantMap &row : sql::select(db, "SELECT subject, color, weight FROM subjects WHERE deletedAt IS NULL"))
                lines << QStringLiteral("%1 %2 %3").arg(row.value("subject").toString()).arg(row.value("color").toLongLong())
                             .arg(row.value("weight").toInt());
            lines.sort();
            return lines;
        };
        const auto orphansOn = [](const QSqlDatabase &db) {
            return countRows(db, "votes v WHERE v.deletedAt IS NULL AND NOT EXISTS (SELECT 1 FROM subjects s WHERE s.id = v.subjectId "
                                 "AND s.deletedAt IS NULL)")
                + countRows(db, "timetable_hours h WHERE (h.subjectId IS NOT NULL AND NOT EXISTS (SELECT 1 FROM subjects s "
                                "WHERE s.id = h.subjectId AND s.deletedAt IS NULL)) OR NOT EXISTS (SELECT 1 FROM timetables t "
                                "WHERE t.id = h.timetableId)");
        };
        QStringList wrong;
        for (const QString &line : missing(onA, wanted) + missing(lessonsOn(a->db()), wantedLessons)
                + missing(subjectsOn(a->db()), wantedSubjects))
            wrong << "missing " + line;
        for (const QString &line : present(onA, gone) + present(onB, gone))
            wrong << "back " + line;
        if (subjectsOn(b->db()) != subjectsOn(a->db()))
            wrong << "B's subjects " + subjectsOn(b->db()).join(", ");
        if (lessonsOn(b->db()) != lessonsOn(a->db()))
            wrong << "B's lessons " + lessonsOn(b->db()).join(", ");
        for (SimDevice *d : {a.get(), b.get()}) {
            if (const qint64 orphans = orphansOn(d->db()))
                wrong << QStringLiteral("%1 orphans").arg(orphans);
        }
        wrong << periodFaults(a->db()) << periodFaults(b->db());
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ") + "\nA holds " + onA.join(", ") + "\nB holds " + onB.join(", ")
                                      + "\nsubjects " + subjectsOn(a->db()).join(", ")));
        const bool thirdTookPart = m_c != nullptr;
        QCOMPARE(restoreOnto(thirdTookPart ? m_appD : m_appC, thirdTookPart ? m_d : m_c, thirdTookPart ? "d" : "c", kRoot, onA), onA);
        SimDevice *const restored = thirdTookPart ? m_d.get() : m_c.get();
        QCOMPARE(subjectsOn(restored->db()), subjectsOn(a->db()));
        QCOMPARE(lessonsOn(restored->db()), lessonsOn(a->db()));
        QCOMPARE(orphansOn(restored->db()), qint64(0));
        QCOMPARE(periodFaults(restored->db()), QStringList());
        if (thirdTookPart)
            QCOMPARE(subjectsOn(m_c->db()), subjectsOn(a->db()));
    }

    void aChangeSentAgainMeetsANewerCopy_data()
    {
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("fault");
        for (const bool created : {false, true}) {
            for (const char *fault : {"stops", "is killed", "loses the answer"}) {
                const QString what = created ? "a new grade g-B made" : "a1's notes changed to g-B";
                QTest::newRow(qPrintable(what + " offline on B, its write landing as the app " + fault))
                    << created << QString::fromLatin1(fault);
            }
        }
    }

    // B's change of a grade lands in the cloud as B's app stops, is killed or loses the answer,
    // before its outbox row goes. A takes it and its student writes the notes again. B sends the
    // change again when it opens (or retries): A's later notes stand on A, B and a restore.
    void aChangeSentAgainMeetsANewerCopy()
    {
        QFETCH(bool, created);
        QFETCH(QString, fault);
        buildAccount(true, true, false);
        if (QTest::currentTestFailed())
            return;
        const QString math = nameOf("math");
        setOffline(*b, true);
        if (created)
            addGrade(b->use(), subjectNamed(b->db(), math), 8, -1, "g-B");
        else
            QVERIFY(changeGrade(b->use(), "a1", [](Vote &v) { v.notes = QStringLiteral("g-B"); }));
        bool struck = false;
        b->atPushPoint = [&](SyncPushPoint point) {
            if (struck || point != SyncPushPoint::AfterWrite)
                return;
            struck = true;
            if (fault == "loses the answer")
                throw CloudException(CloudService::Documents, QStringLiteral("deadline-exceeded"), QStringLiteral("answer lost"));
            if (fault == "is killed")
                b->keepDiskImage();
            b->engine().stop();
        };
        setOffline(*b, false);
        QVERIFY(tickUntil(*b, [&] { return struck; }));
        b->atPushPoint = nullptr;
        if (fault == "is killed")
            b->killAtDiskImage();
        else if (fault == "stops")
            b->dropEngine();
        QCOMPARE(countRows(b->db(), "sync_outbox WHERE entityType = 'votes'"), qint64(1));

        QVERIFY(tickUntil(*a, [&] { return gradeWithNotes(a->db(), "g-B") > 0; }));
        QVERIFY(changeGrade(a->use(), "g-B", [](Vote &v) { v.notes = QStringLiteral("A-edit"); }));
        QVERIFY(drain(*a));
        b->use();
        if (!b->engine().isRunning())
            QVERIFY(b->startAndSettle());
        const bool settled = atRest() && reopen();
        const QStringList onA = recordsOn(a->db());
        QVERIFY2(settled, qPrintable("A: " + onA.join(", ") + "\nB: " + recordsOn(b->db()).join(", ")));
        const QString wanted = created ? "grade " + math + " " + dayText(-1) + " 8 A-edit" : "grade " + math + " " + dayText(-2) + " 7 A-edit";
        QVERIFY2(onA.contains(wanted), qPrintable(onA.join(", ")));
        QCOMPARE(recordsOn(b->db()), onA);
        QCOMPARE(restoreOntoC(kRoot, onA), onA);
    }
};

QTEST_GUILESS_MAIN(TestSyncRuleBreaks)
#include "tst_sync_rule_breaks.moc"
