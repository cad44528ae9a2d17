#pragma once

// Profiles the start walks and the profile walks set up alike.
#include "walk.h"

#include "classes/event_diary.h"
#include "models/student_profile.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_registry_service.h"

#include <QFile>
#include <QTest>

namespace quillora::test::profile_steps {

// Mia, a second profile (id p_1765700000000), made the active one; returns the path of her file.
inline QString miaIsActive()
{
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    StudentProfile mia;
    mia.id = QStringLiteral("p_1765700000000");
    mia.name = QStringLiteral("Mia");
    mia.setupComplete = true;
    mia.createdAt = mia.updatedAt = 1765700000000;
    mia.remoteId = mia.id;
    registry.upsertProfile(mia);
    registry.setActiveProfileId(mia.id);
    return quillora::platform::Paths::databasesDir() + QLatin1Char('/') + mia.dbFileName();
}

// The main profile, named Giulia, with a homework ("Page 42") in its diary, and Mia, a second
// profile made the active one, whose file is a link into a folder that is not there: SQLite cannot
// open it.
inline void miaCannotOpen(WalkApp &app)
{
    ProfileRegistryService &registry = ProfileRegistryService::instance();
    const std::optional<StudentProfile> root = registry.getRootProfile();
    QVERIFY(root);
    registry.upsertProfile(root->copyWith({.name = QStringLiteral("Giulia")}));
    EventDiary homework;
    homework.category = QStringLiteral("homework");
    homework.title = QStringLiteral("Homework - Math");
    homework.notes = QStringLiteral("Page 42");
    homework.date = QDateTime(app.now().date(), QTime(10, 0));
    homework.subjectId = QStringLiteral("math");
    LocalDatabaseService::instance().insertEvent(homework);
    QVERIFY(QFile::link(app.dataDir() + QStringLiteral("/missing/school.db"), miaIsActive()));
}

} // namespace quillora::test::profile_steps
