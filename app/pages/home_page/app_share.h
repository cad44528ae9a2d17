#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// "Share the app": the catalog's invitation with the store page's link, offered through the
// system's share sheet. Where the platform has no sheet the text is copied and a toast says so.
class AppShare : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppShare *instance();
    static AppShare *create(QQmlEngine *, QJSEngine *);

    // `context` is the item that was tapped: the sheet points at it when it is laid out.
    static QCoro::Task<void> shareApp(QPointer<QObject> context);
    Q_INVOKABLE void share(QObject *context);

private:
    AppShare() = default;
};
