/*
 * Carries the first-run answers from the wizard into the preferences, the local subjects and the
 * account's cloud record, and tells at a start whether onboarding is done. While the wizard runs,
 * drafts and step flags live in the preferences; completeOnboarding then tries the cloud, stores
 * the subjects and sets the completed flag. Two flags join these phases: kOnboardingCompletedKey
 * for the device and kSyncedToCloudKey for the cloud. When the first is set without the second,
 * checkAndSyncOfflineData uploads the answers from the preferences. Cloud failures are caught and
 * logged, so being offline does not keep a user from finishing.
 */
#include "services/onboarding/onboarding_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "platform/device/device_environment.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/language/app_language_service.h"
#include "services/profiles/profile_setup_service.h"
#include "services/tracking/app_tracking_transparency_service.h"
#include "utils/value_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

void logOnboardingFailure(const char *prefix, const std::exception &e)
{
    qCWarning(lcOnboarding).noquote() << QString::fromLatin1(prefix) + errorText(e);
}

// The language written into a new user record: the saved app language, else the device language
// when it is one of the app's, else English.
QString userAppLangForCloud()
{
    const auto saved = AppLanguageService().getSavedLanguageCode();
    // A saved language is taken as it is; only the device's language is checked against the
    // supported ones, after trimming and lower-casing.
    if (saved && !saved->isEmpty())
        return *saved;
    const QString device = DeviceEnvironment::instance().languageCode().trimmed().toLower();
    return AppLocalizations::isSupportedLanguage(device) ? device : QStringLiteral("en");
}

// The answers as completeOnboarding left them in the preferences, which lets syncToFirestore
// upload in a later run, when the wizard's OnboardingData no longer exists.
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
    // Asking contains first keeps "not answered" apart from an empty name, and further down from a
    // stored false for wantsAi.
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

// The fields of the account's existing record that the onboarding's answers set, with `more`:
// every other field keeps the value the cloud holds, one that cannot be read included (the
// answers themselves are written over whatever the record held). The
// record's "id" is written only where it does not name the account already (the document's
// place names it).
QStringList answeredFields(const FirestoreService::UserDocument &read, const QString &uid, const QStringList &more)
{
    // These six are written every time. A record that names the account, has a language and a
    // completion time gets just these; one with another id and no language gets eight. The list
    // has to cover whatever recordWithAnswers changes and is meant to reach an existing record,
    // since a field missing here is not part of the update.
    QStringList fields{QStringLiteral("lastUpdate"), QStringLiteral("userName"), QStringLiteral("schoolLevel"),
        QStringLiteral("selectedSubjectIds"), QStringLiteral("wantsAI"), QStringLiteral("hasCompletedOnboarding")};
    fields += more;
    if (read.user.id != uid)
        fields.append(QStringLiteral("id"));
    // A completion time the record has (or holds unreadable) stays.
    if (!more.contains(QStringLiteral("onboardingCompletedAt")) && !read.user.onboardingCompletedAt
        && !read.unreadableFields.contains(QStringLiteral("onboardingCompletedAt")))
        fields.append(QStringLiteral("onboardingCompletedAt"));
    // A record without a language (no record of this app) takes this device's.
    if (read.user.userAppLang.isEmpty() && !read.unreadableFields.contains(QStringLiteral("userAppLang"))
        && !fields.contains(QStringLiteral("userAppLang")))
        fields.append(QStringLiteral("userAppLang"));
    return fields;
}

// The record to write: the existing one with the answers replaced, or a new one; either way the
// signed-in account's record, whatever id the stored one carried.
KelvraUser recordWithAnswers(const QString &uid, const std::optional<KelvraUser> &existing, const StoredAnswers &answers)
{
    const CloudTimestamp now = CloudTimestamp::now();
    KelvraUser user;
    if (existing) {
        // Starts from the stored record, so the fields that are not answers keep their values in
        // the object too. The completion time may be filled in here even when the stored one was
        // unreadable; answeredFields then leaves it off its list, and the stored value stays.
        user = *existing;
        user.id = uid;
        if (user.userAppLang.isEmpty())
            user.userAppLang = userAppLangForCloud();
        if (!user.onboardingCompletedAt)
            user.onboardingCompletedAt = now;
    } else {
        user.id = uid;
        user.numberOfAccesses = 0;
        user.creationDate = now;
        user.userAppLang = userAppLangForCloud();
        user.onboardingCompletedAt = now;
    }
    // From here on both cases are alike: the answers replace what the record held, and an absent
    // name or wantsAI replaces it as well.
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
        // The local flag is asked first, so a device that has finished needs neither an account
        // nor a network. The cloud record matters for an account that finished elsewhere.
        if (Preferences::instance().getBool(kOnboardingCompletedKey))
            co_return true;
        const auto user = AuthService::instance().currentUser();
        if (!user)
            co_return false;
        const auto record = co_await FirestoreService::instance().getUser(user->uid);
        co_return record && record->hasCompletedOnboarding;
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Error checking onboarding status: ") + errorText(e);
        // An error counts as "not completed", the same result as having no account or no record.
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> OnboardingService::ensureAuthenticated()
{
    try {
        // An existing session is reused, and an anonymous account is made only when there is none.
        // Callers get no exception from a failed sign-in, just an empty result to test for.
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
        // Needs both halves: answers that are final on this device, and no confirmed upload yet. A
        // failed sync leaves the second flag unset, so the next call tries again.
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
        // Read once, before the loop, so both passes write the same answers.
        const StoredAnswers answers = storedAnswers();
        FirestoreService &firestore = FirestoreService::instance();
        const QString account = *uid;
        // In the background of a start: a read that fails is tried again a few times before the
        // upload waits for the next start.
        constexpr int kReads = 4;
        // Two passes cover a race with another device. If the first pass finds no record and
        // createUser returns false because one has appeared, the second pass reads that record and
        // takes the update branch. When neither pass manages to write, the error below ends the
        // attempt.
        for (int pass = 0; pass < 2; ++pass) {
            const FirestoreService::UserDocument read = co_await firestore.readUserDocument(account, kReads);
            // A failed read must not be taken for a missing record, or the branch below would try
            // to create one where the account may already have its own.
            if (read.found == FirestoreService::UserDocument::Found::Failed)
                throw std::runtime_error("the user record could not be read");
            if (read.found == FirestoreService::UserDocument::Found::Present) {
                qCInfo(lcOnboarding) << "Updating existing user...";
                const KelvraUser user = recordWithAnswers(account, read.user, answers);
                const QStringList fields = answeredFields(read, account, {});
                co_await firestore.updateUserFields(user, fields);
                // Set only after the awaited write has come back; an exception from it skips this
                // line, and the upload stays due.
                Preferences::instance().setBool(kSyncedToCloudKey, true);
                co_return true;
            }
            qCInfo(lcOnboarding) << "Creating new user...";
            const KelvraUser user = recordWithAnswers(account, std::nullopt, answers);
            if (co_await firestore.createUser(user)) {
                Preferences::instance().setBool(kSyncedToCloudKey, true);
                co_return true;
            }
            // Made meanwhile by another device: the answers merge into it.
        }
        throw std::runtime_error("the user record is made and gone again");
    } catch (const std::exception &e) {
        qCWarning(lcOnboarding).noquote() << QString::fromLatin1("Error syncing to Firestore: ") + errorText(e);
        co_return false;
    }
}

QCoro::Task<QString> OnboardingService::getSavedSchoolLevel()
{
    const Preferences &prefs = Preferences::instance();
    // The same default as in storedAnswers, so the screens and the upload agree on a level that
    // was not saved.
    if (!prefs.contains(kSchoolLevelKey))
        co_return QString::fromLatin1("other");
    co_return prefs.getString(kSchoolLevelKey).trimmed();
}

QCoro::Task<bool> OnboardingService::completeOnboarding(OnboardingData data, bool isLegacyMigrated)
{
    try {
        // An empty uid is no obstacle: the cloud part is skipped, the answers are saved on the
        // device, and the sync flag is left false for a later upload.
        const auto uid = co_await ensureAuthenticated();
        // A legacy user keeps the stored subjects; a new one gets the chosen ones, in order.
        const auto subjectIds = [&] {
            if (isLegacyMigrated)
                return localSubjectIds();
            QStringList ids;
            for (const Subject &subject : data.selectedSubjects)
                ids.append(subject.id);
            return ids;
        };
        Preferences &prefs = Preferences::instance();

        if (uid) {
            // This inner try holds everything that may fail for want of a network. Its handler
            // records the missing upload and lets the local save below go on, whereas an error in
            // that save reaches the outer handler and makes the whole call fail.
            try {
                AnalyticsService &analytics = AnalyticsService::instance();
                analytics.setUserId(*uid);
                analytics.setUserProperty(QStringLiteral("school_level"), data.schoolLevel);
                analytics.setUserProperty(QStringLiteral("has_completed_onboarding"), QStringLiteral("true"));

                const CloudTimestamp now = CloudTimestamp::now();
                FirestoreService &firestore = FirestoreService::instance();
                const QString account = *uid;
                // One record serves both branches below. Creating writes it whole; updating writes
                // only the listed fields, so the zero access count, the unset rating and the new
                // creation date do not reach an existing record.
                KelvraUser user;
                user.id = account;
                user.numberOfAccesses = 0;
                user.rated = false;
                user.lastUpdate = now;
                user.creationDate = now;
                user.userAppLang = userAppLangForCloud();
                user.userName = data.userName;
                user.schoolLevel = data.schoolLevel;
                user.wantsAI = data.wantsAI;
                user.selectedSubjectIds = subjectIds();
                user.hasCompletedOnboarding = true;
                user.onboardingCompletedAt = now;
                // One read: a failure leaves the record to the next start's upload, never to a
                // create over a document that may be there.
                bool written = false;
                // The loop ends as soon as something is written. A false from createUser in the
                // first pass leads to a second read, which can find the record another device has
                // just made and update it.
                for (int pass = 0; pass < 2 && !written; ++pass) {
                    const FirestoreService::UserDocument read = co_await firestore.readUserDocument(account);
                    if (read.found == FirestoreService::UserDocument::Found::Failed)
                        throw std::runtime_error("the user record could not be read");
                    if (read.found == FirestoreService::UserDocument::Found::Present) {
                        // Naming the language and the completion time here makes them overwrite
                        // the stored ones, unlike in syncToFirestore, which only fills them in
                        // when absent. That is eight fields, or nine when the record's id does not
                        // name the account.
                        const QStringList fields = answeredFields(read, account,
                            {QStringLiteral("userAppLang"), QStringLiteral("onboardingCompletedAt")});
                        co_await firestore.updateUserFields(user, fields);
                        written = true;
                    } else {
                        written = co_await firestore.createUser(user);
                    }
                }
                if (!written)
                    throw std::runtime_error("the user record is made and gone again");
                prefs.setBool(kSyncedToCloudKey, true);
            } catch (const std::exception &e) {
                logOnboardingFailure("Error syncing to Firestore (continuing with local save): ", e);
                // Written explicitly, so that a true left by an earlier onboarding cannot hide
                // that these answers still have to be uploaded.
                prefs.setBool(kSyncedToCloudKey, false);
            }
        } else {
            prefs.setBool(kSyncedToCloudKey, false);
        }

        if (isLegacyMigrated) {
            qCInfo(lcOnboarding) << "Legacy onboarding: skip overrideSubjects (keep existing local data)";
        } else {
            QList<QVariantMap> rows;
            for (const Subject &subject : data.selectedSubjects)
                rows.append(subject.toMap());
            // Has to come before linkTrialEvents, which needs the ids the database gave the
            // subjects. It also comes before the completed flag: if storing the subjects throws,
            // the flag is not set by this call and the result is false.
            const QList<qint64> storedIds = LocalDatabaseService::instance().overrideSubjects(rows);
            linkTrialEvents(data.selectedSubjects, storedIds);
        }
        // The links have served their purpose once the subjects are stored, and a legacy user has
        // no use for them, so they go in both cases.
        Preferences::instance().remove(kTrialEventSubjectsKey);

        // From here on hasCompletedOnboarding answers from the device alone. The values stored
        // next are the ones storedAnswers reads back for a later upload.
        prefs.setBool(kOnboardingCompletedKey, true);
        // An absent name or wantsAI does not touch its key, so a value saved while the wizard ran
        // stays.
        if (data.userName)
            prefs.setString(kUserNameKey, data.userName->trimmed());
        prefs.setString(kSchoolLevelKey, data.schoolLevel);
        if (data.wantsAI)
            prefs.setBool(kWantsAiKey, *data.wantsAI);
        prefs.setStringList(kSelectedSubjectIdsKey, subjectIds());

        if (!isLegacyMigrated)
            AppTrackingTransparencyService().setRequestPending();

        // Has its own try because the onboarding is already saved at this point: a failure to make
        // the root profile is logged and the result is still true.
        try {
            ProfileSetupService::instance().ensureRootProfile();
        } catch (const std::exception &e) {
            logOnboardingFailure("Errore creazione profilo root in onboarding: ", e);
        }
        co_return true;
    } catch (const std::exception &e) {
        logOnboardingFailure("Error completing onboarding: ", e);
        qCWarning(lcOnboarding).noquote() << QStringLiteral("Stack trace: ") + QString::fromLatin1(typeid(e).name());
        co_return false;
    }
}

// Notes which chosen subject a trial event belongs to. The trial runs before the subjects have
// their database ids, so the link is kept by the subject's own id until linkTrialEvents can
// translate it.
void OnboardingService::rememberTrialEventSubject(qint64 eventId, const QString &subjectId)
{
    try {
        Preferences &prefs = Preferences::instance();
        // A missing or broken text parses to a null document, whose object is empty, so the first
        // link starts a new map. JSON keys are strings, hence the event id as decimal text; a
        // second call for the same event replaces its subject.
        QJsonObject links = QJsonDocument::fromJson(prefs.getString(kTrialEventSubjectsKey).toUtf8()).object();
        links.insert(QString::number(eventId), subjectId);
        prefs.setString(kTrialEventSubjectsKey, QString::fromUtf8(QJsonDocument(links).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        logOnboardingFailure("Error saving the trial's subject: ", e);
    }
}

// Moves the trial's events from the wizard's subject ids to the database's. With event 12 linked
// to "math" and "math" stored under id 5, event 12 ends up with subjectId "5".
void OnboardingService::linkTrialEvents(const QList<Subject> &chosen, const QList<qint64> &storedIds)
{
    try {
        QHash<QString, qint64> storedIdOf;
        // The two lists belong together by position: storedIds has to be in the order of the
        // chosen subjects. Stopping at the shorter one keeps the index valid when fewer ids come
        // back.
        for (qsizetype i = 0; i < chosen.size() && i < storedIds.size(); ++i)
            storedIdOf.insert(chosen.at(i).id, storedIds.at(i));
        const QJsonObject links =
            QJsonDocument::fromJson(Preferences::instance().getString(kTrialEventSubjectsKey).toUtf8()).object();
        LocalDatabaseService &db = LocalDatabaseService::instance();
        for (auto link = links.begin(); link != links.end(); ++link) {
            const auto stored = storedIdOf.constFind(link.value().toString());
            if (stored == storedIdOf.cend())
                continue; // a subject no longer chosen: the event keeps what it has
            std::optional<EventDiary> event = db.getEvent(link.key());
            // Passes over an event deleted since the trial, and one that already points to the
            // stored subject, which spares a needless write.
            if (!event || SubjectCatalog::idToInt(event->subjectId) == *stored)
                continue;
            event->subjectId = QString::number(*stored);
            db.updateEvent(*event);
        }
    } catch (const std::exception &e) {
        logOnboardingFailure("Error linking the trial's events to their subjects: ", e);
    }
}

QCoro::Task<void> OnboardingService::markOnboardingCompletedLocally()
{
    try {
        // Touches only the device's flag. kSyncedToCloudKey keeps its value and still decides
        // whether checkAndSyncOfflineData uploads.
        Preferences::instance().setBool(kOnboardingCompletedKey, true);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error marking onboarding as completed locally: ", e);
    }
    co_return;
}

namespace {

// A chosen subject as kept between launches of the wizard: its JSON form with the times as
// nanoseconds since the epoch, so that it reads back exactly.
QJsonObject temporarySubjectToJson(const Subject &subject)
{
    QVariantMap json = subject.toJson();
    // 1700000000 seconds and 5 nanoseconds become 1700000000000000005. That is far beyond 2^53,
    // where a double stops holding every integer, so the value has to stay a 64-bit integer on its
    // way through JSON.
    json.insert(QStringLiteral("createdAt"), subject.createdAt.seconds() * 1000000000 + subject.createdAt.nanoseconds());
    json.insert(QStringLiteral("updatedAt"), subject.updatedAt.seconds() * 1000000000 + subject.updatedAt.nanoseconds());
    return QJsonObject::fromVariantMap(json);
}

Subject temporarySubjectFromJson(const QJsonObject &object)
{
    QVariantMap json = object.toVariantMap();
    for (const char *key : {"createdAt", "updatedAt"}) {
        // Read as an integer for the same reason, then split again: dividing 1700000000000000005
        // by 1000000000 gives 1700000000 seconds, the remainder 5 nanoseconds. A missing or
        // non-numeric time reads as 0, the epoch.
        const qint64 ns = object.value(QLatin1String(key)).toInteger();
        json.insert(QString::fromLatin1(key), QVariant::fromValue(CloudTimestamp(ns / 1000000000, ns % 1000000000)));
    }
    return Subject::fromJson(json);
}

} // namespace

std::optional<OnboardingData> OnboardingService::getTemporaryData()
{
    try {
        const Preferences &prefs = Preferences::instance();
        const bool hasName = prefs.contains(kUserNameKey);
        const bool hasLevel = prefs.contains(kSchoolLevelKey);
        const bool hasAi = prefs.contains(kWantsAiKey);
        const bool hasSubjects = prefs.contains(kTemporarySubjectsKey);
        // None of the four keys means no draft at all, which the caller can tell from a draft with
        // empty answers. A saved step or trial flag does not count as a draft.
        if (!hasName && !hasLevel && !hasAi && !hasSubjects)
            return std::nullopt;
        OnboardingData data;
        if (hasName)
            data.userName = prefs.getString(kUserNameKey);
        data.schoolLevel = hasLevel ? prefs.getString(kSchoolLevelKey) : QStringLiteral("other");
        if (hasAi)
            data.wantsAI = prefs.getBool(kWantsAiKey);
        // A missing or unreadable text gives an empty array, so the other answers still come back,
        // without subjects. Entries that are not objects are passed over.
        const QJsonArray subjects = QJsonDocument::fromJson(prefs.getString(kTemporarySubjectsKey).toUtf8()).array();
        for (const QJsonValue &subject : subjects) {
            if (subject.isObject())
                data.selectedSubjects.append(temporarySubjectFromJson(subject.toObject()));
        }
        // The selected goals and the two trial flags are not restored here and keep their
        // defaults; the trial flag has its own reader in getTrialCompleted.
        return data;
    } catch (const std::exception &e) {
        logOnboardingFailure("Error loading temporary onboarding data: ", e);
        return std::nullopt;
    }
}

void OnboardingService::saveTemporaryData(const OnboardingData &data)
{
    try {
        Preferences &prefs = Preferences::instance();
        // An absent name and one made of spaces are treated alike: the key is removed, so
        // getTemporaryData later gives no name rather than an empty one.
        const QString name = data.userName.value_or(QString()).trimmed();
        if (name.isEmpty())
            prefs.remove(kUserNameKey);
        else
            prefs.setString(kUserNameKey, name);
        prefs.setString(kSchoolLevelKey, data.schoolLevel);
        // An unanswered question leaves the stored value alone, whereas an empty subject list
        // below removes its key.
        if (data.wantsAI)
            prefs.setBool(kWantsAiKey, *data.wantsAI);
        if (data.selectedSubjects.isEmpty()) {
            prefs.remove(kTemporarySubjectsKey);
        } else {
            QJsonArray subjects;
            // Stores whole subjects and not just their ids, since before completion the wizard's
            // choices are not yet in the local database and could not be looked up there.
            for (const Subject &subject : data.selectedSubjects)
                subjects.append(temporarySubjectToJson(subject));
            prefs.setString(kTemporarySubjectsKey, QString::fromUtf8(QJsonDocument(subjects).toJson(QJsonDocument::Compact)));
        }
    } catch (const std::exception &e) {
        logOnboardingFailure("Error saving temporary onboarding data: ", e);
    }
}

void OnboardingService::saveCurrentStep(const QString &stepKey)
{
    try {
        Preferences::instance().setString(kCurrentStepKey, stepKey);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error saving current onboarding step: ", e);
    }
}

std::optional<QString> OnboardingService::getSavedStep()
{
    try {
        const Preferences &prefs = Preferences::instance();
        // Tells "no step saved" apart from a step saved with an empty key.
        if (!prefs.contains(kCurrentStepKey))
            return std::nullopt;
        return prefs.getString(kCurrentStepKey);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error reading saved onboarding step: ", e);
        return std::nullopt;
    }
}

void OnboardingService::saveTrialCompleted()
{
    try {
        Preferences::instance().setBool(kTrialCompletedKey, true);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error saving trial completed flag: ", e);
    }
}

bool OnboardingService::getTrialCompleted()
{
    try {
        // A read error means the trial counts as not done; unlike its neighbours this reader does
        // not log the error.
        return Preferences::instance().getBool(kTrialCompletedKey);
    } catch (const std::exception &) {
        return false;
    }
}

void OnboardingService::clearStepProgress()
{
    try {
        Preferences &prefs = Preferences::instance();
        // Clears only what describes progress through the wizard. The name, the school level and
        // wantsAI stay, because storedAnswers and syncToFirestore read the same keys after the
        // onboarding is finished.
        prefs.remove(kCurrentStepKey);
        prefs.remove(kTrialCompletedKey);
        prefs.remove(kTemporarySubjectsKey);
        prefs.remove(kStartedAsNewKey);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error clearing step progress: ", e);
    }
}

void OnboardingService::markStartedAsNew()
{
    try {
        // Stays set until clearStepProgress removes it, so it survives a restart in the middle of
        // the wizard.
        Preferences::instance().setBool(kStartedAsNewKey, true);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error saving onboarding start: ", e);
    }
}

bool OnboardingService::startedAsNew()
{
    try {
        return Preferences::instance().getBool(kStartedAsNewKey);
    } catch (const std::exception &e) {
        logOnboardingFailure("Error reading onboarding start: ", e);
        return false;
    }
}

QStringList OnboardingService::localSubjectIds()
{
    try {
        QStringList ids;
        // Turns an invalid or null database value into an empty text, so that the id tests below
        // have one kind of "missing" to handle.
        const auto textOf = [](const QVariant &value) {
            return !value.isValid() || value.isNull() ? QString() : record_values::toText(value).trimmed();
        };
        for (const QVariantMap &row : LocalDatabaseService::instance().getSubjects()) {
            // The remote id wins, with the local row id standing in when it is blank: rows with
            // remoteId "math" and id 3, then no remoteId and id 7, give "math" and "7".
            QString id = textOf(row.value(QStringLiteral("remoteId")));
            if (id.isEmpty())
                id = textOf(row.value(QStringLiteral("id")));
            // Repeated ids keep their first place, so the result follows the order of the rows.
            if (!id.isEmpty() && !ids.contains(id))
                ids.append(id);
        }
        return ids;
    } catch (const std::exception &e) {
        logOnboardingFailure("Errore lettura materie locali: ", e);
        return {};
    }
}
