// The attachments block: the limit of ten, the names and refusals of picked files, the status a
// row shows, and what opening, removing and retrying do, against a fresh database and an
// in-memory cloud.
#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "components/common/file_picker.h"
#include "components/diary/event_attachments_section.h"
#include "l10n_qml.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/launcher/file_opener.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/attachments/attachment_service.h"
#include "test_database.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// The fixed moment each test database is opened with. The photo names expected in photoNames() and
// cameraSource() spell it out, 16:30 on 5 January 2025 giving "Jan 5, 2025 4:30 PM", so a change
// here has to be carried into those strings.
const QDateTime kNow(QDate(2025, 1, 5), QTime(16, 30));

// Makes a file of an exact length and hands its path back, so the call can be assigned straight to
// m_picked. The bytes carry no real PDF or image data; the tests rely on name, extension and size.
// A failure ends the whole run through qFatal, because the assertions after it would mean nothing.
QString makeFile(const QString &path, qint64 size = 5)
{
    // Opening a file for writing does not create folders, and paths such as "root/ev1/1_a.pdf" may
    // name some that do not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // WriteOnly truncates whatever was at the path, and resize then sets the length, so a second
    // call for the same path still leaves exactly the requested size.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot create %s", qPrintable(path));
    return path;
}

// Records every toast shown while it lives (messages only).
struct Toasts {
    QStringList messages;
    QMetaObject::Connection connection;
    // The lambda captures this and is connected without a context object, so Qt cannot drop the
    // connection by itself. The destructor has to do it, and a Toasts must stay where it was
    // built: a copy would leave the lambda writing to the first object.
    Toasts()
    {
        connection = QObject::connect(ToastHost::instance(), &ToastHost::shown,
            [this](int, const QString &, const QString &message, int, const QColor &) { messages << message; });
    }
    ~Toasts() { QObject::disconnect(connection); }
};

// Inserts a database row for a saved attachment, without putting any file on disk; a test that
// needs the file calls makeFile() as well. The path is split at its first slash: "ev1/1_a.pdf"
// gives event "ev1" and file name "1_a.pdf". Passing std::nullopt as storagePath describes an
// attachment that has no cloud copy yet.
EventAttachment savedAttachment(const QString &relativePath, const std::optional<QString> &storagePath,
    const QString &mimeType = "application/pdf")
{
    EventAttachment a;
    a.eventRemoteId = relativePath.section('/', 0, 0);
    a.fileName = relativePath.section('/', 1);
    a.relativePath = relativePath;
    a.mimeType = mimeType;
    // A fixed size of 1.25 MiB, independent of the five bytes makeFile() writes by default.
    a.sizeBytes = 1310720;
    a.storagePath = storagePath;
    return LocalDatabaseService::instance().insertAttachment(a);
}

const AppLocalizations &texts()
{
    return L10n::instance()->catalog();
}

} // namespace

// Drives the section state through the same calls a user action would trigger, with the dialogs
// replaced by coroutines that answer from m_chosen and m_picked. onAddPressed() asks for a source,
// then for a file, and stages the result; the edited list comes back through entriesEdited. The
// tests then read entries, rows, toasts, analytics events and opened files. init() rebuilds the
// database, cloud and fakes before each test function and each data row, so no test depends on
// another's leftovers.
class TestEventAttachmentsSection : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::shared_ptr<LocalCloud> m_cloud;
    // Borrowed pointers: AnalyticsService and FileOpener own the fakes. m_opener dangles once
    // cleanup() clears the opener, and m_analytics once the next init() installs a new client.
    FakeAnalyticsClient *m_analytics = nullptr;
    FakeFileOpener *m_opener = nullptr;
    int m_chooserCalls = 0;
    QString m_chosen;
    // What the file picker answers (empty: closed) and the sources it was opened for.
    QString m_picked;
    QStringList m_pickerSources;

    // A section whose edits come back as its new list, the way the sheet does it.
    std::unique_ptr<EventAttachmentsSectionState> section(const QList<AttachmentEntry> &entries = {})
    {
        auto state = std::make_unique<EventAttachmentsSectionState>();
        state->setEntries(entries);
        // The state is both sender and context object, so the connection ends with it and the raw
        // pointer s cannot be used after the state is gone.
        QObject::connect(state.get(), &EventAttachmentsSectionState::entriesEdited, state.get(),
            [s = state.get()](const QVariantList &list) { s->setEntriesJson(list); });
        return state;
    }
    QString attachmentsDir() const { return Paths::documentsDir() + "/attachments"; }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(kNow);
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud);
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty. The
        // opener below follows the same order.
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
        auto opener = std::make_unique<FakeFileOpener>();
        m_opener = opener.get();
        FileOpener::setInstance(std::move(opener));
        L10n::instance()->setLanguage(QStringLiteral("en"));
        m_chooserCalls = 0;
        // Tests that do not care about the source can leave this alone and set just m_picked.
        m_chosen = "files";
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame,
        // so the installed chooser has to stay alive until its task has finished. Tests therefore
        // await onAddPressed() before cleanup() replaces the choosers.
        EventAttachmentsSectionState::setSourceChooser([this]() -> QCoro::Task<std::optional<QString>> {
            ++m_chooserCalls;
            co_return m_chosen.isEmpty() ? std::nullopt : std::optional<QString>(m_chosen);
        });
        m_picked.clear();
        m_pickerSources.clear();
        EventAttachmentsSectionState::setFileChooser(
            [this](EventAttachmentsSectionState::Source source) -> QCoro::Task<std::optional<QString>> {
                // Recorded before the answer is given, so a picker that is closed without a choice
                // still counts as opened.
                m_pickerSources << EventAttachmentsSectionState::sourceName(source);
                co_return m_picked.isEmpty() ? std::nullopt : std::optional<QString>(m_picked);
            });
    }

    void cleanup()
    {
        // Uploads may still be running when a test body ends. They have to finish before the cloud
        // and the database below are taken away from under them.
        QTRY_VERIFY(AttachmentService::instance().uploading().isEmpty());
        // The choosers capture this test object and are held statically, so they are cleared here
        // and do not outlive the fixture.
        EventAttachmentsSectionState::setSourceChooser({});
        EventAttachmentsSectionState::setFileChooser({});
        EventAttachmentsSectionState::setCameraCapturePage({});
        FileOpener::setInstance(nullptr);
        // The global backend is unset before the fixture gives up its own reference, so Cloud no
        // longer points at this backend when m_cloud is reset.
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        m_db.reset();
    }

    // Ten rows (saved and staged together) are the limit: the add button only says so.
    void limitOfTen()
    {
        QList<AttachmentEntry> entries;
        for (int i = 0; i < 9; ++i)
            entries << AttachmentEntry::fromSaved(savedAttachment(QString("ev1/%1_a.pdf").arg(i), std::nullopt));
        // Nine saved rows plus this staged one make ten. The path does not have to exist, since
        // the test never opens, saves or removes the row.
        entries << AttachmentEntry::fromStaged({"/x/1_a.pdf", "a.pdf", "application/pdf", 5});
        Toasts toasts;
        auto full = section(entries);
        QCOMPARE(full->countText(), "10/10");
        await(full->onAddPressed());
        // Zero calls show that the limit is checked before the source sheet is offered, not after
        // the user has already picked something.
        QCOMPARE(m_chooserCalls, 0);
        QCOMPARE(toasts.messages, QStringList{texts().attachmentsLimitReached(10)});

        // Dropping the first entry leaves eight saved and one staged, nine in all, so the sheet is
        // offered again.
        auto nine = section(entries.mid(1));
        m_chosen.clear(); // the sheet is dismissed
        await(nine->onAddPressed());
        QCOMPARE(m_chooserCalls, 1);
        // A dismissed sheet must also clear the adding flag, otherwise the section would look busy
        // for good.
        QVERIFY(!nine->adding());
        // An empty list shows no counter at all, rather than "0/10".
        QCOMPARE(section()->countText(), QString());
    }

    // A picked file becomes a staged row at the end of the list with its name and size.
    void pickedDocumentIsStaged()
    {
        auto state = section();
        // One byte under 10 MiB (10 * 1024 * 1024 = 10485760), the largest size accepted; the "10
        // MiB document" row below is refused. The inner dots in the name check that it is kept
        // whole. The subtitle rounds 9.999999 up to "10.0 MB".
        m_picked = makeFile(m_db->path() + "/chapter.2.final.pdf", 10485759);
        await(state->onAddPressed());
        QCOMPARE(m_pickerSources, QStringList{"files"});
        QTRY_VERIFY(!state->adding());

        QCOMPARE(state->entries().size(), 1);
        const QVariantMap row = state->rows().first().toMap();
        QCOMPARE(row.value("name").toString(), "chapter.2.final.pdf");
        QCOMPARE(row.value("subtitle").toString(), "10.0 MB");
        QCOMPARE(row.value("status").toString(), "staged");
        QCOMPARE(state->countText(), "1/10");
        // The entry refers to a copy inside the staging folder, not to the picked path, so the row
        // does not depend on the user's original file.
        QVERIFY(state->entries().first().staged->file.startsWith(attachmentsDir() + "/root/_staging/"));
        QCOMPARE(m_analytics->names(), QStringList{"event_attachment_added"});
    }

    // What each source names a file, and which refusal the student sees.
    void pickedFileRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("toast");
        // Refused for its type: five bytes is far below the size limit, and upper-case extensions
        // as such are accepted, as everyOfferedFileIsStaged() shows.
        QTest::newRow("gallery gif") << "gallery" << "IMG_1.GIF" << qint64(5) << texts().attachmentsUnsupportedType();
        QTest::newRow("10 MiB document") << "files" << "scan.pdf" << qint64(10485760) << texts().attachmentsTooLarge(10);
        // An empty name leaves m_picked empty, so the picker answers std::nullopt. Cancelling is
        // not an error and shows no toast.
        QTest::newRow("cancelled") << "files" << "" << qint64(0) << "";
    }

    void pickedFileRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, fileName);
        QFETCH(qint64, size);
        QFETCH(QString, toast);
        Toasts toasts;
        m_chosen = source;
        auto state = section();
        // The empty name must not reach makeFile(): the path would then be the folder itself,
        // which cannot be opened for writing, and qFatal would end the run.
        m_picked = fileName.isEmpty() ? QString() : makeFile(m_db->path() + "/" + fileName, size);
        await(state->onAddPressed());
        QTRY_VERIFY(!state->adding());
        QCOMPARE(toasts.messages, toast.isEmpty() ? QStringList() : QStringList{toast});
        QVERIFY(state->entries().isEmpty());
        // A refusal must not leave a copy behind in staging. A folder that was never created also
        // lists as empty, so this holds whether or not staging got that far.
        QVERIFY(QDir(attachmentsDir() + "/root/_staging").entryList(QDir::Files).isEmpty());
    }

    // Every file the picker offers from a source is one that staging takes.
    void everyOfferedFileIsStaged()
    {
        for (const QString &source : {QStringLiteral("gallery"), QStringLiteral("files")}) {
            for (const QString &extension : FilePickerState::extensionsFor(source)) {
                m_chosen = source;
                // A new section for each extension keeps the expected size at one and stays clear
                // of the limit of ten.
                auto state = section();
                // The upper-case extension also checks that staging compares extensions without
                // regard to case.
                m_picked = makeFile(m_db->path() + "/offered." + extension.toUpper());
                await(state->onAddPressed());
                QTRY_VERIFY(!state->adding());
                QVERIFY2(state->entries().size() == 1, qPrintable(source + " " + extension));
            }
        }
        // m_pickerSources grows across both loops, so the gallery count must equal the number of
        // gallery extensions: one opening per file.
        QCOMPARE(m_pickerSources.count("gallery"), FilePickerState::extensionsFor("gallery").size());
    }

    void photoNames()
    {
        using Source = EventAttachmentsSectionState::Source;
        QCOMPARE(EventAttachmentsSectionState::displayNameFor(Source::gallery, "/p/IMG_1.GIF"), QStringLiteral("Photo Jan 5, 2025 4:30\u202FPM.gif"));
        QCOMPARE(EventAttachmentsSectionState::displayNameFor(Source::camera, "/p/capture"), QStringLiteral("Photo Jan 5, 2025 4:30\u202FPM"));
        QCOMPARE(EventAttachmentsSectionState::displayNameFor(Source::files, "/p/a.b.pdf"), "a.b.pdf");
    }

    // Until the camera page is installed, the camera source says there is no camera; once it
    // is, its photo is staged like a picked one.
    void cameraSource()
    {
        Toasts toasts;
        m_chosen = "camera";
        auto state = section();
        await(state->onAddPressed());
        QCOMPARE(toasts.messages, QStringList{texts().aiNoCameraAvailable()});
        QVERIFY(!state->adding());

        const QString photo = makeFile(m_db->path() + "/capture.jpg");
        // The photo path is captured by value, and the installed page stays in place until
        // cleanup() clears it, so the path is still valid while the coroutine runs.
        EventAttachmentsSectionState::setCameraCapturePage([photo]() -> QCoro::Task<std::optional<QString>> { co_return photo; });
        await(state->onAddPressed());
        QCOMPARE(state->entries().size(), 1);
        QCOMPARE(state->entries().first().displayName(), QStringLiteral("Photo Jan 5, 2025 4:30\u202FPM.jpg"));
        QCOMPARE(state->entries().first().mimeType(), "image/jpeg");
    }

    // The status of a row: uploaded > staged > uploading > retry.
    void rowStatuses()
    {
        // The first row has a storage path and the second a staged file. The third has neither and
        // no upload is running for it, which leaves "retry".
        auto state = section({AttachmentEntry::fromSaved(savedAttachment("ev1/1_a.pdf", "users/u/attachments/root/ev1/1_a.pdf")),
            AttachmentEntry::fromStaged({"/x/2_b.jpg", "b.jpg", "image/jpeg", 1536}),
            AttachmentEntry::fromSaved(savedAttachment("ev1/3_c.pdf", std::nullopt))});
        QStringList statuses;
        for (const QVariant &row : state->rows())
            statuses << row.toMap().value("status").toString();
        QCOMPARE(statuses, (QStringList{"uploaded", "staged", "retry"}));
        QCOMPARE(state->rows().at(1).toMap().value("image").toBool(), true);
        // 1536 bytes are 1.5 KB, shown rounded to a whole number.
        QCOMPARE(state->rows().at(1).toMap().value("subtitle").toString(), "2 KB");
    }

    // A retry that reaches the cloud turns the row uploaded in place; one that cannot says so.
    void retryUpload()
    {
        const EventAttachment saved = savedAttachment("ev1/1_a.pdf", std::nullopt);
        makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        Toasts toasts;
        auto state = section({AttachmentEntry::fromSaved(saved)});
        await(state->retryUpload(saved.relativePath)); // signed out
        // Without a signed-in user the upload cannot go ahead; the failure is told by a toast and
        // the row stays open to another retry.
        QCOMPARE(toasts.messages, QStringList{texts().attachmentsDownloadFailed()});
        QCOMPARE(state->rows().first().toMap().value("status").toString(), "retry");

        await(Cloud::app().auth().signInAnonymously());
        await(state->retryUpload(saved.relativePath));
        QCOMPARE(state->rows().first().toMap().value("status").toString(), "uploaded");
        // Still the one toast from the failed attempt: a successful retry is shown by the row's
        // status alone.
        QCOMPARE(toasts.messages.size(), 1);
    }

    // Opening: a local document goes to the system viewer; a file neither here nor in the cloud
    // is reported and not counted as opened.
    void openSavedEntries()
    {
        const EventAttachment local = savedAttachment("ev1/1_a.pdf", std::nullopt);
        makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        // This row has neither a file on disk nor a storage path, so there is nowhere to take a
        // copy from.
        const EventAttachment gone = savedAttachment("ev1/2_b.pdf", std::nullopt);
        Toasts toasts;
        auto state = section({AttachmentEntry::fromSaved(local), AttachmentEntry::fromSaved(gone)});
        await(state->openEntry(local.relativePath));
        QCOMPARE(m_opener->opened, QStringList{attachmentsDir() + "/root/ev1/1_a.pdf"});
        QCOMPARE(m_analytics->names(), QStringList{"event_attachment_opened"});
        await(state->openEntry(gone.relativePath));
        QCOMPARE(toasts.messages, QStringList{texts().attachmentsNoCopyAvailable()});
        QCOMPARE(m_analytics->names().size(), 1);

        // The opener now reports failure. The file is still handed to it, so its opened list grows
        // to two, which the count further down relies on.
        m_opener->answer = {false, "noAppToOpen", "none"};
        await(state->openEntry(local.relativePath));
        QCOMPARE(toasts.messages.last(), texts().attachmentsOpenFailed());

        // A record stored before records were checked, shown as a PDF but naming a file of a type
        // the app never attaches: that file is never handed to another app.
        m_opener->answer = {true, "done", QString()};
        EventAttachment disguised;
        disguised.eventRemoteId = "ev1";
        disguised.fileName = "notes.pdf";
        disguised.relativePath = "ev1/run.desktop";
        disguised.mimeType = "application/pdf";
        // Written straight to the table, because savedAttachment() takes the name from the path
        // and could not produce a name and a path that disagree.
        sql::insert(m_db->db(), "event_attachments", disguised.toMap());
        makeFile(attachmentsDir() + "/root/ev1/run.desktop");
        auto other = section({AttachmentEntry::fromSaved(disguised)});
        await(other->openEntry(disguised.relativePath));
        // Two handovers: the first opening and the one that failed. The opener is answering with
        // success again, so a third entry would mean the disguised file had been passed on.
        QCOMPARE(m_opener->opened.size(), 2);
        QVERIFY(!m_opener->opened.contains(attachmentsDir() + "/root/ev1/run.desktop"));
    }

    // Removing a staged row deletes only its staged copy and leaves the others in order.
    void removeStagedEntry()
    {
        auto state = section();
        m_chosen = "files";
        for (const char *name : {"a.pdf", "b.pdf", "c.pdf"}) {
            m_picked = makeFile(m_db->path() + "/" + QString::fromLatin1(name));
            await(state->onAddPressed());
            QTRY_VERIFY(!state->adding());
        }
        // The key of a staged entry is the path of its staged copy, which is why it can be checked
        // on disk after the removal.
        const QString removed = state->entries().at(1).key();
        await(state->removeEntry(removed));
        QVERIFY(!QFile::exists(removed));
        QCOMPARE(state->entries().size(), 2);
        QCOMPARE(state->entries().at(0).displayName(), "a.pdf");
        QCOMPARE(state->entries().at(1).displayName(), "c.pdf");
        QVERIFY(m_analytics->names().contains("event_attachment_removed"));
        // Staging and removing never touch the table: staged rows live in the section's list, not
        // in the database.
        QCOMPARE(countRows(m_db->db(), "event_attachments"), 0);
    }
};

QTEST_MAIN(TestEventAttachmentsSection)
#include "tst_event_attachments_section.moc"
