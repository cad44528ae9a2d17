#include "components/dialogs/start_questions.h"

#include "components/dialogs/modal_host.h"
#include "redux/app_start.h"

#include <QLoggingCategory>
#include <QScopeGuard>

Q_LOGGING_CATEGORY(lcStartQuestions, "quillora.startquestions")

StartQuestions &StartQuestions::instance()
{
    static StartQuestions questions;
    return questions;
}

QCoro::Task<void> StartQuestions::windowKept()
{
    co_await AppStart::instance().languageCheckDone();
    // While a window built in the checked language replaces the first, both have a dialog layer:
    // the question waits until the old one has gone.
    co_await ModalHost::instance()->oneLayer();
}

QCoro::Task<void> StartQuestions::ask(Question question)
{
    const Question asked = std::move(question);
    const quint64 start = AppStart::instance().number();
    // Each start has a queue of its own: a question of an earlier start (the app was started
    // again in this process) neither holds the turn nor takes one.
    if (m_start != start) {
        m_start = start;
        m_nextTicket = 0;
        m_serving = 0;
        m_waiting.wakeAll();
    }
    const quint64 ticket = m_nextTicket++;
    while (m_start == start && m_serving != ticket)
        co_await m_waiting.wait();
    if (m_start != start)
        co_return;
    // The next question's turn comes however this one ends.
    const auto passOn = qScopeGuard([this, start] {
        if (m_start != start)
            return;
        ++m_serving;
        m_waiting.wakeAll();
    });
    co_await windowKept();
    if (AppStart::instance().number() != start)
        co_return;
    try {
        co_await asked();
    } catch (const std::exception &e) {
        qCWarning(lcStartQuestions).noquote() << QStringLiteral("A start question failed: ") + QString::fromUtf8(e.what());
    }
}
