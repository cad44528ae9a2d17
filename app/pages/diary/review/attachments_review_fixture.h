#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The diary's review week plus a reminder with attachments in each cloud state: a photo backed
// up, a document whose backup failed, and (for the sheet to append) a file just picked. No file
// is written: the rows show what the database says.
class AttachmentsReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant event READ event CONSTANT)
    Q_PROPERTY(QDateTime date READ date CONSTANT)
public:
    explicit AttachmentsReviewFixture(QObject *parent = nullptr);

    QVariant event() const { return m_event; }
    QDateTime date() const { return m_date; }
    // A staged row in the attachments section's variant form.
    Q_INVOKABLE QVariantMap stagedEntry() const;

private:
    QVariant m_event;
    QDateTime m_date;
};
