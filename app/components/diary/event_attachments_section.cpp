/*
 * Runs the attachment list of an event form: adding, opening, removing and retrying uploads, each
 * as a coroutine started from a plain slot. The section does not change its own list. An action
 * emits the edited list as variants, and the rows change once the owner hands a list back through
 * setEntries. Because the section can be destroyed while a coroutine waits, each one holds a
 * QPointer and checks it before touching members again. An adding flag blocks parallel additions,
 * and a set of busy keys blocks repeated work on one row.
 */
#include "components/diary/event_attachments_section.h"

#include "components/common/app_toast.h"
#include "components/common/file_picker.h"
#include "components/diary/attachment_image.h"
#include "services/attachments/attachment_rules.h"
#include "components/kit/sheet_host.h"
#include "platform/clock/clock.h"
#include "platform/cloud/cloud_types.h"
#include "platform/launcher/file_opener.h"
#include "services/analytics/analytics_service.h"
#include "services/attachments/attachment_service.h"
#include "utils/localized_date_time_format.h"
#include "utils/ui/ui_texts.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <exception>

using quillora::platform::Clock;
using quillora::platform::CloudException;
using quillora::platform::FileOpener;

namespace {

const QString kEntryKind = QStringLiteral("kind");
const QString kEntrySaved = QStringLiteral("saved");
const QString kEntryStaged = QStringLiteral("staged");

// The holder starts out empty, which means no camera page is installed; pickFrom checks for that
// before calling it. Being a function-local static, it is built on first use, so a setter called
// during start-up finds it ready.
EventAttachmentsSectionState::CameraCapture &installedCameraCapture()
{
    static EventAttachmentsSectionState::CameraCapture capture;
    return capture;
}

QCoro::Task<std::optional<QString>> showSourceSheet()
{
    SheetOptions options;
    options.cornerRadius = 20;
    const QUrl page(EventAttachmentsSectionState::kSourceSheetUrl);
    const QVariantMap properties;
    const QVariant chosen = co_await SheetHost::instance()->open(page, properties, options);
    // A sheet closed without a choice counts as no choice, whether it returns an invalid value or
    // an empty string.
    if (!chosen.isValid() || chosen.toString().isEmpty())
        co_return std::nullopt;
    co_return chosen.toString();
}

// Starts with the real sheet and is reset to it by an empty setter argument, so onAddPressed can
// call it without a null check.
EventAttachmentsSectionState::SourceChooser &installedSourceChooser()
{
    static EventAttachmentsSectionState::SourceChooser chooser = showSourceSheet;
    return chooser;
}

// The app's file picker, offering what staging accepts from the source.
QCoro::Task<std::optional<QString>> showFilePicker(EventAttachmentsSectionState::Source source)
{
    const AppLocalizations &texts = ui_texts::texts();
    const bool gallery = source == EventAttachmentsSectionState::Source::gallery;
    const QString name = EventAttachmentsSectionState::sourceName(source);
    const QString title = gallery ? texts.attachmentsFromGallery() : texts.attachmentsFromFiles();
    // Awaiting here instead of returning the inner task keeps the name and title alive in this
    // coroutine's frame until the picker answers.
    co_return co_await FilePickerState::pick(name, title);
}

EventAttachmentsSectionState::FileChooser &installedFileChooser()
{
    static EventAttachmentsSectionState::FileChooser chooser = showFilePicker;
    return chooser;
}

void logSectionEvent(const QString &name, const QVariantMap &extra = {})
{
    QVariantMap parameters{{QStringLiteral("screen_name"), QStringLiteral("diary")},
        {QStringLiteral("origin"), QStringLiteral("add_event_page")}};
    // Inserted after the common parameters, so an extra with the same key replaces the common
    // value.
    parameters.insert(extra);
    AnalyticsService::instance().logEvent(name, parameters);
}

QString stagingRefusalMessage(AttachmentError error)
{
    const AppLocalizations &texts = ui_texts::texts();
    switch (error) {
    case AttachmentError::unsupportedType:
        return texts.attachmentsUnsupportedType();
    case AttachmentError::tooLarge:
        return texts.attachmentsTooLarge(10);
    case AttachmentError::limitReached:
        return texts.attachmentsLimitReached(attachment_rules::kMaxAttachmentsPerEvent);
    // Leaves the switch for the general message below. With no default branch, a compiler can warn
    // when a new error value is not handled.
    case AttachmentError::ioFailure:
        break;
    }
    return texts.attachmentsAddFailed();
}

} // namespace

// ---- AttachmentEntry ---------------------------------------------------------------------------

QString AttachmentEntry::displayName() const
{
    // The saved record takes precedence over the staged one, and an entry with neither yields an
    // empty name. The accessors below follow the same order, so all the values come from one
    // record.
    return saved ? saved->fileName : staged ? staged->fileName : QString();
}

QString AttachmentEntry::mimeType() const
{
    return saved ? saved->mimeType : staged ? staged->mimeType : QString();
}

qint64 AttachmentEntry::sizeBytes() const
{
    return saved ? saved->sizeBytes : staged ? staged->sizeBytes : 0;
}

// Identifies a row in the slots and in the busy set. A saved entry uses its relative path and a
// staged one its file, so the key of an attachment changes when it goes from staged to saved.
QString AttachmentEntry::key() const
{
    return saved ? saved->relativePath : staged ? staged->file : QString();
}

// Writes the form that fromVariant reads back. The kind key tells the two shapes apart, so a field
// added to the staged shape must be added in both methods.
QVariantMap AttachmentEntry::toVariant() const
{
    if (saved) {
        QVariantMap map = saved->toMap();
        map.insert(kEntryKind, kEntrySaved);
        return map;
    }
    if (!staged)
        return {};
    return {{kEntryKind, kEntryStaged}, {QStringLiteral("file"), staged->file}, {QStringLiteral("fileName"), staged->fileName},
        {QStringLiteral("mimeType"), staged->mimeType}, {QStringLiteral("sizeBytes"), staged->sizeBytes}};
}

std::optional<AttachmentEntry> AttachmentEntry::fromVariant(const QVariantMap &map)
{
    const QString kind = map.value(kEntryKind).toString();
    if (kind == kEntrySaved) {
        QVariantMap row = map;
        // The kind belongs to this wrapper and not to the attachment record, so it is taken out
        // before the record is parsed.
        row.remove(kEntryKind);
        return fromSaved(EventAttachment::fromMap(row));
    }
    if (kind == kEntryStaged) {
        StagedAttachment file;
        file.file = map.value(QStringLiteral("file")).toString();
        file.fileName = map.value(QStringLiteral("fileName")).toString();
        file.mimeType = map.value(QStringLiteral("mimeType")).toString();
        file.sizeBytes = map.value(QStringLiteral("sizeBytes")).toLongLong();
        return fromStaged(file);
    }
    // An unknown or absent kind, such as the empty map of an entry without a record, gives no
    // entry, and fromVariantList leaves it out.
    return std::nullopt;
}

QVariantList AttachmentEntry::toVariantList(const QList<AttachmentEntry> &entries)
{
    QVariantList out;
    for (const AttachmentEntry &entry : entries)
        out << entry.toVariant();
    return out;
}

QList<AttachmentEntry> AttachmentEntry::fromVariantList(const QVariantList &list)
{
    QList<AttachmentEntry> out;
    for (const QVariant &value : list)
        if (const auto entry = fromVariant(value.toMap()))
            out << *entry;
    return out;
}

// ---- the section -------------------------------------------------------------------------------

EventAttachmentsSectionState::EventAttachmentsSectionState(QObject *parent) : QObject(parent)
{
    // Uploads started anywhere (the sheet's save, the sync engine's retry) show in the rows.
    connect(&AttachmentService::instance(), &AttachmentService::uploadingChanged, this,
        &EventAttachmentsSectionState::rowsChanged);
}

// Passing an empty function uninstalls the camera page, after which choosing the camera shows the
// "no camera" message.
void EventAttachmentsSectionState::setCameraCapturePage(CameraCapture capture)
{
    installedCameraCapture() = std::move(capture);
}

void EventAttachmentsSectionState::setSourceChooser(SourceChooser chooser)
{
    // An empty chooser restores the built-in sheet, so a replacement can be undone and the holder
    // stays callable.
    installedSourceChooser() = chooser ? std::move(chooser) : SourceChooser(showSourceSheet);
}

void EventAttachmentsSectionState::setFileChooser(FileChooser chooser)
{
    installedFileChooser() = chooser ? std::move(chooser) : FileChooser(showFilePicker);
}

QString EventAttachmentsSectionState::sourceName(Source source)
{
    switch (source) {
    case Source::camera:
        return QStringLiteral("camera");
    case Source::gallery:
        return QStringLiteral("gallery");
    case Source::files:
        break;
    }
    return QStringLiteral("files");
}

// The one place where m_entries is assigned. The owner calls it to put an edited list into effect;
// until then the rows show the previous list.
void EventAttachmentsSectionState::setEntries(const QList<AttachmentEntry> &entries)
{
    m_entries = entries;
    emit rowsChanged();
}

// Returns a copy, so a coroutine can keep using the entry after an await even if setEntries has
// replaced the list meanwhile.
std::optional<AttachmentEntry> EventAttachmentsSectionState::entryFor(const QString &key) const
{
    for (const AttachmentEntry &entry : m_entries)
        if (entry.key() == key)
            return entry;
    return std::nullopt;
}

QString EventAttachmentsSectionState::statusOf(const AttachmentEntry &entry) const
{
    // The order matters: a running action hides the stored state, so a retried row shows "busy"
    // and not "retry".
    if (m_busyKeys.contains(entry.key()))
        return QStringLiteral("busy");
    if (entry.isUploaded())
        return QStringLiteral("uploaded");
    if (entry.staged)
        return QStringLiteral("staged");
    // Staged entries were answered above, so the saved record can be read here. A saved entry that
    // is neither uploaded nor being uploaded falls through to "retry".
    if (AttachmentService::instance().uploading().contains(entry.saved->relativePath))
        return QStringLiteral("uploading");
    return QStringLiteral("retry");
}

QVariantList EventAttachmentsSectionState::rows() const
{
    QVariantList out;
    for (const AttachmentEntry &entry : m_entries) {
        out << QVariantMap{{QStringLiteral("key"), entry.key()}, {QStringLiteral("name"), entry.displayName()},
            {QStringLiteral("subtitle"), formatAttachmentSize(entry.sizeBytes())},
            {QStringLiteral("image"), isImageAttachment(entry.mimeType())}, {QStringLiteral("status"), statusOf(entry)}};
    }
    return out;
}

QString EventAttachmentsSectionState::countText() const
{
    // An empty list gives no text at all instead of a count of zero.
    if (m_entries.isEmpty())
        return {};
    return ui_texts::texts().attachmentsCount(int(m_entries.size()), attachment_rules::kMaxAttachmentsPerEvent);
}

void EventAttachmentsSectionState::setAdding(bool adding)
{
    // Signals only on a real change, so stagePicked can set the flag again after pickFrom without
    // a second notification.
    if (adding == m_isAdding)
        return;
    m_isAdding = adding;
    emit addingChanged();
}

void EventAttachmentsSectionState::setBusy(const QString &key, bool busy)
{
    if (busy)
        m_busyKeys.insert(key);
    else
        m_busyKeys.remove(key);
    // The status in each row depends on the busy set, so the rows must be read again after either
    // change.
    emit rowsChanged();
}

void EventAttachmentsSectionState::edited(const QList<AttachmentEntry> &entries)
{
    // Only announces the new list. Assigning m_entries here as well would let the section and its
    // owner drift apart when the owner rejects or alters the edit.
    emit entriesEdited(AttachmentEntry::toVariantList(entries));
}

void EventAttachmentsSectionState::add()
{
    // Dropping a QCoro task does not cancel it; the coroutine runs on by itself after this slot
    // returns. The same holds for open, remove and retry.
    auto adding = onAddPressed();
}

QCoro::Task<void> EventAttachmentsSectionState::onAddPressed()
{
    if (m_isAdding)
        co_return;
    // Checked before the sheet opens, so the user is not asked for a source when the event already
    // holds 10 attachments.
    if (m_entries.size() >= attachment_rules::kMaxAttachmentsPerEvent) {
        AppToast::error(this, ui_texts::texts().attachmentsLimitReached(attachment_rules::kMaxAttachmentsPerEvent));
        co_return;
    }
    QPointer<EventAttachmentsSectionState> self(this);
    const std::optional<QString> chosen = co_await installedSourceChooser()();
    // The section may have been destroyed while the sheet was open, so the pointer is tested
    // before any member is used.
    if (!self || !chosen)
        co_return;
    if (*chosen == QLatin1String("camera"))
        co_await pickFrom(Source::camera);
    else if (*chosen == QLatin1String("gallery"))
        co_await pickFrom(Source::gallery);
    else if (*chosen == QLatin1String("files"))
        co_await pickFrom(Source::files);
}

QCoro::Task<void> EventAttachmentsSectionState::pickFrom(Source source)
{
    // Checked again because onAddPressed does not set the flag while its sheet is open: two
    // presses can both get this far, and the second one stops here.
    if (m_isAdding)
        co_return;
    setAdding(true);
    QPointer<EventAttachmentsSectionState> self(this);
    if (source != Source::camera) {
        std::optional<QString> picked;
        std::exception_ptr error;
        try {
            picked = co_await installedFileChooser()(source);
        } catch (...) {
            // The exception is kept until after the check of self, since reporting it needs a
            // living section.
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error) {
            qDebug().noquote() << "Errore scelta allegato:" << CloudException::describe(error);
            AppToast::error(this, ui_texts::texts().attachmentsAddFailed());
        }
        // Covers a cancelled picker and a failed one alike: after an exception picked is still
        // empty, so this branch also releases the adding flag.
        if (!picked || picked->isEmpty()) {
            setAdding(false);
            co_return;
        }
        const QString path = *picked;
        // The flag stays set across this call, and stagePicked clears it when it is done, leaving
        // no gap in which another addition could start.
        co_await stagePicked(source, path);
        co_return;
    }
    if (!installedCameraCapture()) {
        // The flag was raised before the source was known, so this exit has to lower it again or
        // no further file could be added.
        AppToast::error(this, ui_texts::texts().aiNoCameraAvailable());
        setAdding(false);
        co_return;
    }
    std::optional<QString> photo;
    std::exception_ptr error;
    try {
        photo = co_await installedCameraCapture()();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        qDebug().noquote() << "Errore scelta allegato:" << CloudException::describe(error);
        AppToast::error(this, ui_texts::texts().attachmentsAddFailed());
    }
    if (!photo || photo->isEmpty()) {
        setAdding(false);
        co_return;
    }
    const QString shot = *photo;
    // The path is held in a local of this coroutine, so the removal below needs no member and
    // still runs when the section is gone or staging was refused.
    co_await stagePicked(Source::camera, shot);
    // The capture page hands over a temporary JPEG; staging made its own copy.
    QFile::remove(shot);
}

QString EventAttachmentsSectionState::displayNameFor(Source source, const QString &pickedPath)
{
    const QString baseName = QFileInfo(pickedPath).fileName();
    // A file from the file source keeps its own name. Camera and gallery names are replaced by a
    // prefix and the current date and time, keeping only the extension in lower case: "IMG_1.HEIC"
    // becomes the prefix, the time and ".heic".
    if (source == Source::files)
        return baseName;
    const AppLocalizations &texts = ui_texts::texts();
    QString name = texts.attachmentsPhotoNamePrefix() + QLatin1Char(' ')
        + LocalizedDateTimeFormat::formatDateTime(texts, Clock::instance().now());
    const QString extension = attachmentExtensionOf(baseName);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

// Takes the path by value because the coroutine outlives the expression that started it; a
// reference could dangle after the first await.
QCoro::Task<void> EventAttachmentsSectionState::stagePicked(Source source, QString path)
{
    QPointer<EventAttachmentsSectionState> self(this);
    setAdding(true);
    const QString name = displayNameFor(source, path);
    std::optional<StagedAttachment> staged;
    std::optional<AttachmentError> refused;
    std::exception_ptr error;
    try {
        // The entry count is read before the wait and handed over with the path, so the service
        // judges the addition by the list as it stood at that moment.
        staged = co_await AttachmentService::instance().stage(path, int(m_entries.size()), name);
    } catch (const AttachmentException &e) {
        refused = e.error();
    } catch (...) {
        error = std::current_exception();
    }
    if (staged) {
        if (self) {
            // Copies the list as it is now and not as it was before the wait, so an edit applied
            // meanwhile is kept.
            QList<AttachmentEntry> next = m_entries;
            next << AttachmentEntry::fromStaged(*staged);
            edited(next);
        }
        // Outside the check of self, because the file was staged even if the section has since
        // been closed.
        logSectionEvent(QStringLiteral("event_attachment_added"), {{QStringLiteral("source"), sourceName(source)}});
    }
    if (!self)
        co_return;
    if (refused)
        AppToast::error(this, stagingRefusalMessage(*refused));
    if (error) {
        qDebug().noquote() << "Errore scelta allegato:" << CloudException::describe(error);
        AppToast::error(this, ui_texts::texts().attachmentsAddFailed());
    }
    setAdding(false);
}

void EventAttachmentsSectionState::open(const QString &key)
{
    auto opening = openEntry(key);
}

// The key is a copy, because the slot that started this coroutine returns at the first suspension
// and the caller's string may be gone by then.
QCoro::Task<void> EventAttachmentsSectionState::openEntry(QString key)
{
    if (m_busyKeys.contains(key))
        co_return;
    const std::optional<AttachmentEntry> entry = entryFor(key);
    if (!entry)
        co_return;
    // A staged file is already on the device, so it is opened directly, without the service and
    // without marking the row as busy.
    if (entry->staged) {
        co_await openPath(entry->staged->file, entry->displayName());
        co_return;
    }
    QPointer<EventAttachmentsSectionState> self(this);
    // Set before the wait, so a second tap on the row returns at the check above instead of asking
    // for the file again. Removal and retry of this row are held off as well.
    setBusy(key, true);
    std::exception_ptr error;
    try {
        const AttachmentFileResult result = co_await AttachmentService::instance().ensureLocalFile(*entry->saved);
        if (self) {
            if (!result.file) {
                // Only a failed download has its own text; any other reason for a missing file is
                // reported as no copy being available.
                AppToast::error(this, result.failure == AttachmentOpenFailure::downloadFailed
                        ? ui_texts::texts().attachmentsDownloadFailed()
                        : ui_texts::texts().attachmentsNoCopyAvailable());
            } else {
                co_await openPath(*result.file, entry->saved->fileName);
                logSectionEvent(QStringLiteral("event_attachment_opened"));
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error) {
        qDebug().noquote() << "Apertura allegato fallita:" << CloudException::describe(error);
        AppToast::error(this, ui_texts::texts().attachmentsOpenFailed());
    }
    // Reached after success, a missing file and an exception alike, so the row does not stay
    // locked. Only a destroyed section skips it, and its busy set is gone with it.
    setBusy(key, false);
}

QCoro::Task<void> EventAttachmentsSectionState::openPath(QString path, QString title)
{
    // Only a file of an accepted type is shown or handed to another app, and its type is the one
    // of its own name, whatever the record says.
    if (!isAllowedAttachment(path)) {
        qDebug().noquote() << "Apertura allegato rifiutata, tipo non ammesso:" << QFileInfo(path).fileName();
        AppToast::error(this, ui_texts::texts().attachmentsOpenFailed());
        co_return;
    }
    const QString type = attachmentMimeTypeFor(path);
    // The accepted types other than PDF all map to an image type and go to the built-in viewer, so
    // in practice only PDFs reach the file opener below.
    if (isImageAttachment(type)) {
        co_await AttachmentImageViewerPage::push(path, title);
        co_return;
    }
    const FileOpener::Result result = FileOpener::instance().open(path, type);
    if (!result.done) {
        qDebug().noquote() << "Apertura allegato non riuscita:" << result.type << result.message;
        AppToast::error(this, ui_texts::texts().attachmentsOpenFailed());
    }
}

void EventAttachmentsSectionState::remove(const QString &key)
{
    auto removing = removeEntry(key);
}

QCoro::Task<void> EventAttachmentsSectionState::removeEntry(QString key)
{
    if (m_busyKeys.contains(key))
        co_return;
    const std::optional<AttachmentEntry> entry = entryFor(key);
    if (!entry)
        co_return;
    QPointer<EventAttachmentsSectionState> self(this);
    std::exception_ptr error;
    try {
        // Discarding a staged file finishes at once, while removing a saved one has to be awaited.
        // During that wait the row is not marked as busy.
        if (entry->staged)
            AttachmentService::instance().discardStaged(*entry->staged);
        else
            co_await AttachmentService::instance().remove(*entry->saved);
        // Reached only when the removal did not throw; otherwise nothing is logged and the list is
        // left as it was.
        logSectionEvent(QStringLiteral("event_attachment_removed"));
        if (self) {
            QList<AttachmentEntry> next;
            // Filters the list as it stands after the wait, so entries added meanwhile survive.
            // Matching is by key, so a row that has already gone changes nothing.
            for (const AttachmentEntry &other : std::as_const(m_entries))
                if (other.key() != key)
                    next << other;
            edited(next);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qDebug().noquote() << "Rimozione allegato fallita:" << CloudException::describe(error);
        // The failure is logged in either case, but the message needs a living section to show it.
        if (self)
            AppToast::error(this, ui_texts::texts().attachmentsRemoveFailed());
    }
}

void EventAttachmentsSectionState::retry(const QString &key)
{
    auto retrying = retryUpload(key);
}

QCoro::Task<void> EventAttachmentsSectionState::retryUpload(QString key)
{
    const std::optional<AttachmentEntry> entry = entryFor(key);
    // A staged entry has no saved record to upload, so a retry on it does nothing; neither does
    // one on an unknown or busy row.
    if (!entry || !entry->saved || m_busyKeys.contains(key))
        co_return;
    QPointer<EventAttachmentsSectionState> self(this);
    setBusy(key, true);
    std::optional<EventAttachment> uploaded;
    std::exception_ptr error;
    try {
        uploaded = co_await AttachmentService::instance().uploadIfNeeded(*entry->saved);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (error)
        qDebug().noquote() << "Retry upload fallito:" << CloudException::describe(error);
    // The absence of an exception is not enough: the service must also return a record that counts
    // as uploaded, or the row keeps its old entry and can be retried.
    if (!error && uploaded && uploaded->isUploaded()) {
        QList<AttachmentEntry> next = m_entries;
        // Replaces the matching entry in a copy of the current list and keeps its position. If the
        // row was removed during the upload, no entry matches and the list goes out unchanged.
        for (AttachmentEntry &other : next)
            if (other.key() == key)
                other = AttachmentEntry::fromSaved(*uploaded);
        edited(next);
    } else {
        AppToast::error(this, ui_texts::texts().attachmentsDownloadFailed());
    }
    // Comes after the edit, so an owner that calls setEntries at once moves the row from "busy"
    // straight to "uploaded", without "retry" showing in between.
    setBusy(key, false);
}
