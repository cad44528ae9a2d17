#include "components/dialogs/modal_host.h"

#include <QJSEngine>
#include <QPointer>

namespace {
// Built outside the coroutine bodies (GCC 12 and braced initializers of Qt values there).
ModalHost::Reply unseenReply()
{
    ModalHost::Reply reply;
    reply.unseen = true;
    return reply;
}
} // namespace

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
    m_layerWaiters.wakeAll();
    emit layersChanged();
}

void ModalHost::detach()
{
    if (m_layers <= 0)
        return;
    if (--m_layers == 0)
        emit attachedChanged();
    m_layerWaiters.wakeAll();
    emit layersChanged();
}

QCoro::Task<void> ModalHost::oneLayer()
{
    while (m_layers > 1)
        co_await m_layerWaiters.wait();
}

QCoro::Task<QVariant> ModalHost::request(const QString &kind, const QVariantMap &args)
{
    const Reply answer = co_await reply(kind, args);
    co_return answer.value;
}

QCoro::Task<ModalHost::Reply> ModalHost::reply(const QString &kind, const QVariantMap &args)
{
    if (!attached())
        co_return unseenReply();
    const int id = ++m_nextId;
    QPointer<ModalHost> self(this);
    emit requested(id, kind, args);
    // A layer may answer at once (inside the emit) or much later; answers wait in m_results.
    while (self && !m_results.contains(id))
        co_await m_answerWaiters.wait();
    if (!self)
        co_return unseenReply();
    co_return m_results.take(id);
}

void ModalHost::respond(int id, const QVariant &result)
{
    // The first answer counts (a dialog shown on two layers while a window is rebuilt).
    if (m_results.contains(id))
        return;
    const QVariant value = result.isNull() ? QVariant() : result;
    Reply answer;
    answer.value = value;
    m_results.insert(id, answer);
    m_answerWaiters.wakeAll();
    emit responded(id, value);
}

void ModalHost::withdraw(int id)
{
    if (m_results.contains(id))
        return;
    m_results.insert(id, unseenReply());
    m_answerWaiters.wakeAll();
    emit responded(id, QVariant());
}
