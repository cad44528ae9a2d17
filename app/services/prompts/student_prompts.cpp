#include "services/prompts/student_prompts.h"

StudentPrompts &StudentPrompts::instance()
{
    static StudentPrompts prompts;
    return prompts;
}

QCoro::Task<std::optional<bool>> StudentPrompts::ask(MascotQuestion question)
{
    const auto asking = instance().askWithMascot;
    if (!asking)
        co_return std::nullopt;
    const MascotQuestion asked = std::move(question);
    co_return co_await asking(asked);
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
