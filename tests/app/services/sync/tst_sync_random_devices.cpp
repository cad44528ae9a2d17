// Several devices of one account on one local cloud, driven at random from a seed through the app's
// own writes: the subject, grade, lesson, homework and period forms' writes (add, edit, delete; a
// grade, lesson or homework moved to another subject as its sheet or page does), the timetables'
// deletion, the
// onboarding's and the profile wizard's subject choice (also of subjects the account renamed or
// deleted), default periods made in the device's region, periods made to cover a grade's day, the
// school-year rollover, devices that start with nothing but the sign-in (a reinstall, a restore),
// app restarts and going offline and online in any order. The sync engines run between the steps.
// A sync tick may meet a fault at a point of a push (drawn from a stream of its own, so that the
// steps of a seed stay as they were): before a write, between a look that decides a write and the
// write, or after the cloud took a write and before its outbox row is removed, the app stops, is
// killed (its database as it stood on disk) or loses the answer (the cloud took the write, the
// device sees an error). The run goes on from there; a stopped or killed app opens again at its
// device's next step.
//
// A ledger keeps what the students entered, changed and deleted. Once every device is online and
// at rest it checks (and while it runs, at every step: no change sent again lands over a newer
// copy, that is no device shows a value that a student write it had shown already replaced):
//  - every device, and a restore onto a new device, hold what the cloud holds;
//  - nothing a student entered is missing unless a student deleted it or its parent (a subject's
//    grades and lessons, a timetable's lessons; a lesson also yields to another lesson written to
//    its slot); a record moved to a subject after another device deleted that subject, unaware of
//    it, is no record of that deletion: it stays, under the subject made again in its place;
//  - no field a student changed holds a value that a later student write had already replaced
//    (each student write leaves a value of its own, so the ledger knows which writes each device
//    had seen when its student wrote), nor a value no student wrote; a record a student deleted
//    and another device's student changed unaware of it comes back as that device held it;
//  - no record names a parent that is gone (a grade's or lesson's subject, a lesson's timetable,
//    a record's period; a homework's subject unless a student deleted that subject);
//  - no active period a rule made (defaults, fill-ins, semesters, the period made for moved
//    records) shares a day with another active period;
//  - every grade is in the active period that holds its day (in one holding its day when no
//    active period does), or stays in an archived period holding its day when only the student's
//    own active periods or a fill-in a later save made hold it: a closed year keeps its grades
//    when the student adds a period over its days later, or saves a grade of those days.
//
// Seeds: the CI set below. QUILLORA_RANDOM_SEEDS=first..last (or a comma list) runs others,
// QUILLORA_RANDOM_STEPS sets the steps of a run, and QUILLORA_RANDOM_KNOWN_FAULTS=1 adds the
// seeds that still show known faults of the sync. A failing run prints its seed, its steps and
// every broken invariant.
#include "catalog_subjects.h"
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "app_localizations.h"
#include "classes/subject.h"
#include "services/database/rule_ids.h"
#include "services/sync/scholastic_year_manager.h"
#include "services/sync/sync_engine.h"
#include "services/sync/yielded_records.h"

#include <QProcessEnvironment>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <exception>
#include <random>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QString kEmail = QStringLiteral("ana@example.com");
const QString kPassword = QStringLiteral("s3cret-pass");

// Seeds the CI runs: each passes on the current code.
const QList<unsigned> kCiSeeds = {11, 16, 40};
// Seeds that showed a fault, kept as fixed cases once it is mended (they join the CI run).
const QList<unsigned> kFixedCases = {
    20, // a rule's move of a homework off a deleted period brought back a record a student deleted, with older notes
    133, // a grade and a homework written into a period deleted meanwhile stayed there, missing on every device
    378, // default periods a set-up made again after the account deleted them came back and held grades
    506, // a grade written into a deleted period by a device that had not seen the deletion
    894, // the same, the grade reaching the cloud after every device stopped listening to the period
    283, // a grade entered under a subject of the device's own starting list went up without its subject
    661, // the same for a grade, a lesson and a homework under three such subjects
    2, // a grade entered under a set-up's subject was lost to a deletion made before it and pushed late
    38, // the same for a lesson
    578, // a set-up took over a starting-list subject the student had recoloured and sent the catalogue colour
    517, // a first upload's records went up again from the outbox over another device's newer notes
    241, // the same, a homework's notes read empty again
    179, // a homework entered under a set-up's subject was left naming it after a deletion made before it and pushed late
    1667, // the same
    620, // the same, the deletion reaching the cloud before the homework did
    1101, // a homework written with no period before a device's first read never reached it nor a restore
    1495, // the same
    1709, // an archive of a period deleted elsewhere left a document without name or dates in the cloud
    1232, // the same
    2526, // a homework under a set-up's subject left naming it after a late deletion (long run of seeds 2000-2999)
    2306, // the devices did not come to rest (same run)
    2955, // a homework under a set-up's subject left naming it after a late deletion (same run)
    2271, // a grade moved into a period made over a year the account archived meanwhile (same run)
    2987, // a student's period and a rollover's semester both stayed active (same run)
    2617, // the checker wanted a closed year's grade out of its archived period (same run)
    3303, // a lesson written as its subject's deletion went up outlived the subject in the cloud (run of seeds 3000-3999)
    3904, // a grade saved offline into a period the account archived meanwhile stayed there beside the new year's semester (same run)
    4329, // a restore took a period's old deletion before the period came back and moved its homework, sending the move (run of seeds 4000-4999)
    4393, // the checker wanted a closed year's grade in the fill-in a later save made over its days (same run)
    4982, // a grade left in a fill-in the rollover archived while another device's active fill-in held its day (same run)
    37, // a first upload sent again sent a grade whose subject was deleted here meanwhile, and the devices did not come to rest
    6807, // a change brought back a subject deleted elsewhere with its own older colour, over the one the deleting student gave it (run of seeds 6000-6999)
    6931, // a grade's save found no active period for its day: the fill-in the rule named had been archived by a rollover (same run)
    148, // a homework moved to a subject another device had deleted unaware of the move was left naming it (run of seeds 100-219)
};
// Seeds that still show a known fault of the sync, each with what it breaks; they run when
// QUILLORA_RANDOM_KNOWN_FAULTS=1. A seed moves to kFixedCases once its fault is mended.
struct KnownFault {
    unsigned seed;
    const char *fault;
};
const QList<KnownFault> kKnownFaults = {
};

const QStringList kCatalogKeys = {"math", "italian", "history", "english", "science", "geography", "art", "music", "pe",
    "latin"};
const QStringList kRegions = {"it_IT", "ru_RU", "en_US", "de_DE", "fr_FR", "en_GB", "es_ES", "ja_JP", "pt_BR"};

// The catalogue key of a catalogue subject's seed id (1-25), else empty.
QString catalogKeyOf(qint64 id)
{
    static const QStringList keys = {"math", "italian", "history", "english", "science", "geography", "art", "music", "pe",
        "tech", "biology", "chemistry", "law", "economy", "electronics", "electrotechnics", "philosophy", "physics",
        "french", "greek", "informatics", "latin", "portuguese", "spanish", "german"};
    return id >= 1 && id <= keys.size() ? keys.at(id - 1) : QString();
}

QString dayText(QDate day)
{
    return day.toString(Qt::ISODate);
}

QDate dayOfMs(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).date();
}

// A value as text, the same for a local column and a cloud field: numbers without a fraction as
// whole numbers (a number stored as text too), cloud timestamps as milliseconds.
QString norm(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return QString::number(value.value<CloudTimestamp>().millisecondsSinceEpoch());
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && std::isfinite(number)) {
        if (number == std::floor(number) && std::fabs(number) < 1e17)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 12);
    }
    return value.toString();
}

// A synced table: its cloud collection and the fields a student sees of its records.
struct Kind {
    QString table;
    QString collection;
    QStringList fields;
};

const QList<Kind> &kinds()
{
    static const QList<Kind> all = {
        {"subjects", "subjects", {"subject", "color", "weight"}},
        {"votes", "votes", {"subjectId", "periodId", "vote", "notes", "date"}},
        {"scholastic_periods", "periods", {"name", "from", "to", "archived"}},
        {"timetables", "timetables", {"title"}},
        {"timetable_hours", "timetable_hours", {"timetableId", "day", "hour", "subjectId", "teacher"}},
        {"diary", "events", {"title", "notes", "subjectId", "periodId", "date", "category"}},
    };
    return all;
}

QString fieldText(const QString &field, const QVariant &value)
{
    QString text = norm(value);
    if (field == "color" && !text.isEmpty())
        text = QString::number(text.toLongLong() & 0xFFFFFFFFLL);
    if (field == "archived" && text.isEmpty())
        text = QStringLiteral("0");
    if (field == "weight" && text.isEmpty())
        text = QStringLiteral("1");
    return text;
}

// collection -> remote id -> field -> value: what a student sees of the profile's records.
using Records = QMap<QString, QMap<QString, QMap<QString, QString>>>;

bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    for (const QVariantMap &row : sql::select(db, "PRAGMA table_info(" + table + ")")) {
        if (row.value("name").toString() == column)
            return true;
    }
    return false;
}

Records localRecords(const QSqlDatabase &db)
{
    Records out;
    for (const Kind &kind : kinds()) {
        const QString where = hasColumn(db, kind.table, "deletedAt") ? " WHERE deletedAt IS NULL" : QString();
        auto &records = out[kind.collection];
        for (const QVariantMap &row : sql::select(db, "SELECT * FROM " + kind.table + where)) {
            QString remoteId = row.value("remoteId").toString();
            if (remoteId.isEmpty())
                remoteId = norm(row.value("id"));
            auto &fields = records[remoteId];
            for (const QString &field : kind.fields)
                fields.insert(field, fieldText(field, row.value(field)));
        }
    }
    return out;
}

// The remote id of a stored record: its own, else its id as text.
QString remoteIdOf(const QSqlDatabase &db, const QString &table, qint64 id)
{
    const QString stored = sql::scalar(db, "SELECT remoteId FROM " + table + " WHERE id = ?", {id}).value_or(QVariant()).toString();
    return stored.isEmpty() ? QString::number(id) : stored;
}

// One line per difference between two sets of records.
QStringList differences(const Records &got, const Records &expected)
{
    QStringList out;
    for (const Kind &kind : kinds()) {
        const auto &mine = got.value(kind.collection);
        const auto &theirs = expected.value(kind.collection);
        for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
            if (!theirs.contains(it.key())) {
                out << QStringLiteral("%1/%2 extra").arg(kind.collection, it.key());
                continue;
            }
            const auto &other = theirs.value(it.key());
            for (auto f = it->cbegin(); f != it->cend(); ++f) {
                if (other.value(f.key()) != f.value())
                    out << QStringLiteral("%1/%2 %3 = '%4', expected '%5'")
                               .arg(kind.collection, it.key(), f.key(), f.value(), other.value(f.key()));
            }
        }
        for (auto it = theirs.cbegin(); it != theirs.cend(); ++it) {
            if (!mine.contains(it.key()))
                out << QStringLiteral("%1/%2 missing").arg(kind.collection, it.key());
        }
    }
    return out;
}

// One device: its own cloud client, files, region and engine.
struct RunDevice {
    QString name;
    int serial = 0;
    QString region;
    std::unique_ptr<CloudApp> app;
    std::unique_ptr<SimDevice> sim;
    bool offline = false;
    bool closed = false;
    // The student writes whose value this device has shown, with what each of them had seen.
    QSet<int> known;

    ~RunDevice()
    {
        sim.reset();
        app.reset();
    }
};

// A student's write of one field, with the writes of that field its device had seen and the
// record's fields as that device held them once it wrote.
struct FieldWrite {
    QString key; // collection/remoteId/field
    QString value;
    int step = 0;
    QString device;
    QSet<int> seen;
    QMap<QString, QString> held;
};

// A record a student entered.
struct Entered {
    QString collection;
    QString remoteId;
    int step = 0;
    QString device;
    QString what;
    // The subject it was entered under, and whether that subject was then a create of this
    // device's set-up waiting to go up (the account might have deleted it meanwhile).
    std::optional<qint64> subject;
    bool subjectWasPendingCreate = false;
    QString slot; // a lesson's "day/hour"
};

// A record a student moved to another subject.
struct Move {
    QString key; // collection/remoteId
    qint64 subject = 0;
    int step = 0;
};

struct SubjectDeletion {
    qint64 id = 0;
    int step = 0;
    QString device;
    // The grades, lessons and homework the deleting device held under it.
    QSet<QString> children;
    // The student writes the deleting device had seen.
    QSet<int> seen;
};

class RandomRun {
public:
    RandomRun(unsigned seed, int steps)
        : m_seed(seed)
        , m_steps(steps)
        , m_random(seed)
        , m_faults(seed * 40503u + 17u)
    {
    }

    ~RandomRun() { stop(); }

    // Runs the seed; answers the broken invariants (none when all hold).
    QStringList run();
    const QStringList &log() const { return m_log; }

private:
    int pick(int n) { return n <= 1 ? 0 : int(std::uniform_int_distribution<int>(0, n - 1)(m_random)); }
    bool chance(int percent) { return pick(100) < percent; }
    int pickFault(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_faults)); }
    template<typename T>
    const T &pickOf(const QList<T> &list) { return list.at(pick(int(list.size()))); }

    void note(const RunDevice *device, const QString &what)
    {
        m_log << QStringLiteral("#%1 %2: %3").arg(m_step).arg(device ? device->name : QStringLiteral("-"), what);
    }

    QString scopePath() const
    {
        return "users/" + m_uid + (m_profile == kRoot ? QString() : "/profiles/" + m_profile);
    }

    LocalDatabaseService &use(RunDevice &device)
    {
        m_store->device()->setLocaleName(device.region);
        return device.sim->use();
    }
    QSqlDatabase db(RunDevice &device) { return use(device).database(); }

    std::unique_ptr<RunDevice> newDevice(const QString &name);
    void open(RunDevice &device, const QString &profileId);
    void setOffline(RunDevice &device, bool offline);
    void markSetUp(RunDevice &device);
    bool learnProfile(RunDevice &device);
    void join(int slot, const QString &name, bool firstOfAccount);
    void setUp(RunDevice &device, bool wizard);
    void step(RunDevice &device);
    void moveToAnotherSubject(RunDevice &device);
    void recordSubjectWrite(RunDevice &device, const QString &collection, const QString &remoteId, qint64 subject);
    void deleteTimetables(RunDevice &device);
    void tick(RunDevice &device);
    // A sync tick that meets a fault at a point of a push, where the push reaches it.
    void tickWithFault(RunDevice &device);
    bool settleAll();
    void stop();

    // Ledger.
    void observe(RunDevice &device);
    void observeAll();
    int recordWrite(RunDevice &device, const QString &collection, const QString &remoteId, const QString &field,
        const QString &value);
    void recordEntered(RunDevice &device, const QString &collection, const QString &remoteId, const QString &what,
        std::optional<qint64> subject = std::nullopt, const QString &slot = QString());
    bool excusedByParent(const Entered &child) const;
    void recordDeleted(const RunDevice &device, const QString &key);
    bool broughtBackAsHeld(const QString &record, const QString &field, const QString &value) const;
    QStringList check(const Records &cloud);

    Records cloudRecords();
    std::optional<qint64> pickId(RunDevice &device, const QString &sql);
    QString subjectName(RunDevice &device, qint64 id);

    unsigned m_seed;
    int m_steps;
    std::mt19937 m_random;
    std::mt19937 m_faults;
    int m_step = 0;
    QStringList m_log;

    std::unique_ptr<TestDatabase> m_store;
    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<CloudDocuments> m_admin;
    QString m_uid;
    QString m_profile = kRoot;
    qint64 m_skewMs = 0;
    QDate m_today;
    int m_serials = 0;
    std::vector<std::unique_ptr<RunDevice>> m_devices;

    QList<FieldWrite> m_writes;
    QHash<QString, QHash<QString, int>> m_writeOfValue;
    QList<Entered> m_entered;
    QSet<QString> m_deleted; // collection/remoteId deleted by a student
    QHash<QString, QList<QSet<int>>> m_deletionsSeen; // collection/remoteId -> the writes each deleting device had seen
    QList<SubjectDeletion> m_subjectDeletions;
    QList<Move> m_moves;
    QHash<QString, QSet<qint64>> m_subjectsSeen; // collection/remoteId of a child -> subject ids it was under
    QHash<QString, QSet<QString>> m_slotWriters;  // lesson slot -> lesson remote ids written or deleted there
    QSet<QString> m_touchedCatalogKeys;          // catalogue subjects a student renamed or deleted
    QMap<QString, QString> m_landedOver;         // field key -> what a device showed over a newer write
};

std::unique_ptr<RunDevice> RandomRun::newDevice(const QString &name)
{
    auto device = std::make_unique<RunDevice>();
    device->name = name;
    device->serial = m_serials++;
    device->region = pickOf(kRegions);
    device->app = m_cloud->createApp("device-" + QString::number(device->serial));
    await(device->app->auth().signInWithEmailAndPassword(kEmail, kPassword));
    device->sim = std::make_unique<SimDevice>(*device->app, QStringLiteral("d%1_").arg(device->serial));
    device->sim->clockSkewMs = m_skewMs;
    return device;
}

void RandomRun::open(RunDevice &device, const QString &profileId)
{
    device.sim->engine().stop();
    device.sim->activeProfileId = profileId;
    use(device);
    await(device.sim->engine().start());
    device.sim->waitUntilSettled(20000);
}

void RandomRun::setOffline(RunDevice &device, bool offline)
{
    device.offline = offline;
    quillora::test::setOffline(*device.sim, offline);
}

void RandomRun::markSetUp(RunDevice &device)
{
    const std::optional<StudentProfile> profile = device.sim->registry().getProfile(device.sim->activeProfileId);
    if (profile && !profile->setupComplete)
        device.sim->saveProfile(profile->copyWith({.setupComplete = true, .updatedAt = profile->updatedAt + 1}));
}

bool RandomRun::learnProfile(RunDevice &device)
{
    return waitUntil([&] {
        device.sim->nowMs += SyncEngine::kTickMs;
        use(device);
        await(device.sim->engine().tick());
        return device.sim->registry().getProfile(m_profile).has_value();
    }, 20000);
}

// The set-up's subject choice (the onboarding's, or the profile wizard's with its default periods
// in the device's region when the profile has none), leaning to subjects the account renamed or
// deleted.
void RandomRun::setUp(RunDevice &device, bool wizard)
{
    QStringList keys;
    const QList<QString> touched(m_touchedCatalogKeys.cbegin(), m_touchedCatalogKeys.cend());
    QStringList sortedTouched = touched;
    sortedTouched.sort();
    if (!sortedTouched.isEmpty() && chance(70))
        keys << pickOf(sortedTouched);
    for (int n = 2 + pick(3); n > 0; --n) {
        const QString key = pickOf(kCatalogKeys);
        if (!keys.contains(key))
            keys << key;
    }
    QList<QVariantMap> rows;
    for (const QString &key : keys)
        rows << chosen(key);
    LocalDatabaseService &store = use(device);
    store.overrideSubjects(rows);
    QString periods;
    if (wizard) {
        const qint64 before = countRows(store.database(), "scholastic_periods");
        store.initializeDefaultScholasticPeriodsIfNeeded();
        if (before == 0)
            periods = QStringLiteral(", default periods of %1 (%2)")
                          .arg(device.region)
                          .arg(countRows(store.database(), "scholastic_periods"));
    }
    markSetUp(device);
    note(&device, QStringLiteral("%1 set-up choosing %2%3%4")
                      .arg(wizard ? "profile wizard" : "onboarding", keys.join(','), periods,
                          device.offline ? " (offline)" : ""));
}

// A device that has nothing but the sign-in joins: as a new device, a reinstall or a restore. In
// the main profile it may start offline and run the onboarding there; another profile's device
// learns the profile from the account first.
void RandomRun::join(int slot, const QString &name, bool firstOfAccount)
{
    if (slot < int(m_devices.size()) && m_devices[slot]) {
        // What the old device holds that the account lacks would go with it: it goes up first.
        RunDevice &old = *m_devices[slot];
        setOffline(old, false);
        use(old);
        await(old.sim->engine().start());
        old.closed = false;
        const bool uploaded = waitUntil([&] {
            tick(old);
            return old.sim->outboxSize() == 0 && !old.sim->engine().startWorkPending();
        }, 20000);
        note(&old, uploaded ? "goes online, uploads what it holds and is gone" : "could not upload all it holds before it went");
        m_devices[slot]->sim->engine().stop();
        m_devices[slot].reset();
        letListenersCatchUp(30);
    }
    if (slot >= int(m_devices.size()))
        m_devices.resize(slot + 1);
    m_devices[slot] = newDevice(name);
    RunDevice &device = *m_devices[slot];
    note(&device, QStringLiteral("starts with nothing but the sign-in, region %1").arg(device.region));
    if (firstOfAccount) {
        use(device);
        if (m_profile != kRoot) {
            device.sim->startAndSettle();
            StudentProfile luca;
            luca.id = kLuca;
            luca.remoteId = luca.id;
            luca.name = QStringLiteral("Luca");
            luca.createdAt = luca.updatedAt = 1700000000001;
            device.sim->saveProfile(luca);
            open(device, kLuca);
            note(&device, "adds the profile Luca and opens it");
        }
        setUp(device, m_profile != kRoot || chance(60));
        if (m_profile == kRoot)
            device.sim->startAndSettle();
        // The account holds the first device's set-up (and the profile) before others join.
        const bool uploaded = waitUntil([&] {
            tick(device);
            return device.sim->outboxSize() == 0 && device.sim->registry().pendingProfileChanges().isEmpty()
                && !device.sim->engine().startWorkPending();
        }, 20000);
        if (!uploaded)
            note(&device, "could not upload its set-up");
        return;
    }
    if (m_profile == kRoot) {
        if (chance(50))
            setOffline(device, true);
        if (chance(60))
            setUp(device, chance(50));
        use(device);
        await(device.sim->engine().start());
        // Its start (the first pull and upload) may go on while the others write.
        if (!device.offline && chance(50))
            device.sim->waitUntilSettled(20000);
        return;
    }
    use(device);
    device.sim->startAndSettle();
    if (!learnProfile(device)) {
        note(&device, "did not learn the profile");
        return;
    }
    open(device, m_profile);
    note(&device, "opens the profile Luca");
    if (chance(40))
        setOffline(device, true);
}

void RandomRun::tick(RunDevice &device)
{
    device.sim->nowMs += SyncEngine::kTickMs;
    use(device);
    await(device.sim->engine().tick());
    letListenersCatchUp(40);
}

void RandomRun::tickWithFault(RunDevice &device)
{
    enum Fault { Stopped, Killed, AnswerLost };
    static const char *const faultNames[] = {"the app stops", "the app is killed", "the answer is lost"};
    static const char *const pointNames[] = {"before a write", "between a look and its write", "after the cloud took a write"};
    const Fault fault = Fault(pickFault(3));
    const SyncPushPoint point = fault == AnswerLost ? SyncPushPoint::AfterWrite : SyncPushPoint(pickFault(3));
    const int nth = 1 + pickFault(3);
    int reached = 0;
    bool struck = false;
    SimDevice &sim = *device.sim;
    sim.atPushPoint = [&](SyncPushPoint at) {
        if (struck || at != point || ++reached < nth)
            return;
        struck = true;
        if (fault == AnswerLost)
            throw CloudException(CloudService::Documents, QStringLiteral("deadline-exceeded"), QStringLiteral("answer lost"));
        if (fault == Killed)
            sim.keepDiskImage();
        sim.engine().stop();
    };
    tick(device);
    sim.atPushPoint = nullptr;
    const QString where = QStringLiteral("%1 %2 (push point %3)").arg(faultNames[fault], pointNames[int(point)]).arg(nth);
    if (!struck)
        return note(&device, "sync tick; no push reached the fault: " + where);
    if (fault == Killed)
        sim.killAtDiskImage();
    else if (fault == Stopped)
        sim.dropEngine();
    device.closed = device.closed || fault != AnswerLost;
    note(&device, "sync tick; " + where);
}

std::optional<qint64> RandomRun::pickId(RunDevice &device, const QString &statement)
{
    const QList<QVariantMap> rows = sql::select(db(device), statement);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.at(pick(int(rows.size()))).value("id").toLongLong();
}

QString RandomRun::subjectName(RunDevice &device, qint64 id)
{
    return sql::scalar(db(device), "SELECT subject FROM subjects WHERE id = ?", {id}).value_or(QVariant()).toString();
}

int RandomRun::recordWrite(RunDevice &device, const QString &collection, const QString &remoteId, const QString &field,
    const QString &value)
{
    FieldWrite write;
    write.key = collection + "/" + remoteId + "/" + field;
    write.value = value;
    write.step = m_step;
    write.device = device.name;
    write.held = localRecords(db(device)).value(collection).value(remoteId);
    write.held.insert(field, value);
    for (const int id : std::as_const(device.known)) {
        if (m_writes.at(id).key == write.key)
            write.seen.insert(id);
    }
    const int id = int(m_writes.size());
    m_writes.append(write);
    m_writeOfValue[write.key].insert(value, id);
    device.known.insert(id);
    return id;
}

void RandomRun::recordEntered(RunDevice &device, const QString &collection, const QString &remoteId, const QString &what,
    std::optional<qint64> subject, const QString &slot)
{
    Entered entered;
    entered.collection = collection;
    entered.remoteId = remoteId;
    entered.step = m_step;
    entered.device = device.name;
    entered.what = what;
    entered.subject = subject;
    entered.slot = slot;
    if (subject) {
        entered.subjectWasPendingCreate = countRows(db(device),
            QStringLiteral("sync_outbox WHERE entityType = 'subjects' AND action = 'create' AND remoteId = '%1'").arg(*subject)) > 0;
        m_subjectsSeen[collection + "/" + remoteId].insert(*subject);
    }
    m_entered.append(entered);
}

// What the device shows now: the student writes it has seen (with what those had seen), and the
// subjects the entered records are under.
void RandomRun::observe(RunDevice &device)
{
    const Records held = localRecords(db(device));
    for (auto kind = held.cbegin(); kind != held.cend(); ++kind) {
        for (auto record = kind->cbegin(); record != kind->cend(); ++record) {
            const QString prefix = kind.key() + "/" + record.key();
            for (auto field = record->cbegin(); field != record->cend(); ++field) {
                const auto values = m_writeOfValue.constFind(prefix + "/" + field.key());
                if (values == m_writeOfValue.cend())
                    continue;
                const auto write = values->constFind(field.value());
                if (write == values->cend())
                    continue;
                // A value the device had seen replaced by a later student write: a write sent
                // again landed over the newer copy (unless a change brought the record back).
                for (auto other = values->cbegin(); other != values->cend(); ++other) {
                    const QString key = prefix + "/" + field.key();
                    if (*other == *write || !device.known.contains(*other) || !m_writes.at(*other).seen.contains(*write)
                        || m_landedOver.contains(key) || broughtBackAsHeld(prefix, field.key(), field.value()))
                        continue;
                    m_landedOver.insert(key, QStringLiteral("%1 shows '%2' (#%3 %4) at #%5, after it had shown '%6' (#%7 %8) written over it")
                                                 .arg(device.name, field.value())
                                                 .arg(m_writes.at(*write).step)
                                                 .arg(m_writes.at(*write).device)
                                                 .arg(m_step)
                                                 .arg(other.key())
                                                 .arg(m_writes.at(*other).step)
                                                 .arg(m_writes.at(*other).device));
                }
                if (device.known.contains(*write))
                    continue;
                device.known.insert(*write);
                device.known.unite(m_writes.at(*write).seen);
            }
            if (record->contains("subjectId") && m_subjectsSeen.contains(prefix)) {
                bool ok = false;
                const qint64 subject = record->value("subjectId").toLongLong(&ok);
                if (ok)
                    m_subjectsSeen[prefix].insert(subject);
            }
        }
    }
}

void RandomRun::observeAll()
{
    for (const auto &device : m_devices) {
        if (device)
            observe(*device);
    }
}

// One step of a student, the device or its connection.
void RandomRun::step(RunDevice &device)
{
    if (device.closed) {
        use(device);
        await(device.sim->engine().start());
        device.closed = false;
        note(&device, "the app opens again");
    }
    observe(device);
    LocalDatabaseService &store = use(device);
    const QSqlDatabase database = store.database();
    const QDate today = m_today;
    const QString tag = QString::number(m_step);
    const int roll = pick(100);

    if (roll < 13) {
        if (pickFault(100) < 40)
            return tickWithFault(device);
        tick(device);
        note(&device, "sync tick");
    } else if (roll < 17) {
        moveToAnotherSubject(device);
    } else if (roll < 18) {
        deleteTimetables(device);
    } else if (roll < 26) {
        setOffline(device, !device.offline);
        note(&device, device.offline ? "goes offline" : "goes online");
    } else if (roll < 29) {
        // The app is closed right after a beat; it opens again at the device's next step.
        tick(device);
        device.sim->dropEngine();
        device.closed = true;
        note(&device, "the app closes");
    } else if (roll < 34) {
        const qint64 color = 0xFF000000LL | ((m_step * 7919LL + 0x123456) & 0xFFFFFF);
        const QString name = "S" + tag;
        const qint64 id = store.insertSubject({{"subject", name}, {"color", color}, {"weight", 1}});
        const QString remoteId = QString::number(id);
        recordEntered(device, "subjects", remoteId, "subject " + name);
        recordWrite(device, "subjects", remoteId, "subject", name);
        recordWrite(device, "subjects", remoteId, "color", QString::number(color & 0xFFFFFFFFLL));
        note(&device, QStringLiteral("adds subject %1 -> %2").arg(name, remoteId));
    } else if (roll < 40) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM subjects WHERE deletedAt IS NULL");
        if (!id)
            return note(&device, "no subject to edit");
        const QString remoteId = QString::number(*id);
        const QString was = subjectName(device, *id);
        if (!catalogKeyOf(*id).isEmpty())
            m_touchedCatalogKeys.insert(catalogKeyOf(*id));
        if (chance(60)) {
            const QString name = "S" + tag;
            store.updateSubject(*id, {{"subject", name}});
            recordWrite(device, "subjects", remoteId, "subject", name);
            note(&device, QStringLiteral("renames subject %1 '%2' to '%3'").arg(remoteId, was, name));
        } else {
            const qint64 color = 0xFF000000LL | ((m_step * 7919LL + 0x654321) & 0xFFFFFF);
            store.updateSubject(*id, {{"color", color}});
            recordWrite(device, "subjects", remoteId, "color", QString::number(color & 0xFFFFFFFFLL));
            note(&device, QStringLiteral("recolours subject %1 '%2' to #%3").arg(remoteId, was).arg(color, 0, 16));
        }
    } else if (roll < 43) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM subjects WHERE deletedAt IS NULL");
        if (!id)
            return note(&device, "no subject to delete");
        SubjectDeletion deletion;
        deletion.id = *id;
        deletion.step = m_step;
        deletion.device = device.name;
        for (const QVariantMap &row : sql::select(database, "SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) AS remoteId FROM votes WHERE subjectId = ?", {*id}))
            deletion.children << "votes/" + row.value("remoteId").toString();
        for (const QVariantMap &row : sql::select(database, "SELECT remoteId FROM timetable_hours WHERE subjectId = ?", {*id}))
            deletion.children << "timetable_hours/" + row.value("remoteId").toString();
        for (const QVariantMap &row :
            sql::select(database, "SELECT remoteId FROM diary WHERE subjectId = ?", {QString::number(*id)}))
            deletion.children << "events/" + row.value("remoteId").toString();
        const QString name = subjectName(device, *id);
        if (!catalogKeyOf(*id).isEmpty())
            m_touchedCatalogKeys.insert(catalogKeyOf(*id));
        store.deleteSubject(*id);
        deletion.seen = device.known;
        recordDeleted(device, "subjects/" + QString::number(*id));
        for (const QString &child : std::as_const(deletion.children))
            m_deletionsSeen[child] << device.known;
        m_subjectDeletions << deletion;
        note(&device, QStringLiteral("deletes subject %1 '%2' (%3 records under it here)").arg(*id).arg(name).arg(deletion.children.size()));
    } else if (roll < 53) {
        const std::optional<qint64> subject = pickId(device, "SELECT id FROM subjects WHERE deletedAt IS NULL");
        if (!subject)
            return note(&device, "no subject to grade");
        Vote vote;
        vote.subjectId = *subject;
        vote.category = QStringLiteral("scritto");
        vote.vote = 2.0 + m_step / 1000.0;
        vote.notes = "g" + tag;
        vote.date = QDateTime(today.addDays(-pick(170) + 20), QTime(9, 0));
        const qint64 periods = countRows(database, "scholastic_periods");
        const qint64 id = store.insertVote(vote);
        const QString remoteId = remoteIdOf(database, "votes", id);
        recordEntered(device, "votes", remoteId, "grade", *subject);
        recordWrite(device, "votes", remoteId, "vote", norm(vote.vote));
        recordWrite(device, "votes", remoteId, "notes", *vote.notes);
        note(&device, QStringLiteral("adds grade %1 in subject %2 '%3' dated %4 -> %5 (period %6%7)")
                          .arg(norm(vote.vote))
                          .arg(*subject)
                          .arg(subjectName(device, *subject), dayText(vote.date.date()), remoteId)
                          .arg(norm(sql::scalar(database, "SELECT periodId FROM votes WHERE id = ?", {id}).value_or(QVariant())))
                          .arg(countRows(database, "scholastic_periods") > periods ? ", made to cover its day" : ""));
    } else if (roll < 59) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM votes WHERE deletedAt IS NULL");
        if (!id)
            return note(&device, "no grade to edit");
        std::optional<Vote> stored = store.getVote(*id);
        const QString remoteId = remoteIdOf(database, "votes", *id);
        if (chance(50)) {
            stored->notes = "g" + tag;
            recordWrite(device, "votes", remoteId, "notes", *stored->notes);
            note(&device, QStringLiteral("changes the notes of grade %1 to g%2").arg(remoteId, tag));
        } else {
            stored->vote = 2.0 + m_step / 1000.0;
            recordWrite(device, "votes", remoteId, "vote", norm(stored->vote));
            note(&device, QStringLiteral("changes grade %1 to %2").arg(remoteId, norm(stored->vote)));
        }
        store.updateVote(*stored);
    } else if (roll < 62) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM votes WHERE deletedAt IS NULL");
        if (!id)
            return note(&device, "no grade to delete");
        const QString remoteId = remoteIdOf(database, "votes", *id);
        store.deleteVote(*id);
        recordDeleted(device, "votes/" + remoteId);
        note(&device, "deletes grade " + remoteId);
    } else if (roll < 67) {
        const std::optional<qint64> subject = pickId(device, "SELECT id FROM subjects WHERE deletedAt IS NULL");
        if (!subject)
            return note(&device, "no subject for a lesson");
        std::optional<qint64> timetable = pickId(device, "SELECT id FROM timetables WHERE deletedAt IS NULL");
        if (!timetable) {
            Timetable week;
            week.title = "T" + tag;
            week.active = true;
            timetable = store.insertTimetable(week);
            recordEntered(device, "timetables", QString::number(*timetable), "timetable " + week.title);
            note(&device, QStringLiteral("adds timetable %1 -> %2").arg(week.title).arg(*timetable));
        }
        TimetableHour lesson;
        lesson.timetableId = *timetable;
        lesson.day = 1 + pick(5);
        lesson.hour = 1 + (device.serial % 6) * 3 + pick(3);
        lesson.subjectId = *subject;
        lesson.teacher = "t" + tag;
        const QString slot = QStringLiteral("%1/%2").arg(lesson.day).arg(lesson.hour);
        store.insertOrUpdateTimetableHour(lesson);
        const QString remoteId = sql::scalar(database, "SELECT remoteId FROM timetable_hours WHERE day = ? AND hour = ?",
            {lesson.day, lesson.hour})->toString();
        m_slotWriters[slot] << remoteId;
        recordEntered(device, "timetable_hours", remoteId, "lesson", *subject, slot);
        recordWrite(device, "timetable_hours", remoteId, "teacher", *lesson.teacher);
        recordSubjectWrite(device, "timetable_hours", remoteId, *subject);
        note(&device, QStringLiteral("adds a lesson of subject %1 '%2' on day %3 hour %4 -> %5")
                          .arg(*subject)
                          .arg(subjectName(device, *subject))
                          .arg(lesson.day)
                          .arg(lesson.hour)
                          .arg(remoteId));
    } else if (roll < 69) {
        const QList<QVariantMap> rows = sql::select(database, "SELECT day, hour, remoteId FROM timetable_hours");
        if (rows.isEmpty())
            return note(&device, "no lesson to delete");
        const QVariantMap row = rows.at(pick(int(rows.size())));
        const QString slot = row.value("day").toString() + "/" + row.value("hour").toString();
        store.deleteTimetableHour(row.value("day").toInt(), row.value("hour").toInt());
        m_slotWriters[slot] << row.value("remoteId").toString();
        recordDeleted(device, "timetable_hours/" + row.value("remoteId").toString());
        note(&device, "deletes the lesson of slot " + slot);
    } else if (roll < 74) {
        const std::optional<qint64> subject = pickId(device, "SELECT id FROM subjects WHERE deletedAt IS NULL");
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = "h" + tag;
        homework.date = QDateTime(today.addDays(-pick(60) + 30), QTime(15, 0));
        if (subject)
            homework.subjectId = QString::number(*subject);
        const qint64 id = store.insertEvent(homework);
        const QString remoteId = store.resolveEventRemoteId(QString::number(id));
        recordEntered(device, "events", remoteId, "homework", subject);
        recordWrite(device, "events", remoteId, "title", *homework.title);
        note(&device, QStringLiteral("adds homework %1 of subject %2 '%3' dated %4 -> %5")
                          .arg(*homework.title, norm(homework.subjectId ? QVariant(*homework.subjectId) : QVariant()),
                              subject ? subjectName(device, *subject) : QString(), dayText(homework.date.date()), remoteId));
    } else if (roll < 78) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM diary WHERE deletedAt IS NULL");
        if (!id)
            return note(&device, "no homework to edit");
        std::optional<EventDiary> stored = store.getEvent(QString::number(*id));
        const QString remoteId = store.resolveEventRemoteId(QString::number(*id));
        store.updateEvent(stored->copyWith({.notes = "n" + tag}));
        recordWrite(device, "events", remoteId, "notes", "n" + tag);
        note(&device, QStringLiteral("changes the notes of homework %1 to n%2").arg(remoteId, tag));
    } else if (roll < 80) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM diary WHERE deletedAt IS NULL");
        if (!id)
            return note(&device, "no homework to delete");
        const QString remoteId = store.resolveEventRemoteId(QString::number(*id));
        store.deleteEvent(QString::number(*id));
        recordDeleted(device, "events/" + remoteId);
        note(&device, "deletes homework " + remoteId);
    } else if (roll < 83) {
        // The period form, in a gap between the active periods this device holds.
        const QList<ScholasticPeriod> active = store.getActiveScholasticPeriods();
        for (int attempt = 0; attempt < 6; ++attempt) {
            const QDate day = today.addDays(pick(400) - 200);
            QDate start = day.addDays(-pick(40));
            QDate end = day.addDays(20 + pick(60));
            bool covered = false;
            for (const ScholasticPeriod &p : active) {
                const QDate from = p.from.date();
                const QDate to = p.to.date();
                if (from <= day && day <= to)
                    covered = true;
                else if (to < day && to >= start)
                    start = to.addDays(1);
                else if (from > day && from <= end)
                    end = from.addDays(-1);
            }
            if (covered)
                continue;
            ScholasticPeriod period;
            period.name = "P" + tag;
            period.from = QDateTime(start, QTime(0, 0));
            period.to = QDateTime(end, QTime(0, 0));
            period.gradeSystem = store.gradeSystemForDate(period.from);
            const qint64 id = store.insertScholasticPeriod(period);
            recordEntered(device, "periods", QString::number(id), "period " + period.name);
            recordWrite(device, "periods", QString::number(id), "name", period.name);
            return note(&device, QStringLiteral("adds period %1 %2..%3 -> %4").arg(period.name, dayText(start), dayText(end)).arg(id));
        }
        note(&device, "found no gap for a period");
    } else if (roll < 85) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM scholastic_periods");
        if (!id)
            return note(&device, "no period to rename");
        std::optional<ScholasticPeriod> stored = store.getScholasticPeriod(*id);
        const QString was = stored->name;
        stored->name = "P" + tag;
        store.updateScholasticPeriod(*stored);
        recordWrite(device, "periods", QString::number(*id), "name", stored->name);
        note(&device, QStringLiteral("renames period %1 '%2' to '%3'").arg(*id).arg(was, stored->name));
    } else if (roll < 88) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM scholastic_periods");
        if (!id)
            return note(&device, "no period to delete");
        const QString name = store.getScholasticPeriod(*id)->name;
        const qint64 records = countRows(database, QStringLiteral("votes WHERE periodId = %1").arg(*id))
            + countRows(database, QStringLiteral("diary WHERE periodId = %1").arg(*id));
        store.deleteScholasticPeriod(*id);
        recordDeleted(device, "periods/" + QString::number(*id));
        note(&device, QStringLiteral("deletes period %1 '%2' (%3 records in it here)").arg(*id).arg(name).arg(records));
    } else if (roll < 90) {
        const QDate day = today.addDays(-pick(200) + 30);
        const qint64 before = countRows(database, "scholastic_periods");
        const ScholasticPeriod period = store.ensureActivePeriodCoversDate(QDateTime(day, QTime(12, 0)));
        note(&device, QStringLiteral("a save needs a period on %1: %2 '%3'%4")
                          .arg(dayText(day))
                          .arg(period.id.value_or(0))
                          .arg(period.name, countRows(database, "scholastic_periods") > before ? " (made)" : ""));
    } else if (roll < 91) {
        // The school-year rollover, when the app offers it.
        ScholasticYearManager &manager = ScholasticYearManager::instance();
        if (!await(manager.shouldShowNewYearConfiguration()))
            return note(&device, "no rollover offered");
        await(manager.archiveCurrentYear());
        const AppLocalizations &catalog = AppLocalizations::forLanguage(QStringLiteral("en"));
        const QString profileId = m_profile;
        await(manager.createNewYearPeriods(today.year(), catalog, profileId));
        note(&device, "school-year rollover");
    } else if (roll < 94) {
        setUp(device, chance(50));
    } else {
        const auto found = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto &d) { return d.get() == &device; });
        const int slot = int(found - m_devices.begin());
        join(slot, QString(QChar('A' + slot)) + QString::number(m_serials), false);
    }
}

// The grade sheet, the lesson sheet or the homework page moves one of its records to another
// subject (a write of the subject alone). Where the account deleted that subject meanwhile, the
// subject made again in its place holds the record: its id is a value of the same write.
void RandomRun::moveToAnotherSubject(RunDevice &device)
{
    LocalDatabaseService &store = use(device);
    const QSqlDatabase database = store.database();
    const std::optional<qint64> subject = pickId(device, "SELECT id FROM subjects WHERE deletedAt IS NULL");
    if (!subject)
        return note(&device, "no subject to move a record to");
    const QString to = QString::number(*subject);
    QString collection;
    QString remoteId;
    const int which = pick(3);
    if (which == 0) {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM votes WHERE deletedAt IS NULL AND subjectId <> " + to);
        if (!id)
            return note(&device, "no grade to move");
        std::optional<Vote> stored = store.getVote(*id);
        stored->subjectId = *subject;
        store.updateVote(*stored);
        collection = "votes";
        remoteId = remoteIdOf(database, "votes", *id);
    } else if (which == 1) {
        const QList<QVariantMap> rows = sql::select(database, "SELECT * FROM timetable_hours WHERE IFNULL(subjectId, 0) <> ?", {*subject});
        if (rows.isEmpty())
            return note(&device, "no lesson to move");
        const QVariantMap row = rows.at(pick(int(rows.size())));
        TimetableHour lesson = TimetableHour::fromMap(row);
        lesson.subjectId = *subject;
        store.insertOrUpdateTimetableHour(lesson);
        collection = "timetable_hours";
        remoteId = row.value("remoteId").toString();
    } else {
        const std::optional<qint64> id = pickId(device, "SELECT id FROM diary WHERE deletedAt IS NULL AND IFNULL(subjectId, '') <> '" + to + "'");
        if (!id)
            return note(&device, "no homework to move");
        std::optional<EventDiary> stored = store.getEvent(QString::number(*id));
        store.updateEvent(stored->copyWith({.subjectId = to}));
        collection = "events";
        remoteId = store.resolveEventRemoteId(QString::number(*id));
    }
    recordSubjectWrite(device, collection, remoteId, *subject);
    const QString key = collection + "/" + remoteId;
    m_subjectsSeen[key].insert(*subject);
    m_moves << Move{key, *subject, m_step};
    note(&device, QStringLiteral("moves %1 to subject %2 '%3'").arg(key, to, subjectName(device, *subject)));
}

// A student's write of a record's subject. Where the account deleted that subject without the
// write in view, the subject made again in its place holds the record: its id counts as the
// value of the same write.
void RandomRun::recordSubjectWrite(RunDevice &device, const QString &collection, const QString &remoteId, qint64 subject)
{
    const QString value = QString::number(subject);
    const int write = recordWrite(device, collection, remoteId, "subjectId", value);
    m_writeOfValue[collection + "/" + remoteId + "/subjectId"].insert(QString::number(yielded_records::remadeId("subjects", value)), write);
}

// The timetable page deletes the timetables, their lessons with them.
void RandomRun::deleteTimetables(RunDevice &device)
{
    LocalDatabaseService &store = use(device);
    const QList<QVariantMap> rows = sql::select(store.database(), "SELECT id FROM timetables WHERE deletedAt IS NULL");
    if (rows.isEmpty())
        return note(&device, "no timetable to delete");
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids << row.value("id").toString();
    store.deleteAllTimetables();
    for (const QString &id : std::as_const(ids))
        recordDeleted(device, "timetables/" + id);
    note(&device, "deletes the timetables " + ids.join(','));
}

Records RandomRun::cloudRecords()
{
    Records out;
    for (const Kind &kind : kinds()) {
        auto &records = out[kind.collection];
        for (const CloudDocumentSnapshot &doc : await(m_admin->query(CloudQuery(scopePath() + "/" + kind.collection))).documents) {
            if (!norm(doc.data.value("deletedAt")).isEmpty())
                continue;
            auto &fields = records[doc.id];
            for (const QString &field : kind.fields)
                fields.insert(field, fieldText(field, doc.data.value(field)));
        }
    }
    return out;
}

// Every device online and open, ticking until nothing waits to go up and each holds what the
// cloud holds.
bool RandomRun::settleAll()
{
    for (const auto &device : m_devices) {
        setOffline(*device, false);
        use(*device);
        await(device->sim->engine().start());
        device->closed = false;
    }
    bool settled = false;
    for (int round = 0; round < 80 && !settled; ++round) {
        for (const auto &device : m_devices) {
            device->sim->nowMs += 15 * 60 * 1000;
            use(*device);
            await(device->sim->engine().tick());
        }
        letListenersCatchUp(60);
        const Records cloud = cloudRecords();
        settled = true;
        for (const auto &device : m_devices) {
            settled = settled && device->sim->outboxSize() == 0 && device->sim->registry().pendingProfileChanges().isEmpty()
                && !device->sim->engine().startWorkPending() && localRecords(db(*device)) == cloud;
        }
    }
    return settled;
}

void RandomRun::recordDeleted(const RunDevice &device, const QString &key)
{
    m_deleted << key;
    m_deletionsSeen[key] << device.known;
}

// A change of a record whose document a student deleted meanwhile brings the record back whole,
// as the changing device holds it (the later write wins, and a record is stored whole): when its
// student changed the record without having seen the deletion, a field may come back with a
// value another device had replaced before the deletion took the record, or with one no student
// wrote (a set-up's catalogue value, a name of the device's own starting list) where that device
// never saw a student's write of the field. That value is the student's own device's copy, not a
// write no student made.
bool RandomRun::broughtBackAsHeld(const QString &record, const QString &field, const QString &value) const
{
    QList<QSet<int>> deletions = m_deletionsSeen.value(record);
    const QSet<qint64> subjects = m_subjectsSeen.value(record);
    for (const SubjectDeletion &deletion : m_subjectDeletions) {
        if (subjects.contains(deletion.id))
            deletions << deletion.seen;
    }
    for (int id = 0; id < m_writes.size(); ++id) {
        const FieldWrite &change = m_writes.at(id);
        if (!change.key.startsWith(record + "/") || change.held.value(field) != value)
            continue;
        for (const QSet<int> &seen : std::as_const(deletions)) {
            if (!seen.contains(id))
                return true;
        }
    }
    return false;
}

// A record entered under a subject may go with it: when a student deleted the subject on a device
// that held the record, or after the record was entered, or when the subject was the account's
// (not a create of this device's set-up that the account's deletion would meet).
bool RandomRun::excusedByParent(const Entered &child) const
{
    const QString key = child.collection + "/" + child.remoteId;
    QSet<qint64> subjects = m_subjectsSeen.value(key);
    if (child.subject)
        subjects.insert(*child.subject);
    // A lesson goes with its timetable, whichever device deleted it.
    if (child.collection == "timetable_hours" && m_deleted.contains("timetables/" + child.remoteId.section('_', 0, 0)))
        return true;
    for (const SubjectDeletion &deletion : m_subjectDeletions) {
        if (deletion.children.contains(key))
            return true;
        if (!subjects.contains(deletion.id))
            continue;
        // Moved there after the deletion, on a device that had not taken it: no record of it.
        if (std::any_of(m_moves.cbegin(), m_moves.cend(),
                [&](const Move &move) { return move.key == key && move.subject == deletion.id && move.step > deletion.step; }))
            continue;
        if (deletion.step > child.step)
            return true;
        if (!(child.subject == deletion.id && child.subjectWasPendingCreate))
            return true;
    }
    return false;
}

QStringList RandomRun::check(const Records &cloud)
{
    QStringList problems;
    const auto subjects = cloud.value("subjects");
    const auto periods = cloud.value("periods");
    const auto timetables = cloud.value("timetables");
    const auto grades = cloud.value("votes");
    const auto lessons = cloud.value("timetable_hours");
    const auto events = cloud.value("events");

    // Nothing entered is missing.
    for (const Entered &entered : std::as_const(m_entered)) {
        const QString key = entered.collection + "/" + entered.remoteId;
        if (cloud.value(entered.collection).contains(entered.remoteId) || m_deleted.contains(key))
            continue;
        if (entered.collection == "votes" || entered.collection == "timetable_hours") {
            if (excusedByParent(entered))
                continue;
        }
        if (entered.collection == "timetable_hours" && m_slotWriters.value(entered.slot).size() > 1)
            continue;
        problems << QStringLiteral("lost: %1 %2 entered at #%3 on %4%5")
                        .arg(entered.what, key)
                        .arg(entered.step)
                        .arg(entered.device,
                            entered.subject ? QStringLiteral(" under subject %1%2").arg(*entered.subject).arg(
                                                  entered.subjectWasPendingCreate ? " (a set-up's create waiting to go up)" : "")
                                            : QString());
    }

    // No field reverted, nor holding a value no student wrote.
    for (auto values = m_writeOfValue.cbegin(); values != m_writeOfValue.cend(); ++values) {
        const QStringList parts = values.key().split('/');
        const auto &records = cloud.value(parts.at(0));
        if (!records.contains(parts.at(1)))
            continue;
        const QString now = records.value(parts.at(1)).value(parts.at(2));
        const auto write = values->constFind(now);
        QStringList written;
        for (auto it = values->cbegin(); it != values->cend(); ++it)
            written << QStringLiteral("'%1' (#%2 %3)").arg(it.key()).arg(m_writes.at(*it).step).arg(m_writes.at(*it).device);
        const QString record = parts.at(0) + "/" + parts.at(1);
        if (broughtBackAsHeld(record, parts.at(2), now))
            continue;
        if (write == values->cend()) {
            problems << QStringLiteral("changed by no student: %1 = '%2'; students wrote %3").arg(values.key(), now, written.join(", "));
            continue;
        }
        for (auto other = values->cbegin(); other != values->cend(); ++other) {
            if (*other != *write && m_writes.at(*other).seen.contains(*write)) {
                problems << QStringLiteral("reverted: %1 = '%2' (#%3 %4), though '%5' (#%6 %7) was written after it")
                                .arg(values.key(), now)
                                .arg(m_writes.at(*write).step)
                                .arg(m_writes.at(*write).device, other.key())
                                .arg(m_writes.at(*other).step)
                                .arg(m_writes.at(*other).device);
                break;
            }
        }
    }

    for (auto it = m_landedOver.cbegin(); it != m_landedOver.cend(); ++it)
        problems << QStringLiteral("landed over a newer copy: %1: %2").arg(it.key(), it.value());

    // No orphan.
    for (auto it = grades.cbegin(); it != grades.cend(); ++it) {
        if (!subjects.contains(it->value("subjectId")))
            problems << QStringLiteral("orphan: grade %1 of subject %2, which is gone").arg(it.key(), it->value("subjectId"));
        if (!periods.contains(it->value("periodId")))
            problems << QStringLiteral("orphan: grade %1 in period %2, which is gone").arg(it.key(), it->value("periodId"));
    }
    for (auto it = lessons.cbegin(); it != lessons.cend(); ++it) {
        if (!subjects.contains(it->value("subjectId")))
            problems << QStringLiteral("orphan: lesson %1 of subject %2, which is gone").arg(it.key(), it->value("subjectId"));
        if (!timetables.contains(it->value("timetableId")))
            problems << QStringLiteral("orphan: lesson %1 of timetable %2, which is gone").arg(it.key(), it->value("timetableId"));
    }
    for (auto it = events.cbegin(); it != events.cend(); ++it) {
        const QString subject = it->value("subjectId");
        if (!subject.isEmpty() && !subjects.contains(subject)) {
            const auto entered = std::find_if(m_entered.cbegin(), m_entered.cend(),
                [&](const Entered &e) { return e.collection == "events" && e.remoteId == it.key(); });
            if (entered == m_entered.cend() || !excusedByParent(*entered))
                problems << QStringLiteral("orphan: homework %1 of subject %2, which is gone and no student deleted").arg(it.key(), subject);
        }
        const QString period = it->value("periodId");
        if (!period.isEmpty() && !periods.contains(period))
            problems << QStringLiteral("orphan: homework %1 in period %2, which is gone").arg(it.key(), period);
    }

    // Periods: a rule's active period overlaps no other active one.
    struct Span {
        QString id;
        QDate from;
        QDate to;
        bool archived;
        bool byRule;
    };
    QList<Span> spans;
    for (auto it = periods.cbegin(); it != periods.cend(); ++it) {
        const qint64 id = it.key().toLongLong();
        spans.append({it.key(), dayOfMs(it->value("from").toLongLong()), dayOfMs(it->value("to").toLongLong()),
            it->value("archived") == "1", id >= rule_ids::kDefaultPeriodBase && id < rule_ids::kClockIdFloor});
    }
    for (int i = 0; i < spans.size(); ++i) {
        for (int j = i + 1; j < spans.size(); ++j) {
            const Span &p = spans.at(i);
            const Span &q = spans.at(j);
            if (p.archived || q.archived || !(p.byRule || q.byRule) || p.to < q.from || q.to < p.from)
                continue;
            problems << QStringLiteral("overlap: active periods %1 '%2' %3..%4 and %5 '%6' %7..%8 (a rule made %9)")
                            .arg(p.id, periods.value(p.id).value("name"), dayText(p.from), dayText(p.to), q.id,
                                periods.value(q.id).value("name"), dayText(q.from), dayText(q.to))
                            .arg(p.byRule && q.byRule ? "both" : p.byRule ? "the first" : "the second");
        }
    }

    // Every grade in the period its day falls in.
    for (auto it = grades.cbegin(); it != grades.cend(); ++it) {
        const QString periodId = it->value("periodId");
        if (!periods.contains(periodId))
            continue;
        const QDate day = dayOfMs(it->value("date").toLongLong());
        const Span *in = nullptr;
        const Span *latest = nullptr;
        int covering = 0;
        int coveringByRule = 0;
        int coveringBySetRule = 0;
        for (const Span &span : std::as_const(spans)) {
            if (span.id == periodId)
                in = &span;
            if (span.archived || day < span.from || span.to < day)
                continue;
            ++covering;
            coveringByRule += span.byRule ? 1 : 0;
            const qint64 id = span.id.toLongLong();
            coveringBySetRule += span.byRule && !(id >= rule_ids::kFillInPeriodBase && id < rule_ids::kSemesterBase) ? 1 : 0;
            if (!latest || span.from > latest->from)
                latest = &span;
        }
        // A grade in an archived period that holds its day is in the student's history (a year the
        // rollover closed, a period the student archived): a period the student adds over those
        // days later takes the grades saved from then on, and an edit that keeps a grade's date
        // keeps its period, as on a single device; no write the student did not make moves it out.
        // A fill-in that a later save made over those days (a grade of the closed year saved after
        // the rollover) takes only what is saved from then on. The rule's set periods (defaults,
        // semesters, the period made for moved records) over those days are no such choice: there
        // the grade is checked.
        const bool keptInHistory = in->archived && coveringBySetRule == 0;
        if (day < in->from || in->to < day) {
            problems << QStringLiteral("grade %1 dated %2 is in period %3 %4..%5, which does not hold its day")
                            .arg(it.key(), dayText(day), periodId, dayText(in->from), dayText(in->to));
        } else if (latest && latest != in && !keptInHistory && !(coveringByRule == 0 && covering > 1)) {
            problems << QStringLiteral("grade %1 dated %2 is in period %3 '%4', not in the active period %5 '%6' that holds its day")
                            .arg(it.key(), dayText(day), periodId, periods.value(periodId).value("name"), latest->id,
                                periods.value(latest->id).value("name"));
        }
    }
    return problems;
}

QStringList RandomRun::run()
{
    // The run's own day (its school-year phase), drawn apart from the steps.
    std::mt19937 days(m_seed * 2654435761u);
    m_today = QDate(2025, 6, 1).addDays(std::uniform_int_distribution<int>(0, 729)(days));
    m_store = std::make_unique<TestDatabase>();
    Clock::setInstance(std::make_unique<SkewedClock>());
    m_skewMs = QDateTime(m_today, QTime(10, 0)).toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
    m_cloud = LocalCloud::open(fastCloud());
    Cloud::setBackend(m_cloud);
    m_admin = m_cloud->createAdminDocuments();
    m_uid = await(Cloud::app().auth().signInAnonymously()).uid;
    await(Cloud::app().auth().linkWithEmailAndPassword(kEmail, kPassword));
    m_profile = chance(30) ? kLuca : kRoot;
    m_log << QStringLiteral("seed %1: today %2, profile %3, %4 steps").arg(m_seed).arg(dayText(m_today), m_profile).arg(m_steps);

    join(0, "A", true);
    join(1, "B", false);
    join(2, "C", false);
    observeAll();
    for (m_step = 1; m_step <= m_steps; ++m_step) {
        RunDevice &device = *m_devices.at(pick(int(m_devices.size())));
        step(device);
        QCoreApplication::processEvents();
        observeAll();
    }

    QStringList problems;
    m_log << "all online";
    if (!settleAll())
        problems << "the devices did not come to rest";
    int rounds = 0;
    waitUntil([&] {
        for (const auto &device : m_devices) {
            device->sim->nowMs += SyncEngine::kTickMs;
            use(*device);
            await(device->sim->engine().tick());
        }
        letListenersCatchUp(60);
        return ++rounds == 3;
    }, 60000);
    observeAll();
    const Records cloud = cloudRecords();
    for (const auto &device : m_devices) {
        const QStringList diff = differences(localRecords(db(*device)), cloud);
        if (!diff.isEmpty())
            problems << QStringLiteral("device %1 differs from the cloud: %2").arg(device->name, diff.join("; "));
    }

    // A restore onto a new device.
    m_devices.resize(m_devices.size() + 1);
    m_devices.back() = newDevice("restore");
    RunDevice &restore = *m_devices.back();
    use(restore);
    restore.sim->startAndSettle();
    if (m_profile != kRoot) {
        if (learnProfile(restore))
            open(restore, m_profile);
    }
    QStringList restored;
    waitUntil([&] {
        tick(restore);
        restored = differences(localRecords(db(restore)), cloud);
        return restored.isEmpty() && restore.sim->outboxSize() == 0;
    }, 30000);
    if (!restored.isEmpty())
        problems << "a restore differs from the cloud: " + restored.join("; ");
    if (cloudRecords() != cloud)
        problems << "the restore changed the cloud: " + differences(cloudRecords(), cloud).join("; ");

    problems << check(cloud);
    return problems;
}

void RandomRun::stop()
{
    for (auto &device : m_devices) {
        if (device)
            device->sim->dropEngine();
    }
    letListenersCatchUp(30);
    m_devices.clear();
    LocalDatabaseService::instance().close();
    m_admin.reset();
    Cloud::setBackend(nullptr);
    m_cloud.reset();
    m_store.reset();
}

// "3..7" or "3,5,9".
QList<unsigned> seedsFrom(const QString &text)
{
    QList<unsigned> seeds;
    for (const QString &part : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.trimmed().split(QStringLiteral(".."));
        const unsigned first = range.first().toUInt();
        const unsigned last = range.size() > 1 ? range.last().toUInt() : first;
        for (unsigned seed = first; seed <= last && seed >= first; ++seed)
            seeds << seed;
    }
    return seeds;
}

} // namespace

class TestSyncRandomDevices : public QObject {
    Q_OBJECT

private slots:
    void randomRunConverges_data()
    {
        QTest::addColumn<unsigned>("seed");
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QList<unsigned> seeds = env.contains("QUILLORA_RANDOM_SEEDS") ? seedsFrom(env.value("QUILLORA_RANDOM_SEEDS"))
                                                                           : kCiSeeds + kFixedCases;
        for (const unsigned seed : seeds)
            QTest::newRow(qPrintable("seed " + QString::number(seed))) << seed;
        if (env.value("QUILLORA_RANDOM_KNOWN_FAULTS") == "1") {
            for (const KnownFault &known : kKnownFaults)
                QTest::newRow(qPrintable(QStringLiteral("seed %1, known fault: %2").arg(known.seed).arg(known.fault))) << known.seed;
        }
    }

    void randomRunConverges()
    {
        QFETCH(unsigned, seed);
        const int steps = qEnvironmentVariableIntValue("QUILLORA_RANDOM_STEPS") > 0
            ? qEnvironmentVariableIntValue("QUILLORA_RANDOM_STEPS") : 40;
        RandomRun run(seed, steps);
        // A throw from a step fails this seed with its steps so far, rather than ending the process.
        QStringList problems;
        try {
            problems = run.run();
        } catch (const std::exception &error) {
            problems << QStringLiteral("threw after the last step logged: %1").arg(QString::fromUtf8(error.what()));
        } catch (...) {
            problems << QStringLiteral("threw after the last step logged: an unknown exception");
        }
        qInfo().noquote() << run.log().value(0);
        if (!problems.isEmpty()) {
            for (const QString &line : run.log())
                qInfo().noquote() << line;
            for (const QString &problem : problems)
                qWarning().noquote() << "seed" << seed << "broke:" << problem;
        }
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("seed %1: %2 broken invariants, first: %3")
                                                    .arg(seed)
                                                    .arg(problems.size())
                                                    .arg(problems.value(0))));
    }
};

QTEST_GUILESS_MAIN(TestSyncRandomDevices)
#include "tst_sync_random_devices.moc"
