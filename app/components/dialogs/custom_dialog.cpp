/*
 * Turns typed C++ calls into named dialog requests on ModalHost and turns the loosely typed
 * replies back into typed answers. Each call packs its texts into a map, awaits the host under a
 * kind such as "mascot" or "confirm", then converts the QVariant that comes back. The kinds and
 * map keys are plain strings that the dialog layer has to match. installStudentPrompts() puts the
 * same dialogs behind the StudentPrompts hooks, so services can ask without calling this class.
 */
#include "components/dialogs/custom_dialog.h"

#include "components/common/mascot_pose.h"
#include "components/dialogs/modal_host.h"
#include "l10n_qml.h"
#include "services/prompts/student_prompts.h"
#include "utils/theme/app_theme.h"

// The argument maps are built outside the coroutine bodies: GCC 12 cannot compile a braced
// initializer list of Qt values inside a coroutine.
namespace {
// Accepts nothing but a real bool. An invalid value means no answer, and a string or number is
// also treated as none, because toBool() would otherwise turn it into a choice the user never
// made.
std::optional<bool> asAnswer(const QVariant &v)
{
    if (!v.isValid() || v.metaType().id() != QMetaType::Bool)
        return std::nullopt;
    return v.toBool();
}

QVariantMap mascotArgs(const QString &title, const QString &message, const QString &confirmText,
    const QString &mascotPicture, const std::optional<QString> &cancelText, const std::optional<QColor> &accentColor,
    bool showCancelButton)
{
    // The defaults are resolved here, at each call, so an omitted cancel label or accent follows
    // the catalog and theme in use when the dialog is requested.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("message"), message},
            {QStringLiteral("confirmText"), confirmText},
            {QStringLiteral("cancelText"), cancelText.value_or(L10n::instance()->catalog().cancel())},
            {QStringLiteral("picture"), mascotPicture},
            {QStringLiteral("accentColor"), accentColor.value_or(AppTheme::primary())},
            {QStringLiteral("showCancelButton"), showCancelButton}};
}

QVariantMap textArgs(const QString &title, const QString &message, const QString &confirmText = {},
    const QString &cancelText = {})
{
    return {{QStringLiteral("title"), title},
            {QStringLiteral("message"), message},
            {QStringLiteral("confirmText"), confirmText},
            {QStringLiteral("cancelText"), cancelText}};
}
} // namespace

QCoro::Task<std::optional<bool>> CustomDialog::showMascotDialog(const QString &title, const QString &message,
    const QString &confirmText, const QString &mascotPicture, const std::optional<QString> &cancelText,
    const std::optional<QColor> &accentColor, bool showCancelButton)
{
    // The map is a named local because the awaited request takes it by reference; it lives in the
    // coroutine frame until the answer arrives.
    const QVariantMap args = mascotArgs(title, message, confirmText, mascotPicture, cancelText, accentColor, showCancelButton);
    const QVariant result = co_await ModalHost::instance()->request(QString::fromLatin1("mascot"), args);
    co_return asAnswer(result);
}

QCoro::Task<StudentPrompts::Answer> CustomDialog::askWithMascot(const StudentPrompts::MascotQuestion &question)
{
    const QString picture = MascotPose::assetPicture(question.mascotAsset);
    // Left empty so that mascotArgs() falls back to the theme's primary colour.
    const std::optional<QColor> accent;
    const QVariantMap args = mascotArgs(question.title, question.message, question.confirmText, picture,
        question.cancelText, accent, question.showCancelButton);
    // Uses reply() instead of request(), which passes on only the value and would lose the unseen
    // flag. An unseen question has no choice either, so the flag alone tells it from a dismissed
    // one.
    const ModalHost::Reply reply = co_await ModalHost::instance()->reply(QString::fromLatin1("mascot"), args);
    StudentPrompts::Answer answer;
    answer.choice = asAnswer(reply.value);
    answer.unseen = reply.unseen;
    co_return answer;
}

QCoro::Task<std::optional<bool>> CustomDialog::showConfirmDialog(const QString &title, const QString &message,
    const QString &confirmText, const QString &cancelText)
{
    const QVariantMap args = textArgs(title, message, confirmText, cancelText);
    const QVariant result = co_await ModalHost::instance()->request(QString::fromLatin1("confirm"), args);
    co_return asAnswer(result);
}

QCoro::Task<bool> CustomDialog::askSaveDeletedAsNew()
{
    const AppLocalizations &texts = L10n::instance()->catalog();
    const QString title = texts.deletedElsewhereTitle();
    const QString message = texts.deletedElsewhereMessage();
    const QString saveAsNew = texts.saveAsNew();
    const QString cancel = texts.cancel();
    const std::optional<bool> answer = co_await showConfirmDialog(title, message, saveAsNew, cancel);
    // Comparing the optional with true makes both nullopt and false come out as false; testing the
    // optional by itself would count a cancel as a yes.
    co_return answer == true;
}

QCoro::Task<void> CustomDialog::showInfoDialog(const QString &title, const QString &message)
{
    const QVariantMap args = textArgs(title, message);
    // The labels stay empty strings in the map, and the answer is dropped since closing is the
    // only outcome.
    co_await ModalHost::instance()->request(QString::fromLatin1("info"), args);
}

QCoro::Task<std::optional<ArchiveYearDialog::ArchiveAction>> ArchiveYearDialog::show()
{
    const QVariant result = co_await ModalHost::instance()->request(QString::fromLatin1("archiveYear"), QVariantMap());
    // An invalid result converts to an empty string, which matches neither word and ends as
    // nullopt.
    const QString answer = result.toString();
    if (answer == QLatin1String("archive"))
        co_return ArchiveAction::Archive;
    if (answer == QLatin1String("skip"))
        co_return ArchiveAction::Skip;
    co_return std::nullopt;
}

void CustomDialog::installStudentPrompts()
{
    StudentPrompts &prompts = StudentPrompts::instance();
    prompts.askWithMascot = [](StudentPrompts::MascotQuestion question) -> QCoro::Task<StudentPrompts::Answer> {
        // The question is moved into the coroutine's own frame, because askWithMascot() takes it
        // by reference and may stay suspended long after the caller has gone.
        const StudentPrompts::MascotQuestion asked = std::move(question);
        co_return co_await askWithMascot(asked);
    };
    prompts.inform = [](QString title, QString message) -> QCoro::Task<void> {
        co_await showInfoDialog(title, message);
    };
}
