// Two devices of one account on one local cloud. Device A opens a form on a record; while it is
// open, device B changes one field and A stores B's change; then the student changes another
// field in A's form and saves. At rest both changes hold on both devices and in the cloud: a form
// sends only what the student changed in it.
//
// Also: both devices accept the new school year in the same turn of their event loops, before
// either has heard of the other's semesters: one set of semesters results everywhere.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "app_localizations.h"
#include "l10n_qml.h"
#include "pages/schedule/add_schedule_slot_sheet.h"
#include "pages/settings/manage_periods_page.h"
#include "pages/settings/manage_subjects_page.h"
#include "services/sync/scholastic_year_manager.h"
#include "utils/qml_values.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

QString dayOf(const QVariant &ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms.toLongLong()).date().toString(Qt::ISODate);
}

// One form: the record it edits, where that record lives, and what the test reads of it.
struct FormCase {
    QString table;      // local table
    QString collection; // cloud collection
    // Writes the record on the active device; answers its remote id.
    std::function<QString()> create;
    // Opens the form on the record (device A active); answers the student's edit and save.
    std::function<std::function<bool()>(const QString &remoteId)> open;
    // Changes one field of the stored record on the active device (B), as its own forms do.
    std::function<void(const QString &remoteId)> changeElsewhere;
    // The two fields of a local row or a cloud document, as text.
    std::function<QString(const QVariantMap &)> fields;
    QString expected;
};

QVariantMap storedRow(const QString &table, const QString &remoteId)
{
    const QList<QVariantMap> rows = sql::select(LocalDatabaseService::instance().database(),
        QStringLiteral("SELECT * FROM %1 WHERE remoteId = ?").arg(table), {remoteId});
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

FormCase subjectSheet()
{
    FormCase c;
    c.table = QStringLiteral("subjects");
    c.collection = QStringLiteral("subjects");
    c.create = [] {
        const qint64 id = LocalDatabaseService::instance().insertSubject(
            {{"subject", "Art"}, {"color", qint64(AddSubjectSheetState::kNewSubjectColor)}, {"weight", 1}});
        return storedRow("subjects", QString::number(id)).isEmpty() ? QString() : QString::number(id);
    };
    c.open = [](const QString &remoteId) -> std::function<bool()> {
        auto sheet = std::make_shared<AddSubjectSheetState>();
        sheet->setSubjectId(qml_values::idText(storedRow("subjects", remoteId).value("id").toLongLong()));
        return [sheet] {
            sheet->setName(QStringLiteral("ArtRenamed"));
            return await(sheet->saveSubject());
        };
    };
    c.changeElsewhere = [](const QString &remoteId) {
        const qint64 id = storedRow("subjects", remoteId).value("id").toLongLong();
        LocalDatabaseService::instance().updateSubject(id, {{"color", qint64(0xFFE53935)}});
    };
    c.fields = [](const QVariantMap &m) {
        return m.value("subject").toString() + "|" + QString::number(m.value("color").toLongLong() & 0xFFFFFFFF, 16);
    };
    c.expected = QStringLiteral("ArtRenamed|ffe53935");
    return c;
}

FormCase periodSheet()
{
    FormCase c;
    c.table = QStringLiteral("scholastic_periods");
    c.collection = QStringLiteral("periods");
    c.create = [] {
        ScholasticPeriod p;
        p.name = QStringLiteral("First term");
        p.from = QDate(2026, 9, 1).startOfDay();
        p.to = QDate(2027, 1, 30).startOfDay();
        p.gradeSystem = GradeSystem::decimal10;
        return QString::number(LocalDatabaseService::instance().insertScholasticPeriod(p));
    };
    c.open = [](const QString &remoteId) -> std::function<bool()> {
        auto sheet = std::make_shared<AddPeriodSheetState>();
        sheet->setPeriodId(remoteId);
        return [sheet] {
            sheet->setName(QStringLiteral("Autumn term"));
            return await(sheet->savePeriod());
        };
    };
    c.changeElsewhere = [](const QString &remoteId) {
        LocalDatabaseService &store = LocalDatabaseService::instance();
        ScholasticPeriod p = *store.getScholasticPeriod(remoteId.toLongLong());
        p.to = QDate(2027, 1, 29).startOfDay();
        store.updateScholasticPeriod(p);
    };
    c.fields = [](const QVariantMap &m) { return m.value("name").toString() + "|" + dayOf(m.value("to")); };
    c.expected = QStringLiteral("Autumn term|2027-01-29");
    return c;
}

FormCase lessonSheet()
{
    FormCase c;
    c.table = QStringLiteral("timetable_hours");
    c.collection = QStringLiteral("timetable_hours");
    c.create = [] {
        LocalDatabaseService &store = LocalDatabaseService::instance();
        Timetable timetable;
        timetable.title = QStringLiteral("Timetable");
        timetable.active = true;
        TimetableHour cell;
        cell.timetableId = store.insertTimetable(timetable);
        cell.day = 2;
        cell.hour = 3;
        cell.subjectId = store.getSubjects().constFirst().value("id").toLongLong();
        cell.teacher = QStringLiteral("Rossi");
        cell.classroom = QStringLiteral("A1");
        store.insertOrUpdateTimetableHour(cell);
        return storedRow("timetable_hours", QStringLiteral("%1_2_3").arg(cell.timetableId)).value("remoteId").toString();
    };
    c.open = [](const QString &remoteId) -> std::function<bool()> {
        auto sheet = std::make_shared<AddScheduleSlotSheetState>();
        const TimetableHour cell = TimetableHour::fromMap(storedRow("timetable_hours", remoteId));
        sheet->setTimetableId(cell.timetableId);
        sheet->setExistingCell(cell);
        return [sheet] {
            sheet->setTeacher(QStringLiteral("Bianchi"));
            return await(sheet->saveLesson());
        };
    };
    c.changeElsewhere = [](const QString &remoteId) {
        TimetableHour cell = TimetableHour::fromMap(storedRow("timetable_hours", remoteId));
        cell.classroom = QStringLiteral("Lab 2");
        LocalDatabaseService::instance().insertOrUpdateTimetableHour(cell);
    };
    c.fields = [](const QVariantMap &m) { return m.value("teacher").toString() + "|" + m.value("classroom").toString(); };
    c.expected = QStringLiteral("Bianchi|Lab 2");
    return c;
}

FormCase formCase(const QString &name)
{
    if (name == QLatin1String("subject"))
        return subjectSheet();
    if (name == QLatin1String("period"))
        return periodSheet();
    return lessonSheet();
}

} // namespace

class TestFormEditsTwoDevices : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::shared_ptr<LocalCloud> &m_cloud = m_devices.cloud;
    std::unique_ptr<CloudDocuments> &m_admin = m_devices.admin;
    std::unique_ptr<CloudApp> &m_appB = m_devices.appB;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    QString &m_uid = m_devices.uid;

    QMap<QString, QVariantMap> cloudDocs(const QString &collection)
    {
        QMap<QString, QVariantMap> out;
        for (const CloudDocumentSnapshot &doc :
            await(m_admin->query(CloudQuery("users/" + m_uid + "/" + collection))).documents)
            out.insert(doc.id, doc.data);
        return out;
    }

    bool settle(const std::function<bool()> &rest) { return m_devices.settle(rest); }

    void startBoth() { QVERIFY(m_devices.startBoth()); }

private slots:
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    void init()
    {
        // The school year is offered from September on.
        m_store = std::make_unique<TestDatabase>(QDateTime(QDate(2026, 9, 10), QTime(9, 30)));
        QVERIFY(m_devices.start());
    }

    void cleanup()
    {
        m_devices.stop();
        m_store.reset();
    }

    void aFormKeepsTheOtherDevicesChange_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("subject sheet: colour elsewhere, rename here") << QStringLiteral("subject");
        QTest::newRow("period sheet: end elsewhere, rename here") << QStringLiteral("period");
        QTest::newRow("lesson sheet: room elsewhere, teacher here") << QStringLiteral("lesson");
    }

    void aFormKeepsTheOtherDevicesChange()
    {
        QFETCH(QString, sheet);
        const FormCase form = formCase(sheet);
        a->use().initializeDefaultSubjectsIfNeeded();
        startBoth();
        a->use();
        const QString remoteId = form.create();
        QVERIFY(!remoteId.isEmpty());
        const auto onDevice = [&](SimDevice &d) {
            d.use();
            return form.fields(storedRow(form.table, remoteId));
        };
        const auto inCloud = [&] { return form.fields(cloudDocs(form.collection).value(remoteId)); };
        const QString created = onDevice(*a);
        QVERIFY(settle([&] { return onDevice(*b) == created && inCloud() == created; }));

        // A's form opens on the record; B changes another field, and A stores B's change.
        a->use();
        const std::function<bool()> editAndSave = form.open(remoteId);
        b->use();
        form.changeElsewhere(remoteId);
        const QString changedOnB = onDevice(*b);
        QVERIFY(changedOnB != created);
        QVERIFY2(settle([&] { return onDevice(*a) == changedOnB; }), qPrintable(onDevice(*a)));

        // The student's edit in A's open form.
        a->use();
        QVERIFY(editAndSave());
        QVERIFY2(settle([&] { return onDevice(*a) == form.expected && onDevice(*b) == form.expected && inCloud() == form.expected; }),
            qPrintable(onDevice(*a) + "  B: " + onDevice(*b) + "  cloud: " + inCloud()));
    }

    void oneSchoolYearWhenBothAccept()
    {
        // Last school year's one period, on both devices and in the cloud.
        ScholasticPeriod lastYear;
        lastYear.name = QStringLiteral("School year 2025/2026");
        lastYear.from = QDate(2025, 9, 1).startOfDay();
        lastYear.to = QDate(2026, 6, 30).startOfDay();
        lastYear.gradeSystem = GradeSystem::decimal10;
        a->use().insertScholasticPeriod(lastYear);
        startBoth();
        const QString semesters = QStringLiteral("scholastic_periods WHERE name LIKE '%Semester 2026/2027'");
        QVERIFY(settle([&] { return countRows(b->db(), "scholastic_periods") == 1; }));

        // Both accept in the same turn: neither has heard of the other's semesters.
        ScholasticYearManager &manager = ScholasticYearManager::instance();
        const AppLocalizations &en = AppLocalizations::forLanguage("en");
        const QString root = QStringLiteral("root");
        for (SimDevice *d : {a.get(), b.get()}) {
            d->use();
            QVERIFY(await(manager.shouldShowNewYearConfiguration()));
            await(manager.archiveCurrentYear());
            await(manager.createNewYearPeriods(2026, en, root));
        }
        const auto cloudSemesters = [&] {
            int count = 0;
            for (const QVariantMap &doc : cloudDocs("periods"))
                count += doc.value("name").toString().endsWith("Semester 2026/2027") ? 1 : 0;
            return count;
        };
        // At rest: last year archived and the two semesters, on each device and in the cloud.
        const auto state = [&](SimDevice &d) {
            return QStringLiteral("%1 semesters, %2 active")
                .arg(countRows(d.db(), semesters))
                .arg(countRows(d.db(), "scholastic_periods WHERE archived = 0"));
        };
        const QString expected = QStringLiteral("2 semesters, 2 active");
        QVERIFY2(settle([&] { return cloudSemesters() == 2 && state(*a) == expected && state(*b) == expected; }),
            qPrintable(state(*a) + " / " + state(*b) + " / cloud " + QString::number(cloudSemesters())));
        QCOMPARE(cloudDocs("periods").size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestFormEditsTwoDevices)
#include "tst_form_edits_two_devices.moc"
