#pragma once

#include "services/prompts/student_prompts.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The shared modal dialogs. Each awaits the user's answer: true for confirm, false for cancel and
// nullopt when a tap outside dismissed the dialog (callers treat that like cancel).
class CustomDialog {
public:
    // A card with the mascot in a circle on its top edge. The cancel label defaults to the
    // catalog's "cancel", the accent to the theme's primary colour.
    static QCoro::Task<std::optional<bool>> showMascotDialog(const QString &title, const QString &message,
        const QString &confirmText, const QString &mascotPicture, const std::optional<QString> &cancelText = std::nullopt,
        const std::optional<QColor> &accentColor = std::nullopt, bool showCancelButton = true);

    // The same, telling a question that never reached the student (no window, or its window went
    // before they answered) from one they dismissed.
    static QCoro::Task<StudentPrompts::Answer> askWithMascot(const StudentPrompts::MascotQuestion &question);

    // Confirm and cancel; the confirm label is red.
    static QCoro::Task<std::optional<bool>> showConfirmDialog(const QString &title, const QString &message,
        const QString &confirmText, const QString &cancelText);

    // A form's record was deleted on another device while the form was open: asks whether to
    // save what the form holds as a new record. True for "Save as new"; cancel or a tap outside
    // is false, and the form stays open with what was typed.
    static QCoro::Task<bool> askSaveDeletedAsNew();

    // A single OK button; completes when the dialog closes.
    static QCoro::Task<void> showInfoDialog(const QString &title, const QString &message);

    // Lets the services ask and tell the student through these dialogs (StudentPrompts).
    static void installStudentPrompts();
};

// The question of a new school year: create new periods (archiving the old ones) or go on.
class ArchiveYearDialog {
public:
    enum class ArchiveAction { Archive, Skip };
    // A tap outside does not close it; nullopt only when no window can show it.
    static QCoro::Task<std::optional<ArchiveAction>> show();
};
