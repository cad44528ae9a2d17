/*
 * Builds the demo data for the profile review pages: a registry of three profiles with one of them
 * active, plus a school week and some homework in the review database. The first call moves the
 * data folder and swaps the preferences; each call then closes both services, rebuilds the
 * registry, tells the app store and has ReviewFixture recreate the week. Homework comes last,
 * because openSchoolWeek() deletes the database file it is about to fill.
 */
#include "pages/profile/review/profiles_review_fixture.h"

#include "classes/event_diary.h"
#include "l10n_qml.h"
#include "pages/review/review_fixture.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_registry_service.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcProfilesReview, "quillora.review.profiles")

using quillora::platform::Clock;
using quillora::platform::Paths;
using quillora::platform::MemoryPreferences;
using quillora::platform::Preferences;

ProfilesReviewFixture *ProfilesReviewFixture::instance()
{
    static ProfilesReviewFixture *fixture = new ProfilesReviewFixture();
    return fixture;
}

ProfilesReviewFixture *ProfilesReviewFixture::create(QQmlEngine *, QJSEngine *)
{
    ProfilesReviewFixture *fixture = instance();
    // The object is a function static shared with C++ callers, so the QML engine must not own it
    // and delete it at shutdown.
    QJSEngine::setObjectOwnership(fixture, QJSEngine::CppOwnership);
    return fixture;
}

void ProfilesReviewFixture::openProfiles(int activeIndex)
{
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    // Done once: after the first call dataDir() already ends in the suffix, and a repeat would
    // nest one review-profiles folder inside another.
    if (!m_moved) {
        m_moved = true;
        Paths::setDataDir(Paths::dataDir() + QStringLiteral("/review-profiles"));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
    }
    registry.close();
    LocalDatabaseService::instance().close();
    try {
        QFile::remove(QDir(Paths::databasesDir()).filePath(ProfileRegistryService::kFileName));
        const qint64 now = Clock::instance().nowMs();
        QList<StudentProfile> profiles;
        // activeIndex counts these rows: 0 is Giulia, 1 is Anna, 2 is Marco.
        const struct {
            const char *id;
            const char *name;
            qint64 color;
            const char *level;
        } rows[] = {
            {"root", "Giulia", StudentProfile::kDefaultColor, "high_school"},
            {"p_1760000000000", "Anna", 0xFFE57373, "middle"},
            {"p_1760000000001", "Marco", 0xFF64B5F6, "university"},
        };
        for (const auto &row : rows) {
            StudentProfile profile;
            profile.id = QString::fromLatin1(row.id);
            profile.name = QString::fromUtf8(row.name);
            profile.colorValue = row.color;
            profile.schoolLevel = QString::fromLatin1(row.level);
            profile.isLegacyRoot = profile.id == QLatin1String("root");
            profile.setupComplete = true;
            // size() is read before the append, so the rows get now - 1000, now - 999 and now -
            // 998: distinct times in row order.
            profile.createdAt = now - 1000 + profiles.size();
            profile.updatedAt = now;
            registry.upsertProfile(profile);
            profiles << profile;
        }
        // An index out of range is clamped: -1 picks row 0 and 7 picks row 2.
        const StudentProfile active = profiles.value(qBound(0, activeIndex, int(profiles.size()) - 1));
        registry.setActiveProfileId(active.id);
        Preferences &prefs = Preferences::instance();
        prefs.setString(QStringLiteral("user_name"), QStringLiteral("Giulia"));
        prefs.setString(QStringLiteral("school_level"), QStringLiteral("high_school"));
        prefs.setString(QStringLiteral("school_class"), QStringLiteral("3B"));
        AppStore::instance().dispatch(SetActiveProfile(active));
        // The store speaks the language the review is shown in, as it does in the app.
        AppStore::instance().dispatch(SetAppLang(L10n::instance()->localeCode()));

        ReviewFixture::instance()->openSchoolWeek();
        // This month's homework: three open, two done.
        LocalDatabaseService &db = LocalDatabaseService::instance();
        const QDate today = Clock::instance().now().date();
        for (int i = 0; i < 5; ++i) {
            EventDiary homework;
            homework.category = QStringLiteral("homework");
            homework.title = QStringLiteral("Exercises %1").arg(i + 1);
            // Days 1, 3, 5, 7 and 9 exist in every month, so the date is valid whatever today is.
            homework.date = QDateTime(QDate(today.year(), today.month(), 1 + i * 2), QTime(15, 0));
            homework.subjectId = QStringLiteral("math");
            // Exercises 4 and 5, on the 7th and the 9th, are the done ones.
            homework.done = i >= 3;
            db.insertEvent(homework);
        }
    } catch (const std::exception &e) {
        // A failure is logged and goes no further; whatever was stored before it stays.
        qCWarning(lcProfilesReview).noquote() << QStringLiteral("Profili di prova non creati: ") + QString::fromUtf8(e.what());
    }
}
