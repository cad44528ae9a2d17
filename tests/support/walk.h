#pragma once

// The walk harness: the whole app started in this process exactly as `quillora` starts it (the
// start-up decisions, the real Main.qml with its pager, sheet, dialog and toast layers, the
// services as the host wires them), on a fresh data folder, with a fixed start time, time zone and
// language, in a phone-size window. A walk then acts only as a student does, through the window's
// event queue: taps, long presses, drags and flicks, typing and the back key. It asserts what the
// student sees (visible texts, the sheet on top, a toast) and what is stored (the database, the
// cloud). When a walk fails, the window is saved as a PNG under the build's walk-screens folder.

#include "platform/cloud/local/local_cloud.h"
#include "test_support.h"

#include <QDateTime>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class RelayServer;

namespace quillora {
class AppSession;
}

namespace quillora::test {

class WalkClock;

class WalkApp {
public:
    struct Options {
        // The device's clock at the start; it runs on from there in real time.
        QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(9, 30), QTimeZone("Europe/Rome"));
        QString language = QStringLiteral("en");
        QString deviceLocale = QStringLiteral("en_US");
        QString timeZone = QStringLiteral("Europe/Rome");
        // A student who finished the first-run onboarding on this device (false: a new student).
        bool onboarded = true;
        // The shared cloud folder (empty: one of this walk's own, beside the data folder).
        QString cloudDir;
        // Starts the AI relay stand-in on a free loopback port and points the app at it.
        bool relay = false;
        // The link the app is started with (a widget tap).
        std::optional<QUrl> link;
        QSize windowSize{412, 915};
        // Called with the app's window before it is first shown, so a walk can watch every frame
        // from the first one.
        std::function<void(QQuickWindow *)> beforeShow;
    };

    explicit WalkApp(Options options);
    WalkApp();
    ~WalkApp();
    WalkApp(const WalkApp &) = delete;
    WalkApp &operator=(const WalkApp &) = delete;

    // Quits the app (window, engine, sync, database) and starts it again on the same folders.
    void restart();
    // The same, with whileAway run on the folders in between (the student's files damaged or
    // replaced while the app is away).
    void restart(const std::function<void()> &whileAway);
    // Quits and starts on another data folder that shares this walk's cloud (a second device),
    // as a guest past the onboarding or as a new student.
    void startSecondDevice(bool onboarded = true);
    // Quits and starts on the given data folder, which shares this walk's cloud (a device whose
    // folder the walk prepared, a copy of another device's, say).
    void startOnFolder(const QString &dataDir);

    QQuickWindow *window() const;
    QString dataDir() const;
    // Every folder under the data folder and the cloud folder (them included) that is not the
    // owner's alone (0700), and every file that is not (0600), as "path mode" (the mode in octal).
    QStringList entriesNotOwnerOnly() const;
    QString cloudDir() const;
    QSqlDatabase db() const;
    RelayServer *relay() const { return m_relay.get(); }
    std::shared_ptr<platform::LocalCloud> cloud() const { return m_cloud; }
    // What the cloud does for this device's app from now on (offline, failures, delays).
    void setCloudFaults(const platform::CloudFaults &faults);
    // Moves the device's clock (the event loop keeps running in real time), and tells the app, as
    // the device does when its clock is set.
    void advanceClock(qint64 ms);
    // The device loses (true) or gets back its network: every cloud call of the app fails as
    // offline until then.
    void setOffline(bool offline);
    QDateTime now() const;

    // ---- What the student sees ----
    // Visible: shown, inside the window, of non-zero size and opacity, and not covered by a sheet,
    // dialog or scrim drawn above it.
    bool isVisible(QQuickItem *item) const;
    // Visible and shown whole: no part of it cut off by the window's edge or by a clipping view
    // (a card scrolled half out of its row is visible but not whole).
    bool isWhollyVisible(QQuickItem *item) const;
    // The visible item with this objectName (null when none is visible).
    QQuickItem *byName(const QString &objectName) const;
    // The visible item that shows this text (a button's label, a Text, a field's content).
    QQuickItem *byText(const QString &text) const;
    // Every visible item with this objectName.
    QList<QQuickItem *> allByName(const QString &objectName) const;
    // Every text on screen, in stacking order.
    QStringList visibleTexts() const;
    bool showsText(const QString &text) const { return byText(text) != nullptr; }
    // True when some visible text contains `part`.
    bool showsTextContaining(const QString &part) const;
    // The bottom sheets and dialogs open now, lowest first (their items in the overlay); the toast
    // layer above them is not one of them.
    QList<QQuickItem *> openPopups() const;
    // The message of every toast shown since the walk began, oldest first (a toast closes by
    // itself, often before a step that settles has returned).
    QStringList toasts() const { return m_toasts; }
    void clearToasts() { m_toasts.clear(); }
    // The student closes every toast on screen. A toast also closes by itself once its time is up
    // (on the real clock, so on a crowded machine while the finger is on its way): one that goes
    // before the tap is as closed.
    void closeToasts();

    // ---- Acting as the student ----
    // Each fails the walk (QTest) when the target is not visible.
    void tap(QQuickItem *item);
    void tap(const QString &textOrName);
    void tapAt(QPointF windowPoint);
    // A tap that returns at once instead of waiting for the screen to settle: for a step whose
    // screen changes again by itself soon after (a page that closes on a timer).
    void tapWithoutWaiting(QQuickItem *item);
    // A finger put down on a window point and lifted there later, by mouse or on the touch screen:
    // for steps that change the screen while the finger is down.
    void fingerDown(QPointF windowPoint, bool touch = false);
    void fingerUp(QPointF windowPoint, bool touch = false);
    void longPress(QQuickItem *item);
    // A finger moves from `from` to `to` over `ms` (a slow drag, or a flick when short): drag()
    // as a mouse reports it, touchDrag() as a touch screen does.
    void drag(QPointF from, QPointF to, int ms = 400);
    void touchDrag(QPointF from, QPointF to, int ms = 400);
    void flick(QQuickItem *item, QPointF delta, int ms = 80);
    // Two fingers on the item, moving apart (factor > 1) or together about its centre.
    void pinch(QQuickItem *item, qreal factor, int ms = 400);
    void swipeLeft(QQuickItem *item);
    void swipeRight(QQuickItem *item);
    void wheel(QQuickItem *item, int angleDeltaY);
    // Taps the field and types into it (replacing nothing: a fresh field, or selectAll first).
    void typeInto(QQuickItem *field, const QString &text);
    void type(const QString &text);
    void back();
    // The phone turns or the window is resized: waits until the window's content has the new
    // size and the screen is at rest.
    void resizeWindow(QSize size);
    // The home-screen widget (or a notification) hands the running app a link, as the system does.
    void openLink(const QUrl &link);
    // Opens a page the student's own flow never reaches (one that --screenshot can show, by its
    // registered name) full screen over the running app, so a walk can act on it; fails the walk
    // when no page has that name.
    void openReviewPage(const QString &name);

    // ---- Waiting ----
    // Every wait of the harness has one budget, kBudgetMs, counted on the progress clock (below):
    // generous, and stretched by as much as the machine is crowded right now, so a wait fails on
    // what never comes or never rests, not on a slow machine. A shorter figure passed to a wait is
    // counted on the same clock.
    static constexpr int kBudgetMs = 60000;
    // Until no animation or transition runs, no Loader or image loads, no busy indicator turns and
    // nothing flicks or turns (lists, wheels); fails the walk at the end of the budget naming what
    // is still busy. A toast's countdown does not count: the toast stays while the student goes on;
    // nor does what the app runs for ever by design (an item marked `runsForEver`, such as the
    // empty chat's carousel). Every tap first waits until its target itself is at rest.
    void settle(int budgetMs = kBudgetMs);
    // After a save that may bring the store-review question: waits until the saved form has gone
    // (the question, when due, opens as it goes) and the screen is at rest, then answers
    // "Not really" and closes the thanks. Returns whether the question came.
    bool declineReviewQuestionIfAsked();
    // Until the predicate holds (events processed); false at the end of the budget. A short
    // budget asks whether something comes soon (a question that may or may not open).
    bool waitFor(const std::function<bool()> &condition, int budgetMs = kBudgetMs);
    QQuickItem *waitForText(const QString &text, int budgetMs = kBudgetMs);
    QQuickItem *waitForName(const QString &objectName, int budgetMs = kBudgetMs);
    // Until the text is on screen (or some text contains `part`), without waiting for the screen
    // to come to rest as well: for a check after a step whose result a reload brings.
    bool eventuallyShows(const QString &text) { return waitFor([&] { return showsText(text); }); }
    bool eventuallyShowsContaining(const QString &part) { return waitFor([&] { return showsTextContaining(part); }); }
    // Lets `ms` of the progress clock pass with events processed (a moment in which something
    // must not happen).
    void pause(int ms);

    // Saves the window as build/walk-screens/<name>.png and returns the file's path.
    QString screenshot(const QString &name) const;

    // The names of the analytics events the app has logged on this device, oldest first.
    QStringList loggedEvents() const;

    // The QML problems (warnings and errors of the engine) logged since the start.
    QStringList qmlProblems() const;

private:
    void startApp();
    void stopApp();
    QPointF centreOf(QQuickItem *item) const;
    void requireVisible(QQuickItem *item, const char *what) const;
    // Before a tap: until the item stands still (same place, size and opacity over a few frames),
    // as a student's finger waits for a sheet that still slides or a row that still moves, or
    // for a card of something that runs for ever to come round.
    // False when the item went away meanwhile (a list that reloaded built its rows anew).
    bool waitUntilAtRest(QQuickItem *item);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_dataDir;
    QString m_cloudDir;
    std::shared_ptr<platform::LocalCloud> m_cloud;
    std::unique_ptr<RelayServer> m_relay;
    WalkClock *m_clock = nullptr;
    std::unique_ptr<AppSession> m_session;
    int m_starts = 0;
    QStringList m_toasts;
    QMetaObject::Connection m_toastConnection;
};

// Looks at the window every frame until it has come to rest (see WalkApp::settle) or `budgetMs` of
// the progress clock have passed; false then, with *stillBusy naming what kept it busy.
// `shown` decides which busy indicators, images and views count (null: those visible).
// *spentMs, when asked for, is the time the settle measured on its own clock when it ended.
bool settleWindow(QQuickWindow *window, int budgetMs, const std::function<bool(QQuickItem *)> &shown, QStringList *stillBusy,
    qint64 *spentMs = nullptr);

// Where a text item draws its glyphs, in window coordinates, whether or not they fit its box (its
// box may be wider than its letters, or too narrow for them).
QRectF drawnLetters(QQuickItem *text);

// Two visible texts under `root` that are drawn over each other, as "a / b" (empty when none are):
// where each text draws its glyphs, not its item's box.
QString overlappingTexts(const WalkApp &app, QQuickItem *root);

} // namespace quillora::test
