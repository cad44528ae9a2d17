/*
 * Keeps one process-wide table of three replaceable functions for an event's files. The defaults
 * work without a store: no staged file can be committed, a staged copy is deleted from disk, and
 * removal soft-deletes the event's attachment rows in the local database. installAttachmentService
 * overwrites the entries of that same table with calls into AttachmentService, and reset assigns
 * the defaults again, so whichever was called last decides what callers of instance() get.
 */
#include "pages/diary/event_attachment_actions.h"

#include "services/attachments/attachment_service.h"
#include "services/database/local_database_service.h"

#include <QDebug>
#include <QFile>

#include <exception>

namespace {

// The result is the number of failures, so three staged files give 3 and an empty list gives 0.
QCoro::Task<int> commitNothing(QStringList stagedFiles, QString)
{
    // Without an attachment store no staged file can be kept.
    co_return int(stagedFiles.size());
}

void removeStagedFile(QString stagedFile)
{
    if (!stagedFile.isEmpty())
        QFile::remove(stagedFile);
}

// Marks every live attachment row of the event deleted, each with its outbox delete, so the cloud
// copies go with the next sync.
QCoro::Task<void> softDeleteAll(QString eventRemoteId)
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    QList<EventAttachment> attachments;
    // When the rows cannot be read there is nothing to mark; the task ends normally and the caller
    // sees no exception.
    try {
        attachments = db.getAttachmentsForEvent(eventRemoteId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore eliminazione allegati:" << e.what();
        co_return;
    }
    for (const EventAttachment &attachment : std::as_const(attachments)) {
        // Caught per row, so one failing attachment does not keep the later ones from being
        // marked.
        try {
            db.softDeleteAttachment(attachment);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Errore eliminazione allegato:" << e.what();
        }
    }
}

EventAttachmentActions defaults()
{
    return {commitNothing, removeStagedFile, softDeleteAll};
}

} // namespace

EventAttachmentActions &EventAttachmentActions::instance()
{
    static EventAttachmentActions actions = defaults();
    return actions;
}

void EventAttachmentActions::reset()
{
    // Assigns into the shared object, so references already taken from instance() stay valid and
    // see the defaults.
    instance() = defaults();
}

void EventAttachmentActions::installAttachmentService()
{
    EventAttachmentActions &actions = EventAttachmentActions::instance();
    // Captures nothing and takes its parameters by value: the coroutine frame owns the list and
    // the id, so both survive the suspension below.
    actions.commitStaged = [](QStringList files, QString eventRemoteId) -> QCoro::Task<int> {
        AttachmentService &service = AttachmentService::instance();
        QList<StagedAttachment> staged;
        int unknown = 0;
        for (const QString &file : std::as_const(files)) {
            if (const auto known = service.stagedFor(file)) {
                staged << *known;
            } else {
                // Not a file this run staged: nothing to record for it.
                ++unknown;
                service.discardStagedFile(file);
            }
        }
        const AttachmentCommitResult result = co_await service.commitStaged(staged, eventRemoteId);
        // Both kinds of failure add up: of five files, two unknown and one that fails to commit
        // give 3.
        co_return unknown + int(result.failed.size());
    };
    actions.discardStaged = [](QString file) { AttachmentService::instance().discardStagedFile(file); };
    actions.removeAllForEvent = [](QString eventRemoteId) -> QCoro::Task<void> {
        co_await AttachmentService::instance().removeAllForEvent(eventRemoteId);
    };
}
