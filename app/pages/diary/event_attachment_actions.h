#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

// What the event sheet and the day view do with an event's files. One set of functions serves
// both, so a delete from either place removes the same things. installAttachmentService puts
// in the attachment service's; the defaults below keep the database consistent without it.
struct EventAttachmentActions {
    // Commits staged files to the event with that remote id; returns how many could not be.
    std::function<QCoro::Task<int>(QStringList stagedFiles, QString eventRemoteId)> commitStaged;
    // Deletes one staged copy if it still exists.
    std::function<void(QString stagedFile)> discardStaged;
    // Removes every attachment of the event (rows, files, cloud copies); failures of single
    // attachments are logged inside and do not stop it.
    std::function<QCoro::Task<void>(QString eventRemoteId)> removeAllForEvent;

    static EventAttachmentActions &instance();
    // Puts the defaults back (tests).
    static void reset();
    // Makes the event sheet and the day view use the attachment service for staged files and deletions.
    static void installAttachmentService();
};
