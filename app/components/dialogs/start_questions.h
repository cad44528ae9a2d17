#pragma once

#include "utils/wait_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

// The one-time questions of a start (the notification prompt, the widget prompt, the store-review
// question, the new school year's question) go through here: one at a time, in the order they
// come, each once the start's language check has ended and the window it may have rebuilt in the
// account's language has replaced the first one, so that every question opens on the window the
// student keeps. A question still waiting when its start is over is dropped.
class StartQuestions : public QObject {
    Q_OBJECT
public:
    using Question = std::function<QCoro::Task<void>()>;

    static StartQuestions &instance();

    // Completes when the question has been asked (and answered), or dropped.
    QCoro::Task<void> ask(Question question);

private:
    StartQuestions() = default;
    // Until the start's language check has ended and only one window shows dialogs.
    static QCoro::Task<void> windowKept();

    quint64 m_start = 0; // the start whose questions queue now
    quint64 m_nextTicket = 0;
    quint64 m_serving = 0;
    // The questions waiting for their turn, each woken on its own when a turn ends.
    WaitList m_waiting{this};
};
