#pragma once

#include "utils/wait_list.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The bridge between code that awaits a modal answer and the dialog layer of the window. Code
// calls request() and awaits it; the window's DialogLayer shows the dialog named by `kind` and
// answers with respond(). Without a layer (no window, tests) a request answers at once with an
// empty value, which callers treat like a dismissal; reply() tells such an unseen request, and one
// whose dialog went with its window (withdraw()), from one the student dismissed.
class ModalHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)
public:
    static ModalHost *instance();
    static ModalHost *create(QQmlEngine *, QJSEngine *);

    bool attached() const { return m_layers > 0; }
    // The dialog layers attached: two for a moment while a window is rebuilt (the new one built,
    // the old one not yet gone).
    int layers() const { return m_layers; }
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    // Completes once at most one dialog layer is attached (the window being replaced has gone).
    QCoro::Task<void> oneLayer();

    struct Reply {
        QVariant value;
        // The dialog never reached the student, or went with its window before they answered.
        bool unseen = false;
    };

    // Shows a dialog and completes with its answer (an invalid QVariant when dismissed or unseen).
    QCoro::Task<QVariant> request(const QString &kind, const QVariantMap &args);
    QCoro::Task<Reply> reply(const QString &kind, const QVariantMap &args);

    // Called by the layer when the dialog of request `id` closes.
    Q_INVOKABLE void respond(int id, const QVariant &result);
    // Called by a layer that goes with its window while the dialog of request `id` is open.
    Q_INVOKABLE void withdraw(int id);

signals:
    void requested(int id, const QString &kind, const QVariantMap &args);
    void responded(int id, const QVariant &result);
    void attachedChanged();
    void layersChanged();

private:
    ModalHost() = default;
    QHash<int, Reply> m_results;
    int m_layers = 0;
    int m_nextId = 0;
    // Callers waiting for an answer, and for the layers to change; each woken on its own.
    WaitList m_answerWaiters{this};
    WaitList m_layerWaiters{this};
};
