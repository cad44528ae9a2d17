#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the file picker's review page lists: a folder of documents and pictures with Latin,
// Arabic and Japanese names, of set sizes, all last changed on 15 December 2026 at 15:29.
class FilePickerReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static FilePickerReviewFixture *create(QQmlEngine *, QJSEngine *);

    // Writes the folder into the temporary folder (again, each time) and answers its path.
    Q_INVOKABLE QString folder() const;

private:
    FilePickerReviewFixture() = default;
};
