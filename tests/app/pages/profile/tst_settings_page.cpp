// The settings page without QML: the language switch, the daily homework reminder, the grading
// scale's quick picks and its change (with and without a current period), and the subjects page
// with its sheet.
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "main/app_flags.h"
#include "pages/settings/manage_subjects_page.h"
#include "pages/settings/settings_page.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/language/app_language_service.h"
#include "services/notification/notification_service.h"
#include "test_database.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Reads the third argument of each recorded toast signal, in order of emission. Comparing the
// whole list also catches a toast too many, not only a missing one.
QStringList settingsToasts(const QSignalSpy &spy)
{
    QStringList out;
    for (const auto &args : spy)
        out << args.at(2).toString();
    return out;
}

// Names let the result be compared with the string lists of the data table, order included.
QStringList systemNames(const QList<GradeSystem> &systems)
{
    QStringList out;
    for (const GradeSystem &system : systems)
        out << system.name();
    return out;
}

// Both bounds are stored as the start of their day. A period from 1 February to 30 June contains
// the fixture's 10 March 2026, which makes it the current one for the page. Returns the new row's
// id.
qint64 addPeriod(QDate from, QDate to, GradeSystem system)
{
    ScholasticPeriod period;
    period.name = QStringLiteral("Term");
    period.from = from.startOfDay();
    period.to = to.startOfDay();
    period.gradeSystem = system;
    return LocalDatabaseService::instance().insertScholasticPeriod(period);
}

} // namespace

// Cases that touch stored data open their own TestDatabase with the clock fixed at 10 March 2026,
// 10:00, so "today" and the current period don't depend on the day the tests run.
class TestSettingsPage : public QObject {
    Q_OBJECT

    FakeLocalNotifications *m_notifications = nullptr;
    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

private slots:
    // Runs before every case and every data row. The language lives in singletons that outlast a
    // case, so both the texts and the store go back to English here; otherwise the German chosen
    // in one case would reach the next.
    void init()
    {
        L10n::instance()->setLanguage(QStringLiteral("en"));
        AppStore::instance().dispatch(SetAppLang(QStringLiteral("en")));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto notifications = std::make_unique<FakeLocalNotifications>();
        // The plain pointer has to be taken before the move empties the unique_ptr. It owns
        // nothing and is good only until cleanup() replaces the instance.
        m_notifications = notifications.get();
        LocalNotifications::setInstance(std::move(notifications));
        AppFlags::restrictedMode = true; // no cloud in these cases
    }

    // Qt Test calls this after a failed case too, so neither the fake nor the restricted flag
    // leaks into the next one.
    void cleanup()
    {
        LocalNotifications::setInstance(nullptr);
        AppFlags::restrictedMode = false;
    }

    // The code arrives as " DE " and has to end up trimmed and in lower case, in the preferences
    // as well as in the store.
    void choosingALanguageSwitchesAtOnce()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        SettingsPageState page;
        // Created after init() has dispatched "en", so it counts only what the page itself causes.
        QSignalSpy storeChanges(&AppStore::instance(), &AppStore::changed);
        await(page.chooseLanguage(QStringLiteral(" DE ")));
        QCOMPARE(Preferences::instance().getString(AppLanguageService::kPrefKey), QString("de"));
        // The window is rebuilt from the store's language, without a restart.
        QCOMPARE(AppStore::instance().state().appLang, QString("de"));
        QCOMPARE(storeChanges.size(), 1);

        // The language already in use, and a closed sheet, change nothing.
        await(page.chooseLanguage(QStringLiteral("de")));
        await(page.chooseLanguage(std::nullopt));
        QCOMPARE(storeChanges.size(), 1);
    }

    void languageRowsAreSortedByShownName()
    {
        const QVariantList rows = SettingsPageState::languageRows(QStringLiteral("it"));
        QCOMPARE(rows.size(), 16);
        QStringList names;
        int selected = 0;
        for (const QVariant &row : rows) {
            // Lower case because the sort below compares plain character codes, where every
            // capital letter comes before the small ones.
            names << row.toMap().value("name").toString().toLower();
            selected += row.toMap().value("selected").toBool() ? 1 : 0;
        }
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names, sorted);
        QCOMPARE(selected, 1);
        // A known code is found whatever its case and surrounding spaces; an unknown one comes
        // back exactly as given, its space included.
        QCOMPARE(SettingsPageState::languageName(QStringLiteral(" ZH ")), QString("Chinese (Simplified)"));
        QCOMPARE(SettingsPageState::languageName(QStringLiteral(" xx")), QString(" xx"));
    }

    void dailyHomeworkSwitchStoresAndReschedules()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        // Schedules the reminder first, so that the empty list after switching off proves a
        // removal. The preferences are still empty here, which also shows that the reminder is on
        // by default.
        await(NotificationService::instance().refreshDailyHomeworkCheckNotifications());
        QVERIFY(m_notifications->pendingById(NotificationService::kDailyCheckBaseId));

        SettingsPageState page;
        await(page.toggleDailyHomeworkCheck(false));
        QVERIFY(!page.dailyHomeworkCheck());
        QCOMPARE(Preferences::instance().getBool(SettingsPageState::kDailyHomeworkCheckKey), false);
        QVERIFY(m_notifications->pending.isEmpty());

        // On again while the system forbids notifications: stored, nothing scheduled.
        m_notifications->enabled = false;
        await(page.toggleDailyHomeworkCheck(true));
        QCOMPARE(Preferences::instance().getBool(SettingsPageState::kDailyHomeworkCheckKey), true);
        QVERIFY(m_notifications->pending.isEmpty());

        // The page reads the permission and the stored switch.
        await(page.loadData());
        QVERIFY(!page.loading());
        // Permission and switch are separate facts: the page reports the system's refusal while
        // the stored choice stays on.
        QVERIFY(!page.notificationsAllowed());
        QVERIFY(page.dailyHomeworkCheck());
    }

    // Each row gives a locale, a school level and the scale in use, then the expected picks in
    // order. A scale in use that is not among the recommended ones is added at the end, but only
    // while there are fewer than four picks.
    void quickPicks_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("picks");
        // The level is recognised in Italian, with a capital and spaces around it, and puts
        // decimal30 first.
        QTest::newRow("italian university") << "it_IT" << " Università " << "decimal10"
                                            << QStringList{"decimal30", "decimal10", "percentage", "letters"};
        // Four scales are recommended already, so germany6 would be the fifth and is dropped.
        QTest::newRow("italian, fifth selected left out") << "it_IT" << "university" << "germany6"
                                                         << QStringList{"decimal30", "decimal10", "percentage", "letters"};
        // The country decides on decimal30, so it is missing here although the language is
        // Italian.
        QTest::newRow("english country, italian app") << "it_GB" << "" << "decimal10"
                                                     << QStringList{"decimal10", "percentage", "letters"};
        QTest::newRow("german") << "de_DE" << "" << "germany6" << QStringList{"germany6", "percentage", "letters"};
        // Three recommended scales leave room for decimal20 as the fourth.
        QTest::newRow("german, other selected") << "de_DE" << "" << "decimal20"
                                                << QStringList{"germany6", "percentage", "letters", "decimal20"};
    }

    void quickPicks()
    {
        QFETCH(QString, locale);
        QFETCH(QString, level);
        QFETCH(QString, selected);
        QFETCH(QStringList, picks);
        QCOMPARE(systemNames(GradeSystemSheetState::recommendedSystems(locale, level, GradeSystem::fromString(selected))), picks);
    }

    // The three stages share one page and one database and build on each other: no period, a
    // period without grades, then the same period with one grade.
    void gradeScaleChange()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        SettingsPageState page;

        // No current period: said plainly, without the archive question.
        await(page.applyGradeSystem(GradeSystem(GradeSystem::letters)));
        QCOMPARE(settingsToasts(toasts), QStringList{"No periods configured yet"});
        QVERIFY(dialogs.kinds.isEmpty());
        QCOMPARE(page.gradeSystemSubtitle(), QString("No periods configured yet"));

        // A period without grades takes the new scale at once; the same scale again does nothing.
        const qint64 id = addPeriod(QDate(2026, 2, 1), QDate(2026, 6, 30), GradeSystem::decimal10);
        // Cleared before each stage, so the next comparison sees only that stage's toasts.
        toasts.clear();
        await(page.applyGradeSystem(GradeSystem(GradeSystem::letters)));
        await(page.applyGradeSystem(GradeSystem(GradeSystem::letters)));
        // Two calls but one toast: the second finds letters already set and stops without a
        // message.
        QCOMPARE(settingsToasts(toasts), QStringList{"Grading system updated"});
        QCOMPARE(db().getScholasticPeriod(id)->gradeSystem, GradeSystem(GradeSystem::letters));
        QVERIFY(page.gradeSystemSubtitle().startsWith("Current: "));

        // With grades: the archive question; "Proceed" starts a new period today.
        Vote vote;
        vote.subjectId = db().getSubjects().first().value("id").toLongLong();
        vote.category = "scritto";
        vote.vote = 8;
        // 2 March lies inside the period, so the period now counts as having grades.
        vote.date = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        db().insertVote(vote);
        toasts.clear();
        // The answer must be queued before the call, because the dialog is answered while the call
        // is being awaited.
        dialogs.answers << true;
        await(page.applyGradeSystem(GradeSystem(GradeSystem::percentage)));
        // The recorded dialogs are never cleared in this case, so a single entry also proves that
        // the change without grades asked nothing.
        QCOMPARE(dialogs.kinds, QStringList{"confirm"});
        QCOMPARE(settingsToasts(toasts), QStringList{"Grading system updated"});
        const auto current = db().getCurrentScholasticPeriod();
        QVERIFY(current);
        // The new period begins on the fixture's today, not on the old period's 1 February; the
        // old row stays, marked as archived.
        QCOMPARE(current->from.date(), QDate(2026, 3, 10));
        QCOMPARE(current->gradeSystem, GradeSystem(GradeSystem::percentage));
        QVERIFY(db().getScholasticPeriod(id)->archived);
    }

    void deletingASubjectTakesItsGradesAlong()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        addPeriod(QDate(2026, 2, 1), QDate(2026, 6, 30), GradeSystem::decimal10);
        const QList<QVariantMap> subjects = db().getSubjects();
        const qint64 math = subjects.at(0).value("id").toLongLong();
        const qint64 other = subjects.at(1).value("id").toLongLong();
        // One grade per subject, 4 and 8, gives a general average of (4 + 8) / 2 = 6. Once the
        // first subject is gone, only the 8 is left.
        for (const auto &[subject, value] : {std::pair{math, 4.0}, std::pair{other, 8.0}}) {
            Vote vote;
            vote.subjectId = subject;
            vote.category = "scritto";
            vote.vote = value;
            vote.date = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
            db().insertVote(vote);
        }
        QCOMPARE(db().calculateGeneralAverage(), std::optional<double>(6.0));
        Timetable timetable;
        timetable.title = QStringLiteral("Week");
        timetable.active = true;
        TimetableHour lesson;
        // The timetable is inserted first because the lesson needs its id.
        lesson.timetableId = db().insertTimetable(timetable);
        lesson.day = 2;
        lesson.hour = 1;
        lesson.subjectId = math;
        db().insertOrUpdateTimetableHour(lesson);

        DialogScript dialogs;
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        ManageSubjectsPageState page;
        page.loadSubjects();
        const int before = page.subjects().size();
        dialogs.answers << QVariant(); // dismissed: nothing goes
        await(page.deleteSubjectRow(subjects.at(0)));
        QCOMPARE(page.subjects().size(), before);
        dialogs.answers << true;
        await(page.deleteSubjectRow(subjects.at(0)));
        QCOMPARE(page.subjects().size(), before - 1);
        // One toast for two attempts: the dismissed one shows none.
        QCOMPARE(settingsToasts(toasts), QStringList{"Subject deleted."});
        // The dialog's warning holds: the subject's grades are gone, and so is their weight in the
        // general average; the cloud hears of every removal.
        QCOMPARE(db().calculateGeneralAverage(), std::optional<double>(8.0));
        QCOMPARE(countRows(db().database(), QString("votes WHERE subjectId = %1").arg(math)), 0);
        QCOMPARE(countRows(db().database(), QString("timetable_hours WHERE subjectId = %1").arg(math)), 0);
        QStringList deletes;
        for (const OutboxRow &row : outboxRows(db().database()))
            if (row.action == "delete")
                deletes << row.entityType;
        // Sorted because the order of the removals is not under test. Their number is: one
        // subject, one lesson and one grade make exactly three entries.
        deletes.sort();
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(deletes, (QStringList{"subjects", "timetable_hours", "votes"}));
    }

    void subjectSheetForm()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        AddSubjectSheetState fresh;
        QCOMPARE(fresh.preview(), QString("?"));
        fresh.setName(QStringLiteral("   "));
        QVERIFY(!await(fresh.saveSubject()));
        QVERIFY(fresh.nameError());
        // The avatar shows the name's first letter, after the Arabic article when there is one.
        fresh.setName(QStringLiteral("الرياضيات"));
        // The article takes the first two letters, so the third one is shown.
        QCOMPARE(fresh.preview(), QString("ر"));
        fresh.setName(QStringLiteral("  art history "));
        // The preview uses the text as typed, whose first character is a space, while saving trims
        // it.
        QCOMPARE(fresh.preview(), QString(" "));
        QVERIFY(await(fresh.saveSubject()));
        const QVariantMap stored = db().getSubjects().last();
        QCOMPARE(stored.value("subject").toString(), QString("art history"));
        // Compared as 64-bit numbers, since a colour with full alpha does not fit a signed 32-bit
        // integer.
        QCOMPARE(stored.value("color").toLongLong(), qint64(0xFF2196F3));
        QCOMPARE(stored.value("weight").toLongLong(), qint64(1));

        // Editing starts from the stored text and colour and writes weight 1 back.
        QSqlQuery query(db().database());
        // Written straight to the table, so that the 1 found after the edit can only come from
        // saving.
        query.exec(QString("UPDATE subjects SET weight = 3 WHERE id = %1").arg(stored.value("id").toLongLong()));
        AddSubjectSheetState edit;
        edit.setSubjectId(stored.value("id"));
        QVERIFY(edit.editing());
        QCOMPARE(edit.name(), QString("art history"));
        QCOMPARE(edit.argb(), 0xFF2196F3u);
        // The colour is passed as a double, which holds any 32-bit value exactly.
        edit.setColor(double(0xFF43A047u));
        QVERIFY(await(edit.saveSubject()));
        const QVariantMap edited = *db().getSubject(stored.value("id").toLongLong());
        QCOMPARE(edited.value("color").toLongLong(), qint64(0xFF43A047));
        QCOMPARE(edited.value("weight").toLongLong(), qint64(1));
    }
};

// Runs the cases on a core application, so no display is needed. The moc file is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
