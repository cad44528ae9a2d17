/*
 * Passes questions and notices from services to whichever dialog functions are installed in the
 * one shared instance. The optional-only answer is derived from the full one.
 */
#include "services/prompts/student_prompts.h"

StudentPrompts &StudentPrompts::instance()
{
    static StudentPrompts prompts;
    return prompts;
}

QCoro::Task<StudentPrompts::Answer> StudentPrompts::askForAnswer(MascotQuestion question)
{
    // Copied into the coroutine's frame, so replacing the installed function while a question is
    // open does not destroy the one still running.
    const auto asking = instance().askWithMascot;
    if (!asking)
        co_return Answer{std::nullopt, true};
    const MascotQuestion asked = std::move(question);
    co_return co_await asking(asked);
}

QCoro::Task<std::optional<bool>> StudentPrompts::ask(MascotQuestion question)
{
    const MascotQuestion asked = std::move(question);
    const Answer answer = co_await askForAnswer(asked);
    co_return answer.choice;
}

QCoro::Task<void> StudentPrompts::tell(QString title, QString message)
{
    const auto telling = instance().inform;
    if (!telling)
        co_return;
    const QString shownTitle = std::move(title);
    const QString shownMessage = std::move(message);
    co_await telling(shownTitle, shownMessage);
}
