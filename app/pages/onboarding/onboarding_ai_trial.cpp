/*
 * Runs the AI try-outs offered to QML and turns each run into at most one outcome signal. A tap
 * enters through open(), which starts the openTryOut() coroutine; that calls a process-wide
 * opener, waits for the page's answer and emits completed or failed, or nothing when the page was
 * merely closed. The opener has to be installed before the first tap, because with an empty slot
 * the tap is only logged.
 */
#include "pages/onboarding/onboarding_ai_trial.h"

#include "components/kit/sheet_host.h"
#include "utils/ui/ui_texts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAiTrial, "quillora.onboarding.ai")

namespace {

// A function-local static is built on first use, so the opener can be installed at any point of
// the start without depending on static initialisation order. All instances share it.
TrialAIStepState::TryOutOpener &tryOutOpenerSlot()
{
    static TrialAIStepState::TryOutOpener opener;
    return opener;
}

// The try-out page's initial properties (built outside the coroutine body).
QVariantMap trialPageProperties(const QVariant &subject)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("subject"), subject);
    return properties;
}

} // namespace

TrialAIStepState::TrialAIStepState(QObject *parent)
    : QObject(parent)
{
}

void TrialAIStepState::setTryOutOpener(TryOutOpener opener)
{
    tryOutOpenerSlot() = std::move(opener);
}

void TrialAIStepState::installTryOutPages()
{
    // The lambda captures nothing: captures live in the lambda object rather than in the coroutine
    // frame, while these by-value parameters are kept in the frame across the co_await.
    setTryOutOpener([](QPointer<QObject> context, QString kind,
                       QVariant subject) -> QCoro::Task<std::optional<bool>> {
        Q_UNUSED(context);
        QString page;
        QVariantMap properties;
        if (kind == QLatin1String("chat")) {
            page = QStringLiteral("qrc:/Quillora/pages/onboarding/TrialChatPage.qml");
            properties = trialPageProperties(subject);
        } else if (kind == QLatin1String("material")) {
            page = QStringLiteral("qrc:/Quillora/pages/onboarding/TrialMaterialPage.qml");
            properties = trialPageProperties(subject);
        } else if (kind == QLatin1String("camera")) {
            page = QStringLiteral("qrc:/Quillora/pages/onboarding/TrialCameraFlowPage.qml");
        } else {
            // An unknown kind gives the same empty answer as a closed page, so openTryOut() emits
            // no signal for it.
            qCInfo(lcAiTrial) << "Prova AI sconosciuta:" << kind;
            co_return std::nullopt;
        }
        const QUrl url(page);
        const SheetOptions options = SheetOptions::fullScreenPage();
        const QVariant result = co_await SheetHost::instance()->open(url, properties, options);
        // An invalid variant means the page closed without an answer; only a valid one is read as
        // a bool.
        co_return result.isValid() ? std::optional<bool>(result.toBool()) : std::nullopt;
    });
}

void TrialAIStepState::setSubject(const QVariant &subject)
{
    m_subject = subject;
    // The options depend on the subject too, since the material subtitle contains its name, so
    // they are announced with the same signal.
    emit changed();
}

QVariantList TrialAIStepState::options() const
{
    const AppLocalizations &t = ui_texts::texts();
    // A null subject converts to an empty map, so the name comes out empty and the default text is
    // used.
    const QString name = m_subject.toMap().value(QStringLiteral("name")).toString();
    const QString subjectName = name.isEmpty() ? t.onboardingTrialAIDefaultSubject() : name;
    return {
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("camera")}, {QStringLiteral("emoji"), QStringLiteral("📷")},
                    {QStringLiteral("title"), t.onboardingTrialAICameraTitle()},
                    {QStringLiteral("subtitle"), t.onboardingTrialAICameraSubtitle()},
                    {QStringLiteral("color"), double(0xFFA855F7)}},
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("chat")}, {QStringLiteral("emoji"), QStringLiteral("💬")},
                    {QStringLiteral("title"), t.onboardingTrialAIChatTitle()},
                    {QStringLiteral("subtitle"), t.onboardingTrialAIChatSubtitle()},
                    {QStringLiteral("color"), double(0xFF667EEA)}},
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("material")}, {QStringLiteral("emoji"), QStringLiteral("📖")},
                    {QStringLiteral("title"), t.onboardingTrialAIMaterialTitle()},
                    {QStringLiteral("subtitle"), t.onboardingTrialAIMaterialSubtitle(subjectName)},
                    {QStringLiteral("color"), double(0xFF0EA5E9)}},
    };
}

void TrialAIStepState::open(const QString &kind)
{
    // QCoro lets the coroutine run on after its task object is gone, which is why openTryOut()
    // takes the kind by value and not by reference.
    auto opening = openTryOut(kind);
}

QCoro::Task<void> TrialAIStepState::openTryOut(QString kind)
{
    if (m_open)
        co_return;
    // A copy, so that installing another opener during the wait does not destroy the one in use.
    const TryOutOpener opener = tryOutOpenerSlot();
    if (!opener) {
        qCInfo(lcAiTrial) << "Pagine di prova AI non disponibili";
        co_return;
    }
    QPointer<TrialAIStepState> self(this);
    m_open = true;
    bool ok = false;
    bool error = false;
    try {
        const std::optional<bool> result = co_await opener(QPointer<QObject>(this), kind, m_subject);
        ok = result.value_or(false);
    } catch (const std::exception &e) {
        qCWarning(lcAiTrial).noquote() << QStringLiteral("Errore prova AI: ") + QString::fromUtf8(e.what());
        error = true;
    }
    if (!self)
        co_return;
    // Cleared before the signals, so that a handler may open another try-out at once. It is also
    // reached after a caught exception; otherwise later taps would be ignored.
    m_open = false;
    if (error)
        emit failed();
    else if (ok)
        emit completed();
}
