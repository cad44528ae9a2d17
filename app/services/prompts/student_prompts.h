#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// How a service asks the student something or tells them something on screen. Services know no
// screen: the dialogs install their functions here (CustomDialog::installStudentPrompts, done at
// the app's start). Without them a question has no answer and a notice is not shown.
struct StudentPrompts {
    struct MascotQuestion {
        QString title;
        QString message;
        QString confirmText;
        // A picture of the app's mascot assets ("happy.png"); empty: the dialog's own mascot.
        QString mascotAsset;
        // Empty: the dialog's default cancel label.
        std::optional<QString> cancelText;
        bool showCancelButton = true;
    };

    // What became of a question: the student's choice, true (confirmed), false (cancelled) or
    // none (dismissed); or unseen: it never reached the student (no dialog installed, no window,
    // or the window it opened on went before the student answered). An unseen question was not
    // answered and counts as nothing.
    struct Answer {
        std::optional<bool> choice;
        bool unseen = false;
    };

    std::function<QCoro::Task<Answer>(MascotQuestion question)> askWithMascot;
    std::function<QCoro::Task<void>(QString title, QString message)> inform;

    static StudentPrompts &instance();

    // Each entry point awaits the installed function or, without one, returns at once.
    // ask: the choice, none when dismissed or unseen; askForAnswer tells the two apart.
    static QCoro::Task<std::optional<bool>> ask(MascotQuestion question);
    static QCoro::Task<Answer> askForAnswer(MascotQuestion question);
    static QCoro::Task<void> tell(QString title, QString message);
};
