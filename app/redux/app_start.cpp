#include "redux/app_start.h"

#include <QMetaObject>
#include <utility>

AppStart &AppStart::instance()
{
    static AppStart start;
    return start;
}

void AppStart::begin()
{
    ++m_number;
    m_decision.reset();
    m_claimed = 0;
    // Whoever still waits for an earlier start's check goes on (and finds that start over).
    ++m_check;
    if (std::exchange(m_languageCheckRunning, false)) {
        m_checkWaiters.wakeAll();
        emit languageCheckEnded();
    }
}

void AppStart::decideGate(GateDecision decision)
{
    m_decision = decision;
    emit gateDecided();
}

bool AppStart::claim(Work work)
{
    const unsigned bit = 1u << unsigned(work);
    if (m_claimed & bit)
        return false;
    m_claimed |= bit;
    return true;
}

void AppStart::beginLanguageCheck()
{
    m_languageCheckRunning = true;
    ++m_check;
}

void AppStart::endLanguageCheck(quint64 start)
{
    if (start != m_number || !m_languageCheckRunning)
        return;
    // Told once the events already queued have run: the window rebuilt for a language the check
    // chose is built by then, and the check's end is never seen before it.
    const quint64 check = m_check;
    QMetaObject::invokeMethod(this, [this, check] {
        if (check != m_check || !m_languageCheckRunning)
            return;
        m_languageCheckRunning = false;
        m_checkWaiters.wakeAll();
        emit languageCheckEnded();
    }, Qt::QueuedConnection);
}

QCoro::Task<void> AppStart::languageCheckDone()
{
    // The check of this moment: a later one (begun by a new start) is not waited for.
    const quint64 check = m_check;
    while (m_languageCheckRunning && m_check == check)
        co_await m_checkWaiters.wait();
}
