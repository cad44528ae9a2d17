// Profiles as a student keeps them: the main profile edited while the cloud cannot be reached, a
// second profile added in its own colour and set up, switching to it and back; a profile that
// is not set up yet gets its set-up even when the timetable tab has loaded; and a profile whose
// database cannot be opened is not switched to, nor started on.
#include "profile_steps.h"
#include "walk.h"
#include "walk_store_change.h"

#include "classes/event_diary.h"
#include "models/student_profile.h"
#include "platform/files/paths.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"
#include "services/profiles/profile_registry_service.h"

#include <QFile>
#include <QTest>

using quillora::test::WalkApp;
using quillora::test::profile_steps::miaCannotOpen;
using quillora::test::tapWhileARowAboveGoes;
using quillora::test::tapWhileTheStoreChanges;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

QColor avatarColor(const WalkApp &app)
{
    QQuickItem *avatar = app.byName(QStringLiteral("profileAvatar"));
    return avatar ? avatar->property("color").value<QColor>() : QColor();
}

// The profile tab's header opens the switcher; a profile's row switches to it.
void switchTo(WalkApp &app, const QString &name)
{
    app.tap(QStringLiteral("Profile"));
    app.tap(QStringLiteral("profileHeader"));
    QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));
    app.tap(name);
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("Profile"));
    QVERIFY2(app.waitForText(name), qPrintable(onScreen(app)));
}

// The edit button of the main profile's card: a new name (none: kept) and a school type.
void editMainProfile(WalkApp &app, const QString &name, const QString &schoolType)
{
    app.tap(QStringLiteral("editProfileButton"));
    QQuickItem *field = app.waitForName(QStringLiteral("rootNameField"));
    QVERIFY2(field, qPrintable(onScreen(app)));
    if (!name.isEmpty()) {
        app.tap(field);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier); // select all
        app.type(name);
    }
    app.tap(schoolType);
    app.tap(QStringLiteral("saveProfileButton"));
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
}

} // namespace

class ProfilesWalk : public QObject {
    Q_OBJECT

private slots:
    void editTheMainProfileAddOneAndSwitch()
    {
        WalkApp app;
        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForName(QStringLiteral("profileAvatar")), qPrintable(onScreen(app)));
        const QColor rootColor = avatarColor(app);
        QCOMPARE(rootColor, QColor::fromRgba(StudentProfile::kDefaultColor));

        // The main profile gets the student's name and school type.
        editMainProfile(app, QStringLiteral("Patience Okonkwo-Marchetti"), QStringLiteral("Middle school"));
        QVERIFY2(app.waitForText(QStringLiteral("Middle school")), qPrintable(onScreen(app)));
        // A name longer than the card is cut only where the room ends: the swap icon after it
        // comes up to the edit button.
        QQuickItem *swap = app.byText(QStringLiteral("swap_horiz"));
        QQuickItem *edit = app.byName(QStringLiteral("editProfileButton"));
        QVERIFY(swap && edit);
        const qreal spare = edit->mapToScene(QPointF(0, 0)).x() - swap->mapToScene(QPointF(swap->width(), 0)).x();
        QVERIFY2(spare <= 16, qPrintable(QStringLiteral("%1 px left free beside the cut name").arg(spare)));

        // A second profile in blue: its subjects and its school year, then the diary.
        app.tap(QStringLiteral("profileHeader"));
        app.tap(QStringLiteral("Add profile"));
        app.typeInto(app.waitForName(QStringLiteral("profileFormName")), QStringLiteral("Luca"));
        app.tap(QStringLiteral("colorSwatch_2"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitForText(QStringLiteral("Which subjects do you study?")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("saveSubjectsButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));

        // The new profile's card wears its colour; the main one its own again after the switch.
        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Luca")), qPrintable(onScreen(app)));
        QCOMPARE(avatarColor(app), QColor::fromRgba(0xFF64B5F6));
        switchTo(app, QStringLiteral("Patience Okonkwo-Marchetti"));
        QCOMPARE(avatarColor(app), rootColor);
        switchTo(app, QStringLiteral("Luca"));
        app.restart();
        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Luca")), qPrintable(onScreen(app)));
        QCOMPARE(avatarColor(app), QColor::fromRgba(0xFF64B5F6));
        switchTo(app, QStringLiteral("Patience Okonkwo-Marchetti"));
        QVERIFY(app.eventuallyShows(QStringLiteral("Middle school")));

        // Without network the school type changes too (the cloud record cannot take it).
        app.setOffline(true);
        editMainProfile(app, QString(), QStringLiteral("University"));
        QVERIFY2(app.waitForText(QStringLiteral("University")), qPrintable(onScreen(app)));
    }

    // The active profile deleted on the management page, which the student leaves with the
    // system's back key rather than its own back arrow: the switcher under it lists the main
    // profile alone, as the active one.
    void backFromManagingAfterDeletingTheActiveProfile()
    {
        WalkApp app;
        // A second profile, made and set up: it is the active one.
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("profileHeader"));
        app.tap(QStringLiteral("Add profile"));
        app.typeInto(app.waitForName(QStringLiteral("profileFormName")), QStringLiteral("Luca"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitForText(QStringLiteral("Which subjects do you study?")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("saveSubjectsButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Luca")), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("profileHeader"));
        QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Manage profiles"));
        QVERIFY2(app.waitForText(QStringLiteral("Luca")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("delete"));
        app.tap(app.waitForText(QStringLiteral("Delete")));
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Luca")); }), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 1; }), qPrintable(onScreen(app)));
        QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));
        app.settle();
        app.screenshot(QStringLiteral("profiles-switcher-after-deleting-the-active-one"));
        QVERIFY2(!app.showsText(QStringLiteral("Luca")), qPrintable(onScreen(app)));
        QVERIFY2(app.eventuallyShows(QStringLiteral("check_circle")), qPrintable(onScreen(app)));
        QCOMPARE(ProfileRegistryService::instance().getActiveProfile()->id, QStringLiteral("root"));
    }

    void aProfileNotSetUpGetsItsSetUpAfterTheTimetableTabLoaded()
    {
        WalkApp app;
        // The timetable tab has loaded (it makes the profile's empty default timetable).
        app.tap(QStringLiteral("Schedule"));
        QVERIFY2(app.waitForText(QStringLiteral("Tap to add")), qPrintable(onScreen(app)));

        // A profile made on another device arrives, not set up yet.
        StudentProfile mia;
        mia.id = QStringLiteral("p_1765700000000");
        mia.name = QStringLiteral("Mia");
        mia.schoolLevel = QStringLiteral("middle");
        mia.createdAt = mia.updatedAt = 1765700000000;
        mia.remoteId = mia.id;
        ProfileRegistryService::instance().upsertProfile(mia);

        // Switching to it opens its set-up, the timetable tab loaded or not.
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("profileHeader"));
        app.tap(QStringLiteral("Mia"));
        QVERIFY2(app.waitForText(QStringLiteral("Which subjects do you study?")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("saveSubjectsButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        app.restart();
        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Mia")), qPrintable(onScreen(app)));
        QVERIFY(ProfileRegistryService::instance().getActiveProfile()->setupComplete);
    }

    // A profile whose database cannot be opened, tapped in the switcher: the student is told, and
    // the main profile stays the one shown, its name in the header and its homework in the diary.
    void aProfileThatCannotOpenLeavesTheMainOneShown()
    {
        WalkApp app;
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        const std::optional<StudentProfile> root = registry.getRootProfile();
        QVERIFY(root);
        registry.upsertProfile(root->copyWith({.name = QStringLiteral("Giulia")}));
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = QStringLiteral("Homework - Math");
        homework.notes = QStringLiteral("Page 42");
        homework.date = QDateTime(QDate(2026, 12, 14), QTime(10, 0));
        homework.subjectId = QStringLiteral("math");
        LocalDatabaseService::instance().insertEvent(homework);
        StudentProfile mia;
        mia.id = QStringLiteral("p_1765700000000");
        mia.name = QStringLiteral("Mia");
        mia.setupComplete = true;
        mia.createdAt = mia.updatedAt = 1765700000000;
        mia.remoteId = mia.id;
        registry.upsertProfile(mia);
        // Where Mia's file belongs, a link to a folder that is not there: SQLite cannot open it.
        QVERIFY(QFile::link(app.dataDir() + QStringLiteral("/missing/school.db"),
            quillora::platform::Paths::databasesDir() + QLatin1Char('/') + mia.dbFileName()));
        app.restart();
        QVERIFY2(app.waitForText(QStringLiteral("Page 42")), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Giulia")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("profileHeader"));
        QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Mia"));
        // The toast closes by itself: the walk asserts that it came, and closes it when still there.
        const QString message = QStringLiteral("We couldn't open this profile. You're still on the current profile.");
        QVERIFY2(app.waitFor([&] { return app.toasts().contains(message); }), qPrintable(app.toasts().join(QStringLiteral(" | "))));
        app.closeToasts();

        // The switcher stays for another choice; closed, the main profile is the one shown.
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QVERIFY2(app.waitForText(QStringLiteral("Giulia")), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("Mia")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Diary"));
        QVERIFY2(app.waitForText(QStringLiteral("Page 42")), qPrintable(onScreen(app)));
        QCOMPARE(registry.getActiveProfileId(), std::optional<QString>(QStringLiteral("root")));
    }

    // The active profile's file cannot be opened when the app starts: the start goes on with the
    // main profile, says so naming both, and makes it the active one again; a homework saved then
    // is stored.
    void aStartOnAProfileThatCannotOpenUsesTheMainOne()
    {
        WalkApp app;
        miaCannotOpen(app);
        if (QTest::currentTestFailed())
            return;
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        app.restart();

        const QString message = QStringLiteral("We couldn't open the profile “\u2068Mia\u2069”. The profile “\u2068Giulia\u2069” is open instead.");
        QVERIFY2(app.waitFor([&] { return app.toasts().contains(message); }), qPrintable(app.toasts().join(QStringLiteral(" | "))));
        app.closeToasts();
        QVERIFY2(app.waitForText(QStringLiteral("Page 42")), qPrintable(onScreen(app)));
        QCOMPARE(registry.getActiveProfileId(), std::optional<QString>(QStringLiteral("root")));
        app.tap(QStringLiteral("Profile"));
        QVERIFY2(app.waitForText(QStringLiteral("Giulia")), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("Mia")), qPrintable(onScreen(app)));

        // A homework saved now goes into the main profile's file.
        app.tap(QStringLiteral("Diary"));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral("Sketch a tree"));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("saveButton")); }), qPrintable(onScreen(app)));
        app.declineReviewQuestionIfAsked();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QCOMPARE(sql::scalar(app.db(), QStringLiteral("SELECT COUNT(*) FROM diary WHERE notes = ?"), {QStringLiteral("Sketch a tree")})
                     .value_or(0)
                     .toInt(),
            1);
        QVERIFY2(app.eventuallyShows(QStringLiteral("Sketch a tree")), qPrintable(onScreen(app)));
    }

    // A profile's row pressed while another device deletes the profile above it, on the management
    // page and in the switcher: the pressed row slides up, and the tap edits, or switches to, the
    // pressed profile.
    void aTapOnAProfileActsOnItsOwnProfileWhileTheOneAboveIsDeleted()
    {
        WalkApp app;
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        // Listed after the main profile by creation time.
        const QStringList names{QStringLiteral("Mia"), QStringLiteral("Noah"), QStringLiteral("Olga")};
        for (int i = 0; i < names.size(); ++i) {
            StudentProfile profile;
            profile.id = QStringLiteral("p_") + QString::number(1765700000000 + i * 1000);
            profile.name = names.at(i);
            profile.setupComplete = true;
            profile.createdAt = profile.updatedAt = 1765700000000 + i * 1000;
            profile.remoteId = profile.id;
            registry.upsertProfile(profile);
        }
        const auto deleting = [](const QString &id) {
            return QStringLiteral("UPDATE profiles SET deletedAt = 1765800000000, updatedAt = 1765800000000 WHERE id = '%1'").arg(id);
        };
        app.restart();
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("profileHeader"));
        QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));

        // Olga's edit button while Noah goes.
        app.tap(QStringLiteral("Manage profiles"));
        tapWhileARowAboveGoes(app, app.waitForName(QStringLiteral("editProfile_p_1765700002000")), registry.database(),
            deleting(QStringLiteral("p_1765700001000")));
        QQuickItem *name = app.waitForName(QStringLiteral("profileFormName"));
        QVERIFY2(name, qPrintable(onScreen(app)));
        QCOMPARE(name->property("text").toString(), QStringLiteral("Olga"));
        app.back(); // the form
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("profileFormName")); }), qPrintable(onScreen(app)));
        app.back(); // the management page
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 1; }), qPrintable(onScreen(app)));

        // Olga in the switcher while Mia goes (the sheet, as high as its rows, shrinks from the top).
        tapWhileTheStoreChanges(app, app.waitForText(QStringLiteral("Olga")), registry.database(),
            deleting(QStringLiteral("p_1765700000000")), [&] { return !app.showsText(QStringLiteral("Mia")); });
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QVERIFY2(app.waitFor([&] { return registry.getActiveProfileId() == std::optional<QString>(QStringLiteral("p_1765700002000")); }),
            qPrintable(registry.getActiveProfileId().value_or(QStringLiteral("none"))));
    }

    // In Arabic the new profile's school types read from right to left, as the sheet around them.
    void schoolTypesReadRightToLeftInArabic()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        app.tap(QStringLiteral("ملفي"));
        app.tap(QStringLiteral("profileHeader"));
        app.tap(QStringLiteral("إضافة ملف شخصي"));
        QVERIFY2(app.waitForName(QStringLiteral("profileFormLevel")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("profileFormLevel"));
        QQuickItem *university = app.waitForText(QStringLiteral("الجامعة"));
        QVERIFY2(university, qPrintable(onScreen(app)));
        // Where the name's letters end: the text that draws it holds the row or its letters.
        QQuickItem *label = university;
        if (!label->inherits("QQuickText"))
            for (QQuickItem *child : university->findChildren<QQuickItem *>())
                if (child->inherits("QQuickText") && child->property("text") == university->property("text"))
                    label = child;
        const int align = label->property("effectiveHorizontalAlignment").toInt();
        const qreal letters = label->property("contentWidth").toReal();
        const qreal end = align == Qt::AlignRight ? label->width()
            : align == Qt::AlignHCenter           ? (label->width() + letters) / 2
                                                  : letters;
        QVERIFY2(label->mapToScene(QPointF(end, 0)).x() > app.window()->width() * 0.75,
            "the school types are laid out from left to right in Arabic");
        const int popups = app.openPopups().size();
        app.tap(university);
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == popups - 1; }), qPrintable(onScreen(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("الجامعة")));
    }
};

QTEST_MAIN(ProfilesWalk)
#include "tst_profiles.moc"
