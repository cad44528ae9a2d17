/*
 * Adds one reminder with two attachment rows to the review week and offers the stored event and
 * its date to QML. The week fixture has to run first, because it selects the database file that
 * the inserts here go into. The event is inserted before its attachments, which refer to it by
 * remote id, and is read back at the end.
 */
#include "pages/diary/review/attachments_review_fixture.h"

#include "components/diary/event_attachments_section.h"
#include "pages/diary/add_event_page.h"
#include "pages/diary/review/diary_review_fixture.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"

#include <QDebug>

#include <exception>

using quillora::platform::Clock;

AttachmentsReviewFixture::AttachmentsReviewFixture(QObject *parent) : QObject(parent)
{
    // Needed just for what its constructor does. Without it the inserts below would land in
    // whichever database was active before.
    const DiaryReviewFixture week; // switches to the review database and fills it
    try {
        LocalDatabaseService &db = LocalDatabaseService::instance();
        EventDiary reminder;
        reminder.category = QStringLiteral("reminder");
        // Two days ahead the week has no event of its own, and day three, its empty day, stays
        // empty.
        reminder.date = QDateTime(Clock::instance().now().date().addDays(2), QTime(8, 0));
        reminder.notes = QStringLiteral("Museum trip: bring the signed form and the map");
        reminder.title = EventDiary::getCategoryTitle(LocalDatabaseService::l10n(), reminder.category);
        const QString id = QString::number(db.insertEvent(reminder));
        const QString remoteId = db.resolveEventRemoteId(id);

        EventAttachment photo;
        photo.eventRemoteId = remoteId;
        photo.fileName = QStringLiteral("Permission slip.jpg");
        photo.relativePath = remoteId + QStringLiteral("/1736090000000_3fa9c1.jpg");
        photo.mimeType = QStringLiteral("image/jpeg");
        photo.sizeBytes = 1843200;
        // The row returned by the insert replaces the local one, so the update that follows works
        // on the stored record.
        photo = db.insertAttachment(photo);
        db.updateAttachment(photo.copyWith(QStringLiteral("users/review/attachments/root/") + photo.relativePath));

        EventAttachment map;
        map.eventRemoteId = remoteId;
        map.fileName = QStringLiteral("Museum map and opening hours.pdf");
        map.relativePath = remoteId + QStringLiteral("/1736090100000_a41b07.pdf");
        map.mimeType = QStringLiteral("application/pdf");
        map.sizeBytes = 356000;
        // Unlike the photo, the map gets no second write with a cloud path, which leaves the two
        // rows in different states.
        db.insertAttachment(map);

        // Read back so QML gets the event as stored. If it is not found, or an earlier step
        // throws, event() stays an invalid variant and date() an invalid date.
        const auto stored = db.getEvent(id);
        if (stored) {
            m_event = QVariant::fromValue(*stored);
            m_date = stored->date;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "review fixture:" << e.what();
    }
}

QVariantMap AttachmentsReviewFixture::stagedEntry() const
{
    StagedAttachment staged;
    staged.file = quillora::platform::Paths::temporaryDir() + QStringLiteral("/review_staged.pdf");
    staged.fileName = QStringLiteral("Trip itinerary.pdf");
    staged.mimeType = QStringLiteral("application/pdf");
    staged.sizeBytes = 10485759;
    return AttachmentEntry::fromStaged(staged).toVariant();
}
