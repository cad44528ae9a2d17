#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the review pages of the photo screens need: a photo of an exercise sheet and a device
// with a chosen number of (fake) cameras.
class AiReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AiReviewFixture *create(QQmlEngine *, QJSEngine *);

    // A 1200 x 1600 photo of a worksheet, written into the temporary folder; answers its path.
    Q_INVOKABLE QString reviewPhoto() const;
    // The camera page finds this many fake cameras.
    Q_INVOKABLE void useCameras(int count) const;

private:
    AiReviewFixture() = default;
};
