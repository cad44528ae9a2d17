#include "components/dialogs/modal_host.h"

#include <QCoro/QCoroSignal>
#include <QJSEngine>
#include <QPointer>

ModalHost *ModalHost::instance()
{
    static ModalHost *single = new ModalHost();
    return single;
}

ModalHost *ModalHost::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void ModalHost::attach()
{
    if (++m_layers == 1)
        emit attachedChanged();
}

void ModalHost::detach()
{
    if (m_layers > 0 && --m_layers == 0)
        emit attachedChanged();
}

QCoro::Task<QVariant> ModalHost::request(const QString &kind, const QVariantMap &args)
{
    if (!attached())
        co_return QVariant();
    const int id = ++m_nextId;
    QPointer<ModalHost> self(this);
    emit requested(id, kind, args);
    // A layer may answer at once (inside the emit) or much later; answers wait in m_results.
    while (self && !m_results.contains(id))
        co_await qCoro(this, &ModalHost::responded);
    co_return self ? m_results.take(id) : QVariant();
}

void ModalHost::respond(int id, const QVariant &result)
{
    const QVariant value = result.isNull() ? QVariant() : result;
    m_results.insert(id, value);
    emit responded(id, value);
}
