#pragma once

#include "classes/event_attachment.h"
#include "services/attachments/attachment_types.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One row of the attachments section: a saved attachment of the event, or a picked file staged
// until the event is saved. Its variant form (the list the sheet and the section pass around)
// has "kind" ("saved" or "staged") and the fields of the one it holds.
struct AttachmentEntry {
    std::optional<EventAttachment> saved;
    std::optional<StagedAttachment> staged;

    static AttachmentEntry fromSaved(const EventAttachment &attachment) { return {attachment, std::nullopt}; }
    static AttachmentEntry fromStaged(const StagedAttachment &file) { return {std::nullopt, file}; }

    QString displayName() const;
    QString mimeType() const;
    qint64 sizeBytes() const;
    // The row's identity: the saved relative path, else the staged copy's path.
    QString key() const;
    bool isUploaded() const { return saved && saved->isUploaded(); }

    QVariantMap toVariant() const;
    static std::optional<AttachmentEntry> fromVariant(const QVariantMap &map);
    static QVariantList toVariantList(const QList<AttachmentEntry> &entries);
    static QList<AttachmentEntry> fromVariantList(const QVariantList &list);
};

// The attachments block of the event sheet (EventAttachmentsSection.qml). It shows the list the
// sheet gives it and hands every change back through `entriesEdited` as a complete new list; it
// never touches the database itself: files go through the attachment service.
class EventAttachmentsSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entriesJson WRITE setEntriesJson NOTIFY rowsChanged)
    // Per row: "key", "name", "subtitle", "image" and "status" ("busy", "uploaded", "staged",
    // "uploading" or "retry").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)

public:
    // A source of picked files; also the analytics value of an added file.
    enum class Source { camera, gallery, files };
    // The camera page: a photo file, or none when the student left it.
    using CameraCapture = std::function<QCoro::Task<std::optional<QString>>()>;
    // The source sheet: "camera", "gallery", "files", or none when dismissed.
    using SourceChooser = std::function<QCoro::Task<std::optional<QString>>()>;
    // The file picker for "gallery" or "files": the picked file's path, or none when closed.
    using FileChooser = std::function<QCoro::Task<std::optional<QString>>(Source)>;

    static inline const QString kSourceSheetUrl
        = QStringLiteral("qrc:/Quillora/components/diary/AttachmentSourceSheet.qml");

    explicit EventAttachmentsSectionState(QObject *parent = nullptr);

    // The camera capture page fills this in; until then the camera source reports that no camera
    // is available.
    static void setCameraCapturePage(CameraCapture capture);
    // Replaces the source sheet (tests); an empty function restores it.
    static void setSourceChooser(SourceChooser chooser);
    // Replaces the app's file picker (tests); an empty function restores it.
    static void setFileChooser(FileChooser chooser);

    QList<AttachmentEntry> entries() const { return m_entries; }
    void setEntries(const QList<AttachmentEntry> &entries);
    QVariantList entriesJson() const { return AttachmentEntry::toVariantList(m_entries); }
    void setEntriesJson(const QVariantList &entries) { setEntries(AttachmentEntry::fromVariantList(entries)); }
    QVariantList rows() const;
    QString countText() const;
    bool adding() const { return m_isAdding; }
    // The status a row shows, the first that applies: busy, uploaded, staged, uploading, retry.
    QString statusOf(const AttachmentEntry &entry) const;

    // The add button and the empty placeholder.
    Q_INVOKABLE void add();
    QCoro::Task<void> onAddPressed();
    // After a source was chosen: the camera page, or the file picker with the source's filter
    // (the types staging accepts).
    QCoro::Task<void> pickFrom(Source source);
    // The name a picked file gets: its own base name for a document, "Photo <date time>.<ext>"
    // for a photo.
    static QString displayNameFor(Source source, const QString &pickedPath);
    QCoro::Task<void> stagePicked(Source source, QString path);

    // A tap on a row.
    Q_INVOKABLE void open(const QString &key);
    QCoro::Task<void> openEntry(QString key);
    // After the removal was confirmed.
    Q_INVOKABLE void remove(const QString &key);
    QCoro::Task<void> removeEntry(QString key);
    // The retry button of a saved row without a cloud copy.
    Q_INVOKABLE void retry(const QString &key);
    QCoro::Task<void> retryUpload(QString key);

    static QString sourceName(Source source);

signals:
    void rowsChanged();
    void addingChanged();
    // A change made in the section: the sheet replaces its list with this one.
    void entriesEdited(const QVariantList &entries);

private:
    std::optional<AttachmentEntry> entryFor(const QString &key) const;
    void setAdding(bool adding);
    void setBusy(const QString &key, bool busy);
    QCoro::Task<void> openPath(QString path, QString title);
    void edited(const QList<AttachmentEntry> &entries);

    QList<AttachmentEntry> m_entries;
    QSet<QString> m_busyKeys;
    bool m_isAdding = false;
};
