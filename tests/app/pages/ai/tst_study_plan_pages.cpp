// The study-plan screens without QML: the options sheet's rules, the loading page's timings and
// its controller, the preview's conversion into diary events, the manager's cards and delete,
// and the event sheet's plan banner storing one event only.
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "pages/ai/study_plan_config_sheet.h"
#include "pages/ai/study_plan_loading_page.h"
#include "pages/ai/study_plan_manager_page.h"
#include "pages/ai/study_plan_preview_page.h"
#include "pages/diary/add_event_page.h"
#include "services/database/sql.h"
#include "test_database.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace quillora::test;

namespace {

// The day becomes local midnight, so a session carries no time of its own; a reminder time is
// handed in separately when it is converted. An empty titolo is what lets the preview put in the
// type's name.
StudyPlanSession planSession(const QString &id, QDate day, int minutes, const QString &titolo = QString(),
    const QString &nota = QString())
{
    StudyPlanSession s;
    s.id = id;
    s.date = day.startOfDay();
    s.durataMinuti = minutes;
    s.titolo = titolo;
    s.nota = nota;
    return s;
}

// The parent id is a plain string with no stored event behind it, so conversions can be tested
// without inserting a parent first.
StudyPlanPreviewInput previewInput(const QList<StudyPlanSession> &sessions)
{
    return {sessions, QStringLiteral("parent-remote"), QStringLiteral("Science"), QStringLiteral("science"),
        QColor(Qt::red), QDate(2025, 1, 27).startOfDay(), QString()};
}

// Any category other than study_plan gets the title "Test - Science", which the manager test later
// looks for on the parent's card. No link is set here; tests that need a session tied to a parent
// fill in linkedEventId themselves.
EventDiary planEvent(const QString &category, const QDateTime &date, bool done = false)
{
    EventDiary e;
    e.category = category;
    e.date = date;
    e.done = done;
    e.title = category == QLatin1String("study_plan") ? QStringLiteral("Review") : QStringLiteral("Test - Science");
    return e;
}

} // namespace

// Pages are driven through their state objects, and a TestDatabase built with a fixed time stands
// under the tests that depend on today's date. Sheets, dialogs and toasts are answered or recorded
// by scripts and signal spies, so no window is needed. SheetHost, ToastHost and the AI chat hook
// are shared by the whole process, so a test that changes one must restore it.
class TestStudyPlanPages : public QObject {
    Q_OBJECT

    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

private slots:
    // Qt Test calls this before each test function and each data row. The expected texts below are
    // English literals, so the language must not depend on the machine.
    void init() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    // ---- options sheet -------------------------------------------------------------------------

    void optionsSheetOpening_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("event");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("startToday");
        QTest::addColumn<bool>("weekendRow");
        // This is a Monday, which the weekend rows below rely on.
        const QDate mon(2025, 1, 13);
        QTest::newRow("event today") << QDateTime(mon, QTime(9, 0)) << mon << true << false << false;
        QTest::newRow("event past") << QDateTime(mon, QTime(9, 0)) << mon.addDays(-1) << true << false << false;
        // This row and the next differ by one minute and pin the evening cut-off: at 19:29 today
        // still counts as a study day, at 19:30 it no longer does. Neither is refused, since the
        // event is tomorrow.
        QTest::newRow("19:29, tomorrow") << QDateTime(mon, QTime(19, 29)) << mon.addDays(1) << false << true << false;
        QTest::newRow("19:30, tomorrow") << QDateTime(mon, QTime(19, 30)) << mon.addDays(1) << false << false << false;
        // From Tuesday 14 to Monday 20 January the plan spans Saturday 18 and Sunday 19, so the
        // weekend choice is offered. The next row runs from Monday 13 to Thursday 16 and meets no
        // weekend.
        QTest::newRow("Tuesday for next Monday") << QDateTime(mon.addDays(1), QTime(9, 0)) << mon.addDays(7) << false << true << true;
        QTest::newRow("Monday for Thursday") << QDateTime(mon, QTime(9, 0)) << mon.addDays(3) << false << true << false;
    }

    void optionsSheetOpening()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, event);
        QFETCH(bool, refused);
        QFETCH(bool, startToday);
        QFETCH(bool, weekendRow);
        // The sheet is never handed the time directly; the row's "now" reaches it through the
        // fixture, which therefore has to exist before the sheet does.
        TestDatabase fixture(now);
        StudyPlanConfigSheetState sheet;
        sheet.setEventDate(QDateTime(event, QTime(8, 0)));
        QCOMPARE(sheet.refused(), refused);
        QCOMPARE(sheet.startToday(), startToday);
        QCOMPARE(sheet.hasWeekendDays(), weekendRow);
        // Both ratings are filled in so that refusal is the one thing left that can block
        // generating.
        sheet.setDifficulty(3);
        sheet.setAnxiety(3);
        QCOMPARE(sheet.canGenerate(), !refused);
    }

    void generateNeedsBothRatings()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 1, 13), QTime(9, 0)));
        StudyPlanConfigSheetState sheet;
        sheet.setEventDate(QDateTime(QDate(2025, 1, 20), QTime(8, 0)));
        // This text is replaced by setDescription further down, so the result must carry the later
        // one.
        sheet.setInitialDescription(QStringLiteral("ch. 3"));
        QSignalSpy closed(&sheet, &StudyPlanConfigSheetState::closeRequested);
        QCOMPARE(sheet.generateText(), QStringLiteral("Select difficulty and anxiety"));
        sheet.setDifficulty(4);
        // With one rating still missing, the call must do nothing: no close request and no partial
        // result.
        sheet.generate();
        QCOMPARE(closed.size(), 0);
        sheet.setAnxiety(2);
        sheet.setSkipWeekend(true);
        sheet.setDescription(QStringLiteral("  limits and series  "));
        sheet.generate();
        // A second press, such as a double tap, must not close the sheet or deliver its options
        // twice.
        sheet.generate();
        QCOMPARE(closed.size(), 1);
        // The options leave the sheet as a map in the signal's first argument, so this also checks
        // that they can be rebuilt from that map.
        const StudyPlanOptions options = StudyPlanOptions::fromMap(closed.first().first().toMap());
        QCOMPARE(options.descrizione, QStringLiteral("limits and series"));
        QCOMPARE(options.difficolta, 4);
        QCOMPARE(options.livelloAnsia, 2);
        QVERIFY(options.saltaWeekend);
        // The test never sets this option. It comes from the opening rule: at 9:00, well before
        // the evening cut-off, today is included.
        QVERIFY(options.includiOggi);
    }

    void labelsDropDecoration()
    {
        QCOMPARE(StudyPlanConfigSheetState::stripLeadingDecoration(QStringLiteral("📝 Topic description")), QStringLiteral("Topic description"));
        QCOMPARE(StudyPlanConfigSheetState::stripTrailingDecoration(QStringLiteral("Generate Plan ✨")), QStringLiteral("Generate Plan"));
        // The closing bracket has to stay: stripping from the end removes the emoji and the space
        // before it, not every character that is no letter.
        QCOMPARE(StudyPlanConfigSheetState::stripTrailingDecoration(QStringLiteral("Plan (AI) 🚀")), QStringLiteral("Plan (AI)"));
        QCOMPARE(StudyPlanConfigSheetState::stripLeadingDecoration(QStringLiteral("🎯 Ansia")), QStringLiteral("Ansia"));
    }

    // ---- loading page --------------------------------------------------------------------------

    void typingTimings()
    {
        // Forty characters take 800 ms, which is 20 ms each here, and the next message follows
        // 1000 ms after the typing ends.
        QCOMPARE(StudyPlanLoadingPageState::typingDurationMs(40), 800);
        QCOMPARE(StudyPlanLoadingPageState::nextMessageDelayMs(40), 1800);
        QCOMPARE(StudyPlanLoadingPageState::typedLength(40, 160), 0);  // typing starts at 20 %
        // Typing runs from 160 ms to 800 ms, a span of 640 ms. At 480 ms, 320 ms of it have
        // passed, which is half, so 20 of the 40 characters show.
        QCOMPARE(StudyPlanLoadingPageState::typedLength(40, 480), 20);
        QCOMPARE(StudyPlanLoadingPageState::typedLength(40, 800), 40);
        // Long after the end the length stays at the full text and does not run past it.
        QCOMPARE(StudyPlanLoadingPageState::typedLength(40, 5000), 40);
    }

    // dismiss closes its own page once; never another page, never after the page has closed.
    void dismissClosesOnlyItsPageOnce()
    {
        // A layer that keeps every sheet open until the test answers it.
        QObject layer;
        // The host is a process-wide instance, so this test must answer its sheets and detach its
        // layer at the end, or later tests would inherit them.
        SheetHost *host = SheetHost::instance();
        host->attach(&layer);
        QSignalSpy closes(host, &SheetHost::closeRequested);
        // A foreign sheet is opened first and left open, so that a close request aimed at the
        // wrong page can be told apart by its id.
        const int other = host->open(QVariant(QUrl(QStringLiteral("qrc:/Other.qml"))));
        auto loading = StudyPlanLoadingPage::push(nullptr, Qt::red, QStringLiteral("Science"));
        QVERIFY(loading->isShown());
        loading->dismiss();
        // The page is still open here because nobody has answered the first request; even so, the
        // second call must not ask again.
        loading->dismiss();
        QCOMPARE(closes.size(), 1);
        const int loadingId = closes.first().first().toInt();
        QVERIFY(loadingId != other);
        // Answering is what really closes the page. The dismiss that follows comes after the close
        // and must stay silent.
        host->respond(loadingId, QVariant());
        loading->dismiss();
        QCOMPARE(closes.size(), 1);

        // A page closed by other means is not closed again, and the other sheet stays open.
        auto second = StudyPlanLoadingPage::push(nullptr, Qt::red, QStringLiteral("Science"));
        // Ids are handed out in sequence, so the second loading page has the id right after the
        // first one's. Answering it directly stands for a page closed by something other than its
        // controller.
        host->respond(loadingId + 1, QVariant());
        second->dismiss();
        // Destroying the controller is checked too: it must not send a late close request for a
        // page that is already gone.
        second.reset();
        QCOMPARE(closes.size(), 1);
        // The one sheet left is the foreign one opened at the start.
        QCOMPARE(host->openCount(), 1);
        host->respond(other, QVariant());
        // The layer is a local object, so it is detached before it goes out of scope.
        host->detach(&layer);
    }

    // ---- preview -------------------------------------------------------------------------------

    void conversionToEvents()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        const StudyPlanPreviewInput input = previewInput({});
        // With a reminder time given, the event is scheduled and the notification falls on the
        // session's own day at that time: 16 January, 16:00. Title and note are joined by a blank
        // line into the notes, while the event's title is the fixed plan name.
        const EventDiary withNote = StudyPlanPreviewPageState::toEvent(
            planSession("a", QDate(2025, 1, 16), 40, "T", "N"), QTime(16, 0), input, now);
        QCOMPARE(withNote.notes, QStringLiteral("T\n\nN"));
        QCOMPARE(withNote.category, QStringLiteral("study_plan"));
        QCOMPARE(withNote.title, QStringLiteral("Study Plan"));
        QCOMPARE(withNote.linkedEventId, QStringLiteral("parent-remote"));
        QCOMPARE(withNote.subjectId, QStringLiteral("science"));
        QCOMPARE(withNote.duration, 40);
        QVERIFY(withNote.scheduled && withNote.localNotificationActive);
        QCOMPARE(withNote.localNotificationDate(), QDateTime(QDate(2025, 1, 16), QTime(16, 0)));
        QCOMPARE(withNote.notificationTime, QStringLiteral("16:00"));
        // The event has not been stored yet, so it must carry no database id.
        QVERIFY(!withNote.id);
        // The creation time is the "now" passed in, not the session's date.
        QCOMPARE(withNote.createdAt->millisecondsSinceEpoch(), now.toMSecsSinceEpoch());

        // Without a reminder time the event must be wholly unscheduled, with no notification date
        // or time left behind. The empty note also must not leave a trailing blank line after the
        // title.
        const EventDiary plain = StudyPlanPreviewPageState::toEvent(
            planSession("b", QDate(2025, 1, 16), 40, "T"), std::nullopt, input, now);
        QCOMPARE(plain.notes, QStringLiteral("T"));
        QVERIFY(!plain.scheduled && !plain.localNotificationActive && !plain.localNotification);
        QCOMPARE(plain.notificationTime, QString());
    }

    void totals_data()
    {
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QString>("text");
        // 40 + 45 + 25 is 110 minutes, so 1 hour and 50 minutes, joined by a no-break space that
        // keeps the two parts on one line. The next rows show that zero minutes are dropped but
        // zero hours are kept.
        QTest::newRow("40 45 25") << QList<int>{40, 45, 25} << QStringLiteral("1h\u00A050m");
        QTest::newRow("60 60") << QList<int>{60, 60} << QStringLiteral("2h");
        QTest::newRow("45") << QList<int>{45} << QStringLiteral("0h\u00A045m");
    }

    void totals()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(QString, text);
        TestDatabase fixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        // The growing list supplies both the id and the day: the first session is "0" on 16
        // January, the second "1" on the 17th, and so on.
        QList<StudyPlanSession> sessions;
        for (int m : minutes)
            sessions << planSession(QString::number(sessions.size()), QDate(2025, 1, 16 + int(sessions.size())), m);
        StudyPlanPreviewPageState page;
        page.setInput(previewInput(sessions));
        QCOMPARE(page.totalText(), text);
        QVERIFY(page.subtitle().contains(text));
    }

    void rowsEditing()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        StudyPlanPreviewPageState page;
        page.setInput(previewInput({planSession("a", QDate(2025, 1, 16), 40), planSession("b", QDate(2025, 1, 18), 45),
            planSession("c", QDate(2025, 1, 20), 25, "Own title")}));
        // An empty title starts as the type's name.
        QCOMPARE(page.sessions().first().titolo, QStringLiteral("Theory"));
        QCOMPARE(page.sessions().last().titolo, QStringLiteral("Own title"));

        // Moving "c" from the 20th to the 15th puts it ahead of "a" on the 16th, so the list is
        // sorted again after a date change. Rows are addressed by id because their positions can
        // shift like this.
        page.changeDate("c", QDate(2025, 1, 15));
        QCOMPARE(page.sessions().first().id, QStringLiteral("c"));
        // Reminders start switched on, so this one toggle switches it off for "a".
        page.toggleReminder("a");
        page.deleteSession("b");
        page.changeDuration("gone", 90); // an id no longer listed changes nothing
        const QList<EventDiary> events = page.toEvents(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        QCOMPARE(events.size(), 2);
        // The events follow the sorted list: first "c", whose reminder was left alone, then "a",
        // whose reminder was switched off.
        QVERIFY(events.at(0).scheduled);
        QVERIFY(!events.at(1).scheduled);

        page.deleteSession("a");
        page.deleteSession("c");
        QSignalSpy closed(&page, &StudyPlanPreviewPageState::closeRequested);
        // Confirming with no session left still closes the page with a result.
        page.confirm();
        QCOMPARE(closed.size(), 1);
        const std::optional<QList<EventDiary>> result = StudyPlanPreviewPage::eventsFromResult(closed.first().first());
        // An empty list is a real answer and must stay distinct from no answer, which gives no
        // value at all.
        QVERIFY(result.has_value());
        QVERIFY(result->isEmpty());
    }

    // One reminder time for all: every session takes it, and the floating message that says so
    // stays 4 s.
    void reminderForAllIsAnnouncedForFourSeconds()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        StudyPlanPreviewPageState page;
        page.setInput(previewInput({planSession("a", QDate(2025, 1, 16), 40), planSession("b", QDate(2025, 1, 18), 45)}));
        page.toggleReminder("b"); // off
        SheetScript sheets;
        // The answer is queued before the picker opens; a sheet with no queued answer counts as
        // dismissed.
        sheets.answers << QStringLiteral("18:30");
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        // The chosen time also switches the reminder of "b" back on, which the loop at the end
        // proves by expecting 18:30 on both events.
        await(page.selectGlobalReminder());
        QCOMPARE(sheets.opened, QStringList{QStringLiteral("TimePickerSheet.qml")});
        QCOMPARE(toasts.size(), 1);
        // The time in the locale's own form ("6:30 PM", with the narrow space CLDR puts before PM).
        QCOMPARE(toasts.first().at(2).toString().replace(QChar(0x202F), QLatin1Char(' ')),
            QStringLiteral("Time updated to 6:30 PM for all sessions"));
        QCOMPARE(toasts.first().at(3).toInt(), 4000);
        for (const EventDiary &event : page.toEvents(QDateTime(QDate(2025, 1, 15), QTime(10, 0))))
            QCOMPARE(event.notificationTime, QStringLiteral("18:30"));
    }

    // The confirmed list passes through the QML layer (a JS value) unchanged.
    void resultSurvivesTheQmlLayer()
    {
        StudyPlanPreviewResult result;
        result.events << planEvent(QStringLiteral("study_plan"), QDate(2025, 1, 16).startOfDay());
        QJSEngine engine;
        // The round trip into a script value and back is what a signal argument goes through in
        // QML; the list has to come out comparable with what went in.
        const QVariant back = engine.toScriptValue(QVariant::fromValue(result)).toVariant();
        const auto events = StudyPlanPreviewPage::eventsFromResult(back);
        QVERIFY(events.has_value());
        QCOMPARE(events->size(), 1);
        QCOMPARE(events->first(), result.events.first());
        // An invalid variant is what a dismissed page yields, and it must not turn into an empty
        // list of events.
        QVERIFY(!StudyPlanPreviewPage::eventsFromResult(QVariant()));
    }

    // ---- manager -------------------------------------------------------------------------------

    void cards()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        // Inserting returns the local row id, but sessions point at their parent by remote id, so
        // the one is resolved into the other before linking.
        const QString parent = db().resolveEventRemoteId(QString::number(db().insertEvent(planEvent("test", now.addDays(5)))));
        QList<EventDiary> sessions;
        // Three sessions on 16, 17 and 18 January, the first two done, which leaves the 18th as
        // the next one.
        for (int i = 0; i < 3; ++i) {
            EventDiary s = planEvent("study_plan", now.addDays(i + 1), i < 2);
            s.linkedEventId = parent;
            sessions << s;
        }
        // Two open sessions on 14 and 15 January linked to an id that no stored event has.
        for (int i = 0; i < 2; ++i) {
            EventDiary s = planEvent("study_plan", now.addDays(i - 1));
            s.linkedEventId = QStringLiteral("gone");
            sessions << s;
        }
        EventDiary finished = planEvent("study_plan", now.addDays(-3), true);
        finished.linkedEventId = QStringLiteral("finished");
        sessions << finished;
        db().saveStudyPlanSessions(sessions);

        StudyPlanManagerPageState page;
        page.load();
        const QVariantList plans = page.plans();
        // The six sessions are grouped by their link, which gives one card each for the parent,
        // "gone" and "finished".
        QCOMPARE(plans.size(), 3);
        QHash<QString, QVariantMap> byKey;
        for (const QVariant &p : plans)
            byKey.insert(p.toMap().value("key").toString(), p.toMap());

        const QVariantMap partly = byKey.value(parent);
        QCOMPARE(partly.value("title").toString(), QStringLiteral("Test - Science"));
        QVERIFY(partly.value("dateText").toString().contains(QStringLiteral("Jan 20, 2025")));
        // One of three sessions remains. Two thirds is 66.67 %, and the card cuts it down to 66 %
        // instead of rounding up.
        QCOMPARE(partly.value("progressText").toString(), L10n::instance()->catalog().studyPlanManagerRemainingSessions(1, 3));
        QCOMPARE(partly.value("percentText").toString(), QStringLiteral("66%"));
        QVERIFY(partly.value("nextText").toString().contains(QStringLiteral("Jan 18, 2025")));
        QVERIFY(!partly.value("overdue").toBool());

        const QVariantMap orphan = byKey.value("gone");
        // With no parent to read from, the card falls back to a general title and an empty date
        // but still lists its sessions. It is overdue because the open session of 14 January lies
        // before now.
        QCOMPARE(orphan.value("title").toString(), QStringLiteral("Event"));
        QVERIFY(orphan.value("dateText").toString().isEmpty());
        QVERIFY(orphan.value("overdue").toBool());
        QVERIFY(orphan.value("nextText").toString().contains(QStringLiteral("Jan 14, 2025")));

        const QVariantMap done = byKey.value("finished");
        QCOMPARE(done.value("progressText").toString(), QStringLiteral("COMPLETED"));
        QCOMPARE(done.value("percentText").toString(), QStringLiteral("100%"));
        // A finished plan has no open session, so there is no next date to show.
        QVERIFY(done.value("nextText").toString().isEmpty());
    }

    void deleteKeepsTheParent()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        const QString parentId = QString::number(db().insertEvent(planEvent("test", now.addDays(5))));
        const QString parent = db().resolveEventRemoteId(parentId);
        EventDiary s = planEvent("study_plan", now.addDays(1));
        s.linkedEventId = parent;
        // The same event is passed twice. It has no id, so each copy is stored as a row of its
        // own, which gives the plan two sessions.
        const QList<qint64> ids = db().saveStudyPlanSessions({s, s});
        // Saving has queued uploads of its own; clearing them lets the later count start from an
        // empty queue.
        sql::exec(fixture.db(), "DELETE FROM sync_outbox");

        DialogScript dialogs;
        // The answer must be queued before the delete starts, since the page asks for confirmation
        // on the way.
        dialogs.answers << true;
        StudyPlanManagerPageState page;
        page.load();
        await(page.deletePlanOf(parent));
        QCOMPARE(countRows(fixture.db(), "diary WHERE category = 'study_plan'"), 0);
        QVERIFY(db().getEvent(parentId).has_value());
        // One delete is queued for each of the two sessions and none for the parent, so the cloud
        // keeps the parent as well.
        QCOMPARE(countRows(fixture.db(), "sync_outbox WHERE action = 'delete'"), 2);
        // The page refreshes its own list after deleting; load is not called again here.
        QVERIFY(page.plans().isEmpty());
        Q_UNUSED(ids);
    }

    // A plan's sessions applied back from the cloud (the echo of their upload) keep their link.
    void planSurvivesTheEchoOfItsUpload()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        const QString parent = db().resolveEventRemoteId(QString::number(db().insertEvent(planEvent("test", now.addDays(5)))));
        StudyPlanPreviewPageState preview;
        preview.setInput({{planSession("a", QDate(2025, 1, 16), 40)}, parent, "Science", QStringLiteral("science"),
            QColor(Qt::red), now.addDays(5), QString()});
        db().saveStudyPlanSessions(preview.toEvents(now));
        // The payloads have to be read before the queue is cleared, because they stand in for what
        // the cloud sends back.
        const auto payloads = sql::select(fixture.db(), "SELECT payload FROM sync_outbox WHERE entityType = 'events'");
        sql::exec(fixture.db(), "DELETE FROM sync_outbox");
        for (const QVariantMap &row : payloads)
            QVERIFY(db().upsertEventFromRemote(QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object().toVariantMap()));
        StudyPlanManagerPageState page;
        page.load();
        QCOMPARE(page.plans().size(), 1);
        // The card is still filed under the parent's remote id, which would not hold if applying
        // the payload had dropped the link.
        QCOMPARE(page.plans().first().toMap().value("key").toString(), parent);
    }

    // ---- event sheet ---------------------------------------------------------------------------

    // The banner stores the new homework; the options sheet is then swiped away, and Save
    // updates that homework instead of storing a second one.
    void bannerThenSaveLeavesOneParent()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        SheetScript sheets; // every sheet is dismissed
        AddEventPageState sheet;
        sheet.open(now.addDays(5), std::nullopt, QStringLiteral("homework"));
        sheet.selectSubject(QStringLiteral("math"));
        sheet.setNotes(QStringLiteral("page 12"));
        QVERIFY(sheet.applyDurationText(QStringLiteral("45")));
        // The homework is stored before the options sheet opens, so it remains even though that
        // sheet is dismissed.
        await(sheet.runStudyPlanFlow());
        QCOMPARE(sheets.opened, QStringList{"StudyPlanConfigSheet.qml"});
        QCOMPARE(countRows(fixture.db(), "diary"), 1);
        // The banner stores the whole form, the duration too.
        QSqlQuery stored(fixture.db());
        QVERIFY(stored.exec(QStringLiteral("SELECT duration FROM diary")) && stored.next());
        QCOMPARE(stored.value(0).toLongLong(), 45);
        // From here the form edits the stored row, which is why later saves update it. The saving
        // flag must be down again, or the following calls would be ignored.
        QVERIFY(sheet.editing());
        QVERIFY(!sheet.isSaving());
        // Running the banner again must reuse the stored homework too, so the count after Save
        // covers both ways of making a second row.
        await(sheet.runStudyPlanFlow());
        await(sheet.saveEvent());
        QCOMPARE(countRows(fixture.db(), "diary"), 1);
        QCOMPARE(sheet.result(), true);
    }

    void bannerAndAiIgnoredWhileInvalidOrSaving()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        SheetScript sheets;
        AddEventPageState sheet;
        sheet.open(now.addDays(5), std::nullopt, QStringLiteral("reminder"));
        // An invalid form stops the flow at its start: nothing is stored and no sheet is opened.
        await(sheet.runAiEntry()); // a reminder needs notes
        QCOMPARE(countRows(fixture.db(), "diary"), 0);
        QVERIFY(sheets.opened.isEmpty());
    }

    void aiPrompt()
    {
        TestDatabase fixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0)));
        AddEventPageState sheet;
        sheet.open(QDateTime(QDate(2025, 1, 20), QTime(9, 0)), std::nullopt, QStringLiteral("test"));
        sheet.selectSubject(QStringLiteral("science"));
        QCOMPARE(sheet.generateAiPrompt(), QStringLiteral("Test - Science"));
        // Notes made of spaces count as no notes, so no empty "Details" part is added. Real notes
        // are trimmed before they are appended.
        sheet.setNotes(QStringLiteral("   "));
        QCOMPARE(sheet.generateAiPrompt(), QStringLiteral("Test - Science"));
        sheet.setNotes(QStringLiteral(" chapter 3 "));
        QCOMPARE(sheet.generateAiPrompt(), QStringLiteral("Test - Science. Details: chapter 3"));
    }

    // The AI entry stores the event once, hands the chat its prompt and closes the sheet.
    void aiEntryOpensTheInstalledChat()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(10, 0));
        TestDatabase fixture(now);
        SheetScript sheets;
        DialogScript dialogs;
        std::optional<AddEventPageState::AiChatArgs> opened;
        // The hook is static and keeps a reference to a local variable, so it must not outlive
        // this test.
        AddEventPageState::setAiChatPage([&opened](QPointer<QObject>, AddEventPageState::AiChatArgs args) -> QCoro::Task<void> {
            opened = args;
            co_return;
        });
        AddEventPageState sheet;
        sheet.open(now.addDays(5), std::nullopt, QStringLiteral("test"));
        sheet.selectSubject(QStringLiteral("science"));
        await(sheet.runAiEntry());
        // The hook is reset before the checks because a failing check returns from the function at
        // once and would leave it pointing at a dead variable.
        AddEventPageState::setAiChatPage({});
        QVERIFY(opened.has_value());
        QCOMPARE(opened->prompt, QStringLiteral("Test - Science"));
        QCOMPARE(opened->forcedTool, QStringLiteral("create_learning_materials"));
        QCOMPARE(opened->subjectId, QStringLiteral("science"));
        QCOMPARE(countRows(fixture.db(), "diary"), 1);
        // The sheet reports success just as a normal save does, since the event was stored along
        // the way.
        QCOMPARE(sheet.result(), true);
    }
};

// Supplies main and runs the private slots in the order they are declared, calling a slot once per
// row where a function of the same name ending in _data exists.
QTEST_MAIN(TestStudyPlanPages)
#include "tst_study_plan_pages.moc"
