#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The AI trial page: three short try-outs (camera, chat, study material), each on a full-screen
// page of its own. A try-out page answers true when it was completed, false or nothing when the
// student closed it; an error while it runs reports a failed trial.
class TrialAIStepState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The first chosen subject in its JSON form, or null.
    Q_PROPERTY(QVariant subject READ subject WRITE setSubject NOTIFY changed)
    // {kind, emoji, title, subtitle, color} for "camera", "chat" and "material".
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
public:
    // Opens the try-out page of `kind` with the subject and completes with its answer. Errors pass.
    using TryOutOpener = std::function<QCoro::Task<std::optional<bool>>(QPointer<QObject> context, QString kind,
                                                                       QVariant subject)>;

    explicit TrialAIStepState(QObject *parent = nullptr);
    // Installed once the AI pages are wired; until then the offers open nothing.
    static void setTryOutOpener(TryOutOpener opener);
    // The opener of the try-out pages: camera, chat and study material, each full screen.
    static void installTryOutPages();

    QVariant subject() const { return m_subject; }
    void setSubject(const QVariant &subject);
    QVariantList options() const;

    Q_INVOKABLE void open(const QString &kind);
    Q_INVOKABLE void skip() { emit skipped(); }
    QCoro::Task<void> openTryOut(QString kind);

signals:
    void changed();
    void completed();
    void failed();
    void skipped();

private:
    QVariant m_subject;
    bool m_open = false;
};
