#pragma once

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
// empty value, which callers treat like a dismissal.
class ModalHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)
public:
    static ModalHost *instance();
    static ModalHost *create(QQmlEngine *, QJSEngine *);

    bool attached() const { return m_layers > 0; }
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();

    // Shows a dialog and completes with its answer (an invalid QVariant when dismissed).
    QCoro::Task<QVariant> request(const QString &kind, const QVariantMap &args);

    // Called by the layer when the dialog of request `id` closes.
    Q_INVOKABLE void respond(int id, const QVariant &result);

signals:
    void requested(int id, const QString &kind, const QVariantMap &args);
    void responded(int id, const QVariant &result);
    void attachedChanged();

private:
    ModalHost() = default;
    QHash<int, QVariant> m_results;
    int m_layers = 0;
    int m_nextId = 0;
};
