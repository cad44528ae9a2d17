#include "services/onboarding/onboarding_service.h"

#include "app_localizations.h"
#include "platform/device/device_environment.h"
#include "platform/prefs/preferences.h"
#include "services/auth/auth_service.h"
#include "services/firestore/firestore_service.h"
#include "services/language/app_language_service.h"

#include <QLoggingCategory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcOnboarding, "quillora.onboarding")

using quillora::platform::DeviceEnvironment;
using quillora::platform::Preferences;

namespace {

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// The language written into a new user record: the saved app language, else the device language
// when it is one of the app's, else English.
QString userAppLangForCloud()
{
    const auto saved = AppLanguageService().getSavedLanguageCode();
    if (saved && !saved->isEmpty())
        return *saved;
    const QString device = DeviceEnvironment::instance().languageCode().trimmed().toLower();
    return AppLocalizations::isSupportedLanguage(device) ? device : QStringLiteral("en");
}

struct StoredAnswers {
    std::optional<QString> userName;
    QString schoolLevel;
    QStringList subjectIds;
    std::optional<bool> wantsAi;
};

StoredAnswers storedAnswers()
{
    const Preferences &prefs = Preferences::instance();
    StoredAnswers answers;
    if (prefs.contains(OnboardingService::kUserNameKey))
        answers.userName = prefs.getString(OnboardingService::kUserNameKey);
    answers.schoolLevel = prefs.contains(OnboardingService::kSchoolLevelKey)
        ? prefs.getString(OnboardingService::kSchoolLevelKey)
        : QStringLiteral("other");
    answers.subjectIds = prefs.getStringList(OnboardingService::kSelectedSubjectIdsKey);
    if (prefs.contains(OnboardingService::kWantsAiKey))
        answers.wantsAi = prefs.getBool(OnboardingService::kWantsAiKey);
    return answers;
}

// The record to write: the existing one with the answers replaced, or a new one.
KelvraUser recordWithAnswers(const QString &uid, const std::optional<KelvraUser> &existing, const StoredAnswers &answers)
{
    const CloudTimestamp now = CloudTimestamp::now();
    KelvraUser user;
    if (existing) {
        user = *existing;
        if (!user.onboardingCompletedAt)
            user.onboardingCompletedAt = now;
    } else {
        user.id = uid;
        user.numberOfAccesses = 0;
        user.creationDate = now;
        user.userAppLang = userAppLangForCloud();
        user.onboardingCompletedAt = now;
    }
    user.lastUpdate = now;
    user.userName = answers.userName;
    user.schoolLevel = answers.schoolLevel;
    user.selectedSubjectIds = answers.subjectIds;
    user.wantsAI = answers.wantsAi;
    user.hasCompletedOnboarding = true;
    return user;
}

} // namespace

OnboardingService &OnboardingService::instance()
{
    static OnboardingService service;
    return service;
}

QCoro::Task<bool> OnboardingService::hasCompletedOnboarding()
{
    try {
        if (Preferences::instance().getBool(kOnboardingCompletedKey))
            co_return true;
        const auto user = AuthService::instance().currentUser();
        if (!user)
            co_return false;
        const auto record = co_await FirestoreService::instance().getUser(user->uid);
        co_return record && record->hasCompletedOnboarding;
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Error checking onboarding status: ") + errorText(e);
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> OnboardingService::ensureAuthenticated()
{
    try {
        auto user = AuthService::instance().currentUser();
        if (!user)
            user = co_await AuthService::instance().signInAnonymously();
        if (!user)
            co_return std::nullopt;
        co_return user->uid;
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Error during authentication: ") + errorText(e);
        co_return std::nullopt;
    }
}

QCoro::Task<void> OnboardingService::checkAndSyncOfflineData()
{
    try {
        const Preferences &prefs = Preferences::instance();
        if (!prefs.getBool(kOnboardingCompletedKey) || prefs.getBool(kSyncedToCloudKey))
            co_return;
        qCInfo(lcOnboarding) << "Onboarding local data found but not synced! Starting background sync...";
        co_await syncToFirestore();
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Background offline check failed: ") + errorText(e);
    }
}

QCoro::Task<bool> OnboardingService::syncToFirestore()
{
    try {
        const auto uid = co_await ensureAuthenticated();
        if (!uid)
            throw std::runtime_error("Unable to authenticate user");
        const StoredAnswers answers = storedAnswers();
        FirestoreService &firestore = FirestoreService::instance();
        const auto existing = co_await firestore.getUser(*uid);
        const KelvraUser user = recordWithAnswers(*uid, existing, answers);
        if (existing) {
            qCInfo(lcOnboarding) << "Updating existing user...";
            co_await firestore.updateUser(user);
        } else {
            qCInfo(lcOnboarding) << "Creating new user...";
            co_await firestore.saveUser(user);
        }
        Preferences::instance().setBool(kSyncedToCloudKey, true);
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Error syncing to Firestore: ") + errorText(e);
        co_return false;
    }
}

QCoro::Task<QString> OnboardingService::getSavedSchoolLevel()
{
    const Preferences &prefs = Preferences::instance();
    if (!prefs.contains(kSchoolLevelKey))
        co_return QString::fromLatin1("other");
    co_return prefs.getString(kSchoolLevelKey).trimmed();
}

QCoro::Task<void> OnboardingService::markOnboardingCompletedLocally()
{
    try {
        Preferences::instance().setBool(kOnboardingCompletedKey, true);
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Error marking onboarding as completed locally: ") + errorText(e);
    }
    co_return;
}
