#pragma once

// The onboarding pages the home page opens on its own: the notification permission step and the
// widget set-up step. Each is shown full-height through the sheet host and closes itself when done.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Explains reminders and asks the system for the notification permission. Every way out stores
// "notifications_permission_prompted" before `continued` is emitted.
class NotificationPermissionStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString origin READ origin WRITE setOrigin NOTIFY originChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/onboarding/NotificationPermissionStep.qml");

    explicit NotificationPermissionStepState(QObject *parent = nullptr);

    // Makes this page the notification soft prompt's page.
    static void install();

    QString origin() const { return m_origin; }
    void setOrigin(const QString &origin);

    // When shown: notifications already allowed -> stored and continued at once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void enable();
    Q_INVOKABLE void later();

    QCoro::Task<void> checkPermissionStatus();
    QCoro::Task<void> requestPermission();
    QCoro::Task<void> deferPermission();

signals:
    void originChanged();
    void continued();

private:
    void markPrompted() const;
    void log(const QString &event) const;
    QString m_origin;
};

// Invites the student to add the home-screen widget; `succeeded` turns the page into its
// "all set" view, whose button continues.
class WidgetSetupStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY succeededChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/onboarding/WidgetSetupStep.qml");

    explicit WidgetSetupStepState(QObject *parent = nullptr);
    bool succeeded() const { return m_succeeded; }

    Q_INVOKABLE void add();
    Q_INVOKABLE void skip() { emit continued(); }
    Q_INVOKABLE void finish() { emit continued(); }
    QCoro::Task<void> addWidget();

signals:
    void succeededChanged();
    void continued();

private:
    bool m_succeeded = false;
};
