#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The toast host: the window's ToastLayer listens to it and draws the banners.
class ToastHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Kind { Success, Warning, Error };
    Q_ENUM(Kind)

    static ToastHost *instance();
    static ToastHost *create(QQmlEngine *, QJSEngine *);

signals:
    // One banner: kind, title, message, how long it stays (ms) and its accent colour.
    void shown(int kind, const QString &title, const QString &message, int durationMs, const QColor &accent);

private:
    ToastHost() = default;
};

// The one way screens report an outcome that needs no answer: a short banner that closes by itself.
// Success stays 3 s, warning and error 4 s. Without a title the kind's catalog title is used. A
// call whose context has already been destroyed shows nothing.
class AppToast : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static AppToast *create(QQmlEngine *, QJSEngine *);

    static void success(const QObject *context, const QString &message, const std::optional<QString> &title = std::nullopt);
    static void warning(const QObject *context, const QString &message, const std::optional<QString> &title = std::nullopt);
    static void error(const QObject *context, const QString &message, const std::optional<QString> &title = std::nullopt);

    // For QML callers: an undefined title uses the default.
    Q_INVOKABLE void showSuccess(const QString &message, const QVariant &title = {});
    Q_INVOKABLE void showWarning(const QString &message, const QVariant &title = {});
    Q_INVOKABLE void showError(const QString &message, const QVariant &title = {});

    static int durationMs(ToastHost::Kind kind);
    static QColor accent(ToastHost::Kind kind);
    static QString defaultTitle(ToastHost::Kind kind);

private:
    AppToast() = default;
    static void show(const QObject *context, ToastHost::Kind kind, const QString &message, const std::optional<QString> &title);
};
