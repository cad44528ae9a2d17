// The settings page as a student uses it: the language changes to Arabic and back while the student
// stays on the page, and the grading scale of the school year changes; both are still there after a
// restart.
#include "walk.h"
#include "walk_store_change.h"

#include "services/database/local_database_service.h"

#include <QQuickItem>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

using quillora::test::WalkApp;
using quillora::test::tapWhileARowAboveGoes;
using quillora::test::tapWhileTheStoreChanges;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

void openSettings(WalkApp &app)
{
    app.tap(QStringLiteral("Profile"));
    app.tap(QStringLiteral("Settings"));
    QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
}

// The language tile, then a language: the window is built again in it.
void chooseLanguage(WalkApp &app, const QString &code, const QString &settingsTitle)
{
    app.tap(QStringLiteral("languageTile"));
    app.tap(QStringLiteral("language_") + code);
    QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("settingsPage")) && app.showsText(settingsTitle); }),
        qPrintable(onScreen(app)));
    app.settle();
}

QString text(const WalkApp &app, const QString &sql)
{
    QSqlQuery query(app.db());
    return query.exec(sql) && query.next() ? query.value(0).toString() : QString();
}

} // namespace

class SettingsWalk : public QObject {
    Q_OBJECT

private slots:
    void languageToArabicAndBackKeepsTheStudentOnSettings()
    {
        WalkApp app;
        // The diary (with its week strip) is built on the home page behind the settings.
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        openSettings(app);
        for (int round = 0; round < 2; ++round) {
            chooseLanguage(app, QStringLiteral("ar"), QStringLiteral("الإعدادات"));
            QVERIFY2(app.eventuallyShows(QStringLiteral("العربية")), qPrintable(onScreen(app)));
            chooseLanguage(app, QStringLiteral("en"), QStringLiteral("Settings"));
            QVERIFY2(app.eventuallyShows(QStringLiteral("English")), qPrintable(onScreen(app)));
        }
        QVERIFY2(app.qmlProblems().filter(QStringLiteral("TypeError")).isEmpty(), qPrintable(app.qmlProblems().join('\n')));

        // Back from the settings: the profile tab, in English.
        app.back();
        QVERIFY2(app.waitForText(QStringLiteral("Tap to switch profile")), qPrintable(onScreen(app)));
        app.restart();
        QVERIFY2(app.waitForText(QStringLiteral("Diary")), qPrintable(onScreen(app)));
    }

    void gradingScaleChangesForTheCurrentPeriod()
    {
        WalkApp app; // Monday 14 December 2026, device locale en_US
        // A school year on the locale's A-F scale.
        app.tap(QStringLiteral("Grades"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForText(QStringLiteral("New grade")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Cancel"));

        openSettings(app);
        QVERIFY2(app.eventuallyShows(QStringLiteral("Current: A - F")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("gradeSystemTile"));
        app.tap(QStringLiteral("0 - 100% (60+)"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitForText(QStringLiteral("Current: 0 - 100% (60+)")), qPrintable(onScreen(app)));

        app.restart();
        openSettings(app);
        QVERIFY2(app.showsText(QStringLiteral("Current: 0 - 100% (60+)")), qPrintable(onScreen(app)));
    }

    // A subject's or a period's card pressed while another device's record arrives opens its form:
    // the new card comes below the pressed one, which keeps its tap.
    void aTapOnARowHoldsWhileAnotherDevicesRecordArrives()
    {
        WalkApp app;
        LocalDatabaseService::instance().initializeDefaultScholasticPeriodsIfNeeded();
        openSettings(app);
        const qsizetype layers = app.openPopups().size();
        struct Row {
            QString tile;
            QString card; // the text of the top card
            QString change;
            QString form;
        };
        // Subjects are listed by name, periods newest first.
        const QList<Row> rows{
            {QStringLiteral("subjectsTile"), text(app, QStringLiteral("SELECT subject FROM subjects ORDER BY subject LIMIT 1")),
                QStringLiteral("INSERT INTO subjects (id, subject, color) VALUES (9000000000001, 'Zoology', 4283215696)"),
                QStringLiteral("Edit subject")},
            {QStringLiteral("periodsTile"), text(app, QStringLiteral("SELECT name FROM scholastic_periods ORDER BY \"from\" DESC LIMIT 1")),
                QStringLiteral("INSERT INTO scholastic_periods (id, \"from\", \"to\", name, archived, grade_system) "
                               "VALUES (9000000000002, 1577833200000, 1593468000000, 'Old term', 0, 'decimal10')"),
                QStringLiteral("Edit period")},
        };
        for (const Row &row : rows) {
            app.tap(row.tile);
            tapWhileTheStoreChanges(app, app.waitForText(row.card), row.change);
            QVERIFY2(app.waitForText(row.form), qPrintable(row.tile + QStringLiteral(": ") + onScreen(app)));
            app.back();
            QVERIFY2(app.waitFor([&] { return !app.showsText(row.form); }), qPrintable(onScreen(app)));
            app.back();
            QVERIFY2(app.waitFor([&] { return app.openPopups().size() == layers; }), qPrintable(onScreen(app)));
        }
    }

    // A subject's or a period's card pressed while another device deletes the card above it: the
    // pressed card slides up, the next one comes under the finger, and the form opens on the
    // pressed card's record.
    void aTapOnARowOpensItsOwnRecordWhileTheOneAboveIsDeleted()
    {
        WalkApp app;
        LocalDatabaseService::instance().initializeDefaultScholasticPeriodsIfNeeded();
        // Subjects are listed by name, periods newest first: these come before the others.
        const auto ms = [](int year, int month, int day) {
            return QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone("Europe/Rome")).toMSecsSinceEpoch();
        };
        QSqlQuery fixture(app.db());
        for (const QString &sql : {
                 QStringLiteral("INSERT INTO subjects (id, subject, color) VALUES (9000000000001, 'Aaron lore', 4283215696)"),
                 QStringLiteral("INSERT INTO subjects (id, subject, color) VALUES (9000000000002, 'Abacus drills', 4283215696)"),
                 QStringLiteral("INSERT INTO scholastic_periods (id, \"from\", \"to\", name, archived, grade_system) "
                                "VALUES (9000000000003, %1, %2, 'Summer 2031', 0, 'decimal10')")
                     .arg(ms(2031, 7, 1))
                     .arg(ms(2031, 8, 31)),
                 QStringLiteral("INSERT INTO scholastic_periods (id, \"from\", \"to\", name, archived, grade_system) "
                                "VALUES (9000000000004, %1, %2, 'Spring 2031', 0, 'decimal10')")
                     .arg(ms(2031, 3, 1))
                     .arg(ms(2031, 6, 30)),
             })
            QVERIFY2(fixture.exec(sql), qPrintable(sql));
        app.restart();
        openSettings(app);
        const qsizetype layers = app.openPopups().size();
        struct Row {
            QString tile;
            QString pressed;
            QString change; // deletes the record above the pressed one
            QString form;
            QString field;
        };
        const QList<Row> rows{
            {QStringLiteral("subjectsTile"), QStringLiteral("Abacus drills"), QStringLiteral("DELETE FROM subjects WHERE id = 9000000000001"),
                QStringLiteral("Edit subject"), QStringLiteral("subjectNameField")},
            {QStringLiteral("periodsTile"), QStringLiteral("Spring 2031"), QStringLiteral("DELETE FROM scholastic_periods WHERE id = 9000000000003"),
                QStringLiteral("Edit period"), QStringLiteral("periodNameField")},
        };
        for (const Row &row : rows) {
            app.tap(row.tile);
            tapWhileARowAboveGoes(app, app.waitForText(row.pressed), row.change);
            QVERIFY2(app.waitForText(row.form), qPrintable(row.tile + QStringLiteral(": ") + onScreen(app)));
            QQuickItem *field = app.waitForName(row.field);
            QVERIFY2(field, qPrintable(onScreen(app)));
            QCOMPARE(field->property("text").toString(), row.pressed);
            app.back();
            QVERIFY2(app.waitFor([&] { return !app.showsText(row.form); }), qPrintable(onScreen(app)));
            app.back();
            QVERIFY2(app.waitFor([&] { return app.openPopups().size() == layers; }), qPrintable(onScreen(app)));
        }
    }

    // The grading systems of a new period are listed from right to left in Arabic: their list lies
    // in the window's overlay, outside the mirrored sheet.
    void newPeriodsGradingSystemsReadRightToLeftInArabic()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        app.tap(QStringLiteral("ملفي"));
        app.tap(QStringLiteral("الإعدادات"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("periodsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("addPeriodButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("addPeriodButton"));
        QVERIFY2(app.waitForName(QStringLiteral("gradeSystemBox")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("gradeSystemBox"));
        QQuickItem *entry = app.waitForName(QStringLiteral("gradeSystemEntry_0"));
        QVERIFY2(entry, qPrintable(onScreen(app)));
        QVERIFY2(entry->property("mirrored").toBool(), "the grading systems are listed from left to right");
        app.back();
        QVERIFY2(app.waitForName(QStringLiteral("gradeSystemBox")), qPrintable(onScreen(app)));
    }
};

QTEST_MAIN(SettingsWalk)
#include "tst_settings.moc"
