/*
 * Runs the whole app in the test process and drives it as a student would, through mouse, touch
 * and key events sent to where things are drawn. A start sets up the process-wide services in a
 * fixed order, from data folder to session, and a stop begins with the window. Most gestures check
 * that the target is visible, send their events and then let the screen settle; taps also wait
 * until the target stands still. Failures are recorded with QTest::qFail(), which does not leave
 * the calling function, so the steps look at currentTestFailed() before they go on.
 */
#include "walk.h"

#include "components/kit/sheet_host.h"
#include "main/page_registry.h"

#include "components/common/app_toast.h"
#include "redux/app_flags.h"
#include "main/app_session.h"
#include "main/qml_problem_log.h"
#include "main/ui_settle.h"
#include "main/service_wiring.h"
#include "platform/clock/clock.h"
#include "platform/cloud/cloud.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "platform/home_widget/home_widget.h"
#include "platform/prefs/preferences.h"
#include "relay_server.h"
#include "pages/home_page/home_page_state.h"
#include "services/ai/ai_relay_settings.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/language/app_language_service.h"
#include "services/notification/notification_router.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/sync_service.h"
#include "services/widgets/events_widget_sync_service.h"
#include "utils/day_watcher.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QStyleHints>
#include <QTest>
#include <QUuid>
#include <algorithm>
#include <sys/stat.h>

#ifndef QUILLORA_WALK_SCREEN_DIR
// Used when the build names no folder; being relative, it lies under the directory the test runs
// in.
#define QUILLORA_WALK_SCREEN_DIR "walk-screens"
#endif

namespace quillora::test {

using namespace quillora::platform;

// Starts at a fixed moment and runs on in real time, so timers, ids and ordering behave as on a
// device while every date a walk sees is known in advance.
class WalkClock final : public Clock {
public:
    explicit WalkClock(QDateTime start) : m_start(std::move(start)) { m_running.start(); }
    // With a start at 08:00:00, two real seconds and advance(60000) the clock reads 08:01:02. The
    // elapsed timer does the counting, so the walk's time does not depend on the system's date.
    QDateTime now() const override { return m_start.addMSecs(m_running.elapsed() + m_offsetMs); }
    void advance(qint64 ms) { m_offsetMs += ms; }

private:
    QDateTime m_start;
    QElapsedTimer m_running;
    qint64 m_offsetMs = 0;
};

// A missing window counts as settled, with no time spent. The budget is counted on ProgressClock,
// so time the thread spent waiting for a core does not use it up.
bool settleWindow(QQuickWindow *window, int budgetMs, const std::function<bool(QQuickItem *)> &shown, QStringList *stillBusy,
    qint64 *spentMs)
{
    // Set first, so that the early return below also leaves a defined value.
    if (spentMs)
        *spentMs = 0;
    if (!window)
        return true;
    UiSettle settle(window);
    if (shown)
        settle.setShownCheck(shown);
    const ProgressClock clock;
    const bool settled = settle.waitUntilSettled([&clock, budgetMs] { return clock.elapsedMs() >= budgetMs; }, stillBusy);
    if (spentMs)
        *spentMs = clock.elapsedMs();
    return settled;
}

namespace {

const QString kRelayKey = QStringLiteral("walk-relay-key");

// Every item of the window, the overlay's popups among them, depth first in declaration order.
void collectItems(QQuickItem *item, QList<QQuickItem *> &out)
{
    out << item;
    for (QQuickItem *child : item->childItems())
        collectItems(child, out);
}

QList<QQuickItem *> allItems(QQuickWindow *window)
{
    QList<QQuickItem *> out;
    if (window)
        collectItems(window->contentItem(), out);
    return out;
}

// Whether the item belongs to the toast layer, a popup stacked above the sheets and dialogs.
bool inToastLayer(const QQuickItem *item)
{
    for (const QObject *o = item; o;) {
        if (o->objectName() == QLatin1String("toastLayer"))
            return true;
        // Up the visual parents; from a popup's item to its popup, whose objectName it is.
        const auto *i = qobject_cast<const QQuickItem *>(o);
        // A popup's item has the overlay as its visual parent, so climbing by parentItem() alone
        // would pass by the popup object that carries the name.
        o = i && i->parentItem() && !i->inherits("QQuickPopupItem") ? i->parentItem() : o->parent();
    }
    return false;
}

QQuickItem *overlayOf(QQuickWindow *window)
{
    if (!window)
        return nullptr;
    for (QQuickItem *child : window->contentItem()->childItems()) {
        if (child->inherits("QQuickOverlay"))
            return child;
    }
    return nullptr;
}

// Children in the order they are drawn: by z, then by declaration.
QList<QQuickItem *> paintOrder(QQuickItem *parent)
{
    QList<QQuickItem *> children = parent->childItems();
    // The sort must be stable: items with equal z keep their declaration order. With z values 0,
    // 1, 0 the order becomes first, third, second.
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    return children;
}

qreal effectiveOpacity(QQuickItem *item)
{
    qreal opacity = 1;
    // Opacity multiplies down the tree: an item at 0.5 inside a parent at 0.5 is drawn at 0.25,
    // and one fully transparent ancestor hides everything below it.
    for (QQuickItem *i = item; i; i = i->parentItem())
        opacity *= i->opacity();
    return opacity;
}

// The part of the item that is inside the window and every clipping ancestor, in window
// coordinates.
QRectF shownRect(QQuickItem *item, QQuickWindow *window)
{
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    rect = rect.intersected(QRectF(QPointF(0, 0), QSizeF(window->size())));
    // Begins at the parent, because an item's own clip cuts its children and not itself. The
    // rectangle only shrinks on the way up and ends empty when the item is scrolled out of view.
    for (QQuickItem *i = item->parentItem(); i; i = i->parentItem()) {
        if (i->clip())
            rect = rect.intersected(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
    }
    return rect;
}

// The overlay child (a popup or a scrim) that holds the item, or null for the window's pages.
QQuickItem *overlayLayerOf(QQuickItem *item, QQuickItem *overlay)
{
    // Climbs until the next step would be the overlay itself; an item of the pages runs out of
    // parents first. Without an overlay the loop ends at once.
    for (QQuickItem *i = item; i && overlay; i = i->parentItem()) {
        if (i->parentItem() == overlay)
            return i;
    }
    return nullptr;
}

QString itemText(QQuickItem *item)
{
    // An item without a "text" property answers an empty text, so the searches can ask every item.
    const QVariant text = item->property("text");
    return text.isValid() ? text.toString() : QString();
}

bool isTextItem(QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextEdit") || item->inherits("QQuickTextInput");
}

} // namespace

WalkApp::WalkApp()
    : WalkApp(Options{})
{
}

WalkApp::WalkApp(Options options)
    : m_options(std::move(options))
{
    QmlProblemLog::install();
    // The log is shared by the whole process, so what an earlier walk left is dropped before this
    // app starts.
    QmlProblemLog::problems().clear();
    m_root = std::make_unique<QTemporaryDir>();
    m_dataDir = QDir(m_root->path()).filePath(QStringLiteral("device-1"));
    m_cloudDir = m_options.cloudDir.isEmpty() ? QDir(m_root->path()).filePath(QStringLiteral("cloud")) : m_options.cloudDir;
    QDir().mkpath(m_dataDir);
    QDir().mkpath(m_cloudDir);
    // Connected before the first start, so that toasts shown while starting are noted too. The
    // lambda holds `this`, which is why the destructor has to disconnect it.
    m_toastConnection = QObject::connect(ToastHost::instance(), &ToastHost::shown,
        [this](int, const QString &, const QString &message, int, const QColor &) { m_toasts << message; });
    startApp();
}

WalkApp::~WalkApp()
{
    if (QTest::currentTestFailed()) {
        // The name is made of the program's file name and the test function: "build/tst_home" in
        // testOpen gives "tst_home-testOpen".
        const QString name = QString::fromLatin1(QTest::currentAppName()).section(QLatin1Char('/'), -1) + QLatin1Char('-')
            + QString::fromLatin1(QTest::currentTestFunction());
        // Must come before stopApp(), which takes the window away.
        const QString file = screenshot(name);
        if (!file.isEmpty())
            qWarning().noquote() << "walk: the window at the failure is in" << file;
    }
    stopApp();
    QObject::disconnect(m_toastConnection);
}

void WalkApp::startApp()
{
    // Counts every start of this object, restarts and further devices included. The first one is
    // special below, and startSecondDevice() names its folder by the count.
    ++m_starts;
    // A start stands for a new process, so the process-wide flags go back to false whatever the
    // last run set.
    AppFlags::restrictedMode = false;
    AppFlags::startedOffline = false;
    Paths::setDataDir(m_dataDir);
    // Looked at before the preferences are installed and written. Only a folder without this file
    // is given the settings below; a restart keeps what the app itself has stored.
    const bool firstStartOfFolder = !QFile::exists(QDir(m_dataDir).filePath(QStringLiteral("preferences.json")));
    Preferences::setInstance(std::make_unique<FilePreferences>(QDir(m_dataDir).filePath(QStringLiteral("preferences.json"))));
    if (firstStartOfFolder) {
        Preferences::instance().setString(Cloud::folderPreferenceKey, m_cloudDir);
        if (m_options.onboarded) {
            // A returning student: past the onboarding, and already asked about notifications
            // and about the home-screen widget (the home page asks each once, from its second start).
            Preferences::instance().setBool(OnboardingService::kOnboardingCompletedKey, true);
            Preferences::instance().setBool(NotificationPermissionPromptService::kPromptedKey, true);
            Preferences::instance().setBool(HomePageState::kWidgetPromptShownKey, true);
            // The language this student chose on the device (the account's stored language does
            // not replace it).
            if (!m_options.language.isEmpty())
                AppLanguageService().setSavedLanguageCode(m_options.language);
        }
    }
    DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(m_options.deviceLocale, m_options.timeZone));
    // Made once, so time runs on across restarts and earlier advances stay in force. The Clock
    // service owns the object; m_clock only points at it.
    if (!m_clock) {
        auto clock = std::make_unique<WalkClock>(m_options.now);
        m_clock = clock.get();
        Clock::setInstance(std::move(clock));
    }
    LocalDatabaseService::instance().close();
    LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);

    // The cloud this device talks to, opened as the app opens it, so the relay stand-in can serve it.
    LocalCloudOptions cloudOptions;
    cloudOptions.folder = m_cloudDir;
    cloudOptions.clientStateFile = QDir(m_dataDir).filePath(QStringLiteral("local_cloud_client.json"));
    cloudOptions.passwordHashRounds = 1000;
    cloudOptions.pollInterval = std::chrono::milliseconds(100);
    m_cloud = LocalCloud::open(cloudOptions);
    Cloud::setBackend(m_cloud);
    if (m_options.relay) {
        m_relay = std::make_unique<RelayServer>(m_cloud, kRelayKey);
        const quint16 port = m_relay->listenOnLoopback();
        QFile file(QDir(m_dataDir).filePath(AiRelaySettings::kSettingsFile));
        // Port 0 means that the relay is not listening; no settings file is written then.
        if (port != 0 && file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("url"), QStringLiteral("http://127.0.0.1:%1").arg(port)},
                {QStringLiteral("apiKey"), kRelayKey}}).toJson());
            // This file is written by the walk rather than by the app, so its rights are narrowed
            // here to match what entriesNotOwnerOnly() expects of the folder.
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // A start is a new process: the system's widget bridge knows only this start's link, and the
    // analytics sink writes into this data folder. The widget's rebuilding thread may still be
    // writing a payload of the writes made while the app was away; it ends before the bridge goes.
    EventsWidgetSyncService::instance().flush();
    HomeWidget::setInstance(nullptr);
    AnalyticsService::instance().setClient(nullptr);
    wireServices();
    AppSession::Options sessionOptions;
    // Language and link belong to the very first start. Later ones, a second device's included,
    // pass neither and go by what is stored.
    sessionOptions.language = m_starts == 1 ? m_options.language : QString();
    sessionOptions.link = m_starts == 1 ? m_options.link : std::nullopt;
    m_session = std::make_unique<AppSession>(sessionOptions);
    const auto result = m_session->start();
    // Without a window nothing below can run, so the failure is recorded and the start is given
    // up.
    if (result != AppSession::StartResult::Started || !window()) {
        QTest::qFail("the app did not start", __FILE__, __LINE__);
        return;
    }
    window()->resize(m_options.windowSize);
    // Called when the window has its size but has not been shown yet, the last chance to prepare
    // it before the first frame.
    if (m_options.beforeShow)
        m_options.beforeShow(window());
    window()->show();
    // On failure the macro returns from this function, so settle() is not reached with a window
    // that was never exposed.
    QVERIFY2(waitFor([this] { return window() && window()->isExposed(); }), "the window was never shown");
    settle();
}

void WalkApp::stopApp()
{
    // Nothing is running after an earlier stop, so a second call returns here.
    if (!m_session)
        return;
    // As at a quit: the window and every page go, then sync and the database stop.
    m_session.reset();
    // Objects passed to deleteLater() are not deleted by processEvents() here, so their deletion
    // is sent by hand. It has to happen while the database and the cloud are still there, in case
    // a destructor uses them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    uninstallSyncEngine();
    QTest::qWait(50);
    LocalDatabaseService::instance().close();
    ProfileRegistryService::instance().close();
    m_relay.reset();
    Cloud::setBackend(nullptr);
    m_cloud.reset();
    // The widget's rebuild of the last writes ends before the data folder or the bridge changes.
    EventsWidgetSyncService::instance().flush();
}

void WalkApp::restart()
{
    restart({});
}

void WalkApp::restart(const std::function<void()> &whileAway)
{
    stopApp();
    // Runs while the session, the relay and the cloud backend are gone and the database is closed,
    // so a test can change the files as they would change while the app is not running.
    if (whileAway)
        whileAway();
    startApp();
}

void WalkApp::startSecondDevice(bool onboarded)
{
    stopApp();
    // Numbered by starts rather than by devices: after one start the folder is "device-2", after a
    // restart in between it is "device-3". The cloud folder stays the same, so both devices meet
    // in one cloud.
    m_dataDir = QDir(m_root->path()).filePath(QStringLiteral("device-%1").arg(m_starts + 1));
    QDir().mkpath(m_dataDir);
    const bool wasOnboarded = m_options.onboarded;
    // startApp() reads the option when it prepares a fresh folder, so it is swapped for this start
    // only and then put back.
    m_options.onboarded = onboarded;
    startApp();
    m_options.onboarded = wasOnboarded;
}

void WalkApp::startOnFolder(const QString &dataDir)
{
    stopApp();
    // A folder that already holds preferences.json is started as it stands; any other is prepared
    // like a new device's.
    m_dataDir = dataDir;
    QDir().mkpath(m_dataDir);
    startApp();
}

QQuickWindow *WalkApp::window() const
{
    return m_session ? m_session->window() : nullptr;
}

QStringList WalkApp::entriesNotOwnerOnly() const
{
    QStringList found;
    const auto check = [&found](const QString &path) {
        struct stat info {};
        // lstat() looks at a link itself instead of its target, and links are left out. An entry
        // that vanished between the listing and this look is left out as well.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode))
            return;
        // Keeps the permission bits together with setuid, setgid and sticky, so one of those also
        // makes an entry count as different. A file readable by everyone is listed as "path 0644".
        const mode_t mode = info.st_mode & 07777;
        if (mode != (S_ISDIR(info.st_mode) ? 0700 : 0600))
            found << QStringLiteral("%1 %2").arg(path).arg(mode, 4, 8, QLatin1Char('0'));
    };
    for (const QString &root : {m_dataDir, m_cloudDir}) {
        // The iterator lists only what lies below the folder, so the folder itself is checked
        // separately.
        check(root);
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            check(it.next());
    }
    return found;
}

QString WalkApp::dataDir() const
{
    return m_dataDir;
}

QString WalkApp::cloudDir() const
{
    return m_cloudDir;
}

QSqlDatabase WalkApp::db() const
{
    return LocalDatabaseService::instance().database();
}

void WalkApp::setCloudFaults(const CloudFaults &faults)
{
    if (LocalCloudApp *app = LocalCloudApp::from(Cloud::app()))
        app->setFaults(faults);
}

void WalkApp::advanceClock(qint64 ms)
{
    m_clock->advance(ms);
    // Moving the clock fires no timer, so the day watcher is told to look at the date again at
    // once.
    DayWatcher::instance().recheck();
}

void WalkApp::setOffline(bool offline)
{
    if (LocalCloudApp *device = LocalCloudApp::from(Cloud::app())) {
        // A fresh set of faults with just this one chosen; faults given earlier through
        // setCloudFaults() are not carried over, in either direction.
        CloudFaults faults;
        faults.offline = offline;
        device->setFaults(faults);
    }
}

QDateTime WalkApp::now() const
{
    return Clock::instance().now();
}

QList<QQuickItem *> WalkApp::openPopups() const
{
    QList<QQuickItem *> popups;
    if (QQuickItem *overlay = overlayOf(window())) {
        // Taken in drawing order, so the last popup of the answer is the topmost.
        for (QQuickItem *child : paintOrder(overlay)) {
            // The toast layer is a popup too (stacked above the others), but no sheet or dialog.
            if (child->isVisible() && child->inherits("QQuickPopupItem") && !inToastLayer(child))
                popups << child;
        }
    }
    return popups;
}

// Decides in three steps: the item's own state, the part that clipping leaves of it, and what the
// overlay draws above it. Covering is judged at one point, the centre of the shown part, so a
// popup over a mere corner still leaves the item visible.
bool WalkApp::isVisible(QQuickItem *item) const
{
    QQuickWindow *w = window();
    if (!item || !w || item->window() != w || !item->isVisible())
        return false;
    if (item->width() <= 0 || item->height() <= 0 || effectiveOpacity(item) <= 0.01)
        return false;
    const QRectF rect = shownRect(item, w);
    if (rect.width() < 1 || rect.height() < 1)
        return false;
    // Covered: a scrim (which dims the whole window) or a popup drawn above the item's own layer
    // over its centre.
    QQuickItem *overlay = overlayOf(w);
    if (!overlay || !overlay->isVisible())
        return true;
    const QList<QQuickItem *> layers = paintOrder(overlay);
    QQuickItem *own = overlayLayerOf(item, overlay);
    // Only layers drawn above the item's own can cover it. An item in layer 1 of three is checked
    // against layer 2 alone; a page item has rank -1 and is checked against all of them.
    const qsizetype ownRank = own ? layers.indexOf(own) : -1;
    // The same point that centreOf() gives to the gestures. Of a row 100 high whose lower 60 are
    // cut off, it lies 20 below the top.
    const QPointF centre = rect.center();
    for (qsizetype i = ownRank + 1; i < layers.size(); ++i) {
        QQuickItem *layer = layers[i];
        // A layer that draws nothing, such as a popup that is closed or fully faded out, covers
        // nothing.
        if (!layer->isVisible() || layer->opacity() <= 0.01 || layer->width() <= 0 || layer->height() <= 0)
            continue;
        if (!layer->inherits("QQuickPopupItem"))
            return false; // a modal scrim
        if (layer->mapRectToScene(QRectF(0, 0, layer->width(), layer->height())).contains(centre))
            return false;
    }
    return true;
}

bool WalkApp::isWhollyVisible(QQuickItem *item) const
{
    if (!isVisible(item))
        return false;
    const QRectF whole = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF shown = shownRect(item, window());
    // Half a pixel is allowed for, so that fractional positions do not count as being cut off.
    return shown.width() >= whole.width() - 0.5 && shown.height() >= whole.height() - 0.5;
}

QList<QQuickItem *> WalkApp::allByName(const QString &objectName) const
{
    QList<QQuickItem *> found;
    for (QQuickItem *item : allItems(window())) {
        if (item->objectName() == objectName && isVisible(item))
            found << item;
    }
    return found;
}

QQuickItem *WalkApp::byName(const QString &objectName) const
{
    const auto found = allByName(objectName);
    // Among several of one name the last in declaration order is taken.
    return found.isEmpty() ? nullptr : found.constLast();
}

QQuickItem *WalkApp::byText(const QString &text) const
{
    // Parents come before their children in the list. A button "Save" is found before its label
    // "Save", which is then skipped as lying inside it, while a later "Save" elsewhere in the
    // window replaces the button.
    QQuickItem *best = nullptr;
    const QList<QQuickItem *> items = allItems(window());
    for (QQuickItem *item : items) {
        if (itemText(item) != text || !isVisible(item))
            continue;
        // The outermost item showing the text (a button rather than its label); among several,
        // the last one drawn (the top sheet's rather than the page's below it).
        if (best && (best->isAncestorOf(item)))
            continue;
        best = item;
    }
    return best;
}

QStringList WalkApp::visibleTexts() const
{
    QStringList texts;
    for (QQuickItem *item : allItems(window())) {
        // Only the items that draw text are asked, so a button's text is listed once, through its
        // label, and not a second time through the button.
        if (isTextItem(item) && isVisible(item)) {
            const QString text = itemText(item).trimmed();
            if (!text.isEmpty())
                texts << text;
        }
    }
    return texts;
}

bool WalkApp::showsTextContaining(const QString &part) const
{
    const QStringList texts = visibleTexts();
    return std::any_of(texts.begin(), texts.end(), [&](const QString &t) { return t.contains(part); });
}

QPointF WalkApp::centreOf(QQuickItem *item) const
{
    return shownRect(item, window()).center();
}

// Accepts a null item, which is reported as "none". It only records the failure; the caller must
// look at currentTestFailed() before it uses the item.
void WalkApp::requireVisible(QQuickItem *item, const char *what) const
{
    if (!isVisible(item)) {
        QTest::qFail(qPrintable(QStringLiteral("%1: the target is not visible to the student (%2)")
                                    .arg(QString::fromLatin1(what), item ? item->objectName() + QLatin1Char(' ') + itemText(item) : QStringLiteral("none"))),
            __FILE__, __LINE__);
    }
}

// The item must exist at the call but may be deleted during the wait, which the answer false
// reports. An item that never stops moving gives true with the test marked as failed, so callers
// have to check both.
bool WalkApp::waitUntilAtRest(QQuickItem *item)
{
    const QPointer<QQuickItem> target(item);
    // Where the item is drawn, as the student sees it, over the last looks.
    const auto pose = [&target] {
        const QRectF rect = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        return QStringLiteral("%1 %2 %3 %4 %5").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).arg(effectiveOpacity(target));
    };
    QString last = pose();
    int still = 0;
    const bool atRest = waitFor([&] {
        // Handles events meanwhile, so animations go on between two looks and the item may be
        // deleted here.
        QTest::qWait(16);
        if (!target)
            return true;
        const QString now = pose();
        // Two looks in a row equal to the one before are needed. The poses A, B, B, B end the wait
        // at the last B; a single equal pair could be a mere pause between two frames.
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 2;
    });
    if (!target)
        return false;
    if (!atRest)
        QTest::qFail(qPrintable(QStringLiteral("tap: the target never stood still (%1)").arg(target->objectName())), __FILE__, __LINE__);
    return true;
}

void WalkApp::tap(QQuickItem *item)
{
    requireVisible(item, "tap");
    if (QTest::currentTestFailed())
        return;
    if (!waitUntilAtRest(item)) {
        QTest::qFail("tap: the target went away before the finger reached it", __FILE__, __LINE__);
        return;
    }
    if (QTest::currentTestFailed())
        return;
    // Checked again, because a popup may have opened over the item or a list may have scrolled it
    // away during the wait.
    requireVisible(item, "tap");
    if (QTest::currentTestFailed())
        return;
    tapAt(centreOf(item));
}

void WalkApp::tap(const QString &textOrName)
{
    const auto find = [&] {
        // A shown text wins over an object name when both would match.
        QQuickItem *item = byText(textOrName);
        return item ? item : byName(textOrName);
    };
    QQuickItem *item = find();
    // A list that reloads builds its rows anew: the finger goes to the row that shows it now.
    for (int attempt = 0; attempt < 20 && item && !waitUntilAtRest(item); ++attempt)
        item = find();
    if (QTest::currentTestFailed())
        return;
    if (!item) {
        QTest::qFail(qPrintable(QStringLiteral("tap: nothing on screen shows or is named \"%1\"; on screen: %2")
                                    .arg(textOrName, visibleTexts().join(QStringLiteral(" | ")))),
            __FILE__, __LINE__);
        return;
    }
    requireVisible(item, "tap");
    if (QTest::currentTestFailed())
        return;
    tapAt(centreOf(item));
}

void WalkApp::closeToasts()
{
    // Each round closes at most one toast. A toast may also leave by itself while it is waited
    // for, so every round searches anew, and the count ends the loop if they keep coming.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const QPointer<QQuickItem> close = byName(QStringLiteral("closeToast"));
        if (!close)
            return;
        if (!waitUntilAtRest(close) || !close || !isVisible(close))
            continue;
        if (QTest::currentTestFailed())
            return;
        tapAt(centreOf(close));
    }
    QTest::qFail(qPrintable(QStringLiteral("closeToasts: the toasts never went; on screen: %1")
                                .arg(visibleTexts().join(QStringLiteral(" | ")))),
        __FILE__, __LINE__);
}

void WalkApp::tapAt(QPointF point)
{
    const QPoint p = point.toPoint();
    // QTest stamps events with a clock of its own that only its delays move: two taps on one
    // spot would land inside the double-click interval and reach the app as a double click.
    // A tap is a fresh press, as a student's taps seconds apart are.
    const int gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, p, gap);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, p, 60);
    settle();
}

// Returns right after the release without settling, so that a test can look at what shows while
// the app is still working. The press comes without the double-click gap that tapAt() leaves.
void WalkApp::tapWithoutWaiting(QQuickItem *item)
{
    requireVisible(item, "tap");
    if (QTest::currentTestFailed())
        return;
    if (!waitUntilAtRest(item))
        QTest::qFail("the target went away before the finger reached it", __FILE__, __LINE__);
    if (QTest::currentTestFailed())
        return;
    const QPoint p = centreOf(item).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, p, 60);
}

void WalkApp::longPress(QQuickItem *item)
{
    requireVisible(item, "long press");
    if (QTest::currentTestFailed())
        return;
    if (!waitUntilAtRest(item))
        QTest::qFail("the target went away before the finger reached it", __FILE__, __LINE__);
    if (QTest::currentTestFailed())
        return;
    const QPoint p = centreOf(item).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, p);
    // Held past the press-and-hold time, with the app's events handled all the while.
    pause(900);
    // Here the 900 ms were spent in pause() on the app's own time, so the release needs no delay
    // of its own.
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, p);
    settle();
}

void WalkApp::drag(QPointF from, QPointF to, int ms)
{
    // About one move per 16 ms, but at least four, so that a short drag still arrives as a
    // movement. For 120 ms that makes 7 moves of 17 ms, for 20 ms 4 moves of 5 ms.
    const int steps = std::max(4, ms / 16);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    for (int i = 1; i <= steps; ++i) {
        // Computed from the start each time, so rounding does not add up and the last move lands
        // exactly on the end point.
        const QPointF p = from + (to - from) * (qreal(i) / steps);
        QTest::mouseMove(window(), p.toPoint(), std::max(1, ms / steps));
    }
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, to.toPoint(), 1);
    settle();
}

namespace {

// The phone's touch screen, one for the whole run (a device registers itself for good).
QPointingDevice *touchScreen()
{
    static QPointingDevice *const screen = QTest::createTouchDevice();
    return screen;
}

} // namespace

// Leaves the finger down and does not settle, so the test can act or look while it is held;
// fingerUp() must follow with the same kind of input.
void WalkApp::fingerDown(QPointF windowPoint, bool touch)
{
    if (touch) {
        // The event is sent when the temporary sequence ends with this statement. The release uses
        // the same point number 0, which ties it to this press.
        QTest::touchEvent(window(), touchScreen()).press(0, windowPoint.toPoint());
        return;
    }
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, windowPoint.toPoint(),
        QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
}

void WalkApp::fingerUp(QPointF windowPoint, bool touch)
{
    if (touch)
        QTest::touchEvent(window(), touchScreen()).release(0, windowPoint.toPoint());
    else
        QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, windowPoint.toPoint(), 60);
    settle();
}

void WalkApp::touchDrag(QPointF from, QPointF to, int ms)
{
    QPointingDevice *const screen = touchScreen();
    const int steps = std::max(4, ms / 16);
    QTest::touchEvent(window(), screen).press(0, from.toPoint());
    for (int i = 1; i <= steps; ++i) {
        // Touch events take no delay argument as mouse events do, so the time between moves is
        // really waited.
        QTest::qWait(std::max(1, ms / steps));
        QTest::touchEvent(window(), screen).move(0, (from + (to - from) * (qreal(i) / steps)).toPoint());
    }
    QTest::touchEvent(window(), screen).release(0, to.toPoint());
    settle();
}

void WalkApp::flick(QQuickItem *item, QPointF delta, int ms)
{
    requireVisible(item, "flick");
    if (QTest::currentTestFailed())
        return;
    const QPointF from = centreOf(item);
    drag(from, from + delta, ms);
}

void WalkApp::pinch(QQuickItem *item, qreal factor, int ms)
{
    requireVisible(item, "pinch");
    if (QTest::currentTestFailed())
        return;
    QPointingDevice *const screen = touchScreen();
    const QPointF centre = centreOf(item);
    // The fingers start 40 pixels left and right of the centre. A factor of 2 takes them to 80 on
    // each side, a factor of 0.5 to 20.
    const QPointF start(40, 0);
    const QPointF end = start * factor;
    const int steps = std::max(4, ms / 16);
    QTest::touchEvent(window(), screen).press(0, (centre - start).toPoint()).press(1, (centre + start).toPoint());
    for (int i = 1; i <= steps; ++i) {
        const QPointF offset = start + (end - start) * (qreal(i) / steps);
        QTest::qWait(std::max(1, ms / steps));
        // Both points move within one event, so the app does not see one finger move ahead of the
        // other.
        QTest::touchEvent(window(), screen).move(0, (centre - offset).toPoint()).move(1, (centre + offset).toPoint());
    }
    QTest::touchEvent(window(), screen).release(0, (centre - end).toPoint()).release(1, (centre + end).toPoint());
    settle();
}

void WalkApp::swipeLeft(QQuickItem *item)
{
    // Six tenths of the window's width: in a window 400 wide the finger goes 240 pixels to the
    // left.
    flick(item, QPointF(-window()->width() * 0.6, 0), 120);
}

void WalkApp::swipeRight(QQuickItem *item)
{
    flick(item, QPointF(window()->width() * 0.6, 0), 120);
}

void WalkApp::wheel(QQuickItem *item, int angleDeltaY)
{
    requireVisible(item, "wheel");
    if (QTest::currentTestFailed())
        return;
    const QPointF p = centreOf(item);
    // The pixel distance stays empty, so the app goes by the angle alone. One notch of a common
    // mouse wheel is 120, and a positive value turns it away from the user.
    QWheelEvent event(p, window()->mapToGlobal(p), QPoint(), QPoint(0, angleDeltaY), Qt::NoButton, Qt::NoModifier,
        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &event);
    settle();
}

void WalkApp::typeInto(QQuickItem *field, const QString &text)
{
    tap(field);
    // Keys typed after a tap that did not land would go to whatever holds the focus.
    if (QTest::currentTestFailed())
        return;
    type(text);
}

void WalkApp::type(const QString &text)
{
    // One key press and release per character, carrying the character as the event's text (what a
    // field inserts), as a keyboard sends it.
    for (const QChar c : text) {
        // Qt's key codes for letters and digits equal the ASCII codes of the upper-case
        // characters, so "a" becomes Key_A. Any other character, such as "è", gets no known key
        // but still arrives as the event's text.
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
            : c == QLatin1Char(' ')                                    ? Qt::Key_Space
                                                                       : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, window(), key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, window(), key, QString(c), Qt::NoModifier);
    }
    settle();
}

void WalkApp::back()
{
    QTest::keyClick(window(), Qt::Key_Escape);
    settle();
}

void WalkApp::resizeWindow(QSize size)
{
    window()->resize(size);
    // The content follows the window only once the resize has been handled, so its size is what is
    // waited for.
    QVERIFY2(waitFor([&] { return window()->contentItem()->size() == QSizeF(size); }),
        qPrintable(QStringLiteral("the window did not take the size %1x%2").arg(size.width()).arg(size.height())));
    settle();
}

void WalkApp::openLink(const QUrl &link)
{
    HomeWidget::instance().reportWidgetClick(link);
    settle();
}

void WalkApp::openReviewPage(const QString &name)
{
    const std::optional<QUrl> page = PageRegistry::find(name);
    // Returns from the function when the name is unknown, so the value is there when it is read
    // below.
    QVERIFY2(page, qPrintable(QStringLiteral("no review page named ") + name));
    const QUrl url = *page;
    const QVariantMap properties;
    const SheetOptions options = SheetOptions::fullScreenPage();
    // Held in a variable until the page has settled, not dropped at once; its result is not read.
    auto opening = SheetHost::instance()->open(url, properties, options);
    settle();
}

QStringList WalkApp::loggedEvents() const
{
    // The desktop analytics sink writes one JSON object per line.
    QStringList names;
    QFile file(QDir(m_dataDir).filePath(QStringLiteral("analytics/events.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return names;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        // Other kinds of line are passed over, and so is one that does not parse, since it yields
        // an empty object. Without the file the answer is an empty list.
        if (line.value(QStringLiteral("type")).toString() == QLatin1String("event"))
            names << line.value(QStringLiteral("name")).toString();
    }
    return names;
}

void WalkApp::settle(int budgetMs)
{
    if (!window())
        return;
    QStringList busy;
    // A spinner behind a dialog waits for the student's answer: only what the student sees counts.
    const auto shown = [this](QQuickItem *item) { return isVisible(item); };
    QElapsedTimer wall;
    wall.start();
    // The budget is the app's own time, while the message also gives the wall clock; a large gap
    // between them points to a crowded machine rather than to a slow screen.
    if (!settleWindow(window(), budgetMs, shown, &busy)) {
        QTest::qFail(qPrintable(QStringLiteral("the screen did not settle in %1 ms of the app's time (%2 ms on the wall clock): %3")
                                    .arg(budgetMs).arg(wall.elapsed()).arg(busy.join(QStringLiteral(", ")))),
            __FILE__, __LINE__);
    }
}

bool WalkApp::declineReviewQuestionIfAsked()
{
    const QString question = QStringLiteral("Do you like Quillora?");
    const auto asked = [&] { return showsText(question); };
    // The question may open only after another popup has closed, so this waits until it is there
    // or no popup is left. Either way the answer is read below, after settling.
    waitFor([&] { return asked() || openPopups().isEmpty(); });
    settle();
    if (!asked())
        return false;
    tap(QStringLiteral("Not really"));
    // The thanks opens as the question closes (unless the screen that asked has gone meanwhile).
    waitFor([&] { return showsText(QStringLiteral("Close")) || openPopups().isEmpty(); });
    settle();
    // Looked for once more, because the wait above also ends when no popup is open.
    if (showsText(QStringLiteral("Close")))
        tap(QStringLiteral("Close"));
    return true;
}

bool WalkApp::waitFor(const std::function<bool()> &condition, int budgetMs)
{
    // The condition is looked at before the time, so even a budget of 0 gives it one look.
    const ProgressClock clock;
    for (;;) {
        if (condition())
            return true;
        if (clock.elapsedMs() >= budgetMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Deletions put off with deleteLater() would not happen under processEvents() here, and a
        // condition waiting for an item to go would not be met.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Gives up the core for a moment, so that the app's other threads can get on with their
        // work.
        QTest::qSleep(5);
    }
}

void WalkApp::pause(int ms)
{
    // The condition never holds, so the whole time passes on ProgressClock while events are
    // handled.
    waitFor([] { return false; }, ms);
}

QQuickItem *WalkApp::waitForText(const QString &text, int budgetMs)
{
    QQuickItem *found = nullptr;
    const bool shown = waitFor([&] { return (found = byText(text)) != nullptr; }, budgetMs);
    Q_UNUSED(shown)
    if (found)
        settle();
    // Searched again, since settling may have replaced the item with a new one. The answer is null
    // if the text has gone by then.
    return found ? byText(text) : nullptr;
}

QQuickItem *WalkApp::waitForName(const QString &objectName, int budgetMs)
{
    QQuickItem *found = nullptr;
    const bool shown = waitFor([&] { return (found = byName(objectName)) != nullptr; }, budgetMs);
    Q_UNUSED(shown)
    if (found)
        settle();
    // As in waitForText(), the item found before settling is not handed out, because it may no
    // longer exist.
    return found ? byName(objectName) : nullptr;
}

QString WalkApp::screenshot(const QString &name) const
{
    if (!window())
        return QString();
    const QString dir = QStringLiteral(QUILLORA_WALK_SCREEN_DIR);
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(name + QStringLiteral(".png"));
    const QImage image = window()->grabWindow();
    // An empty answer means that there was no window or the picture could not be written; the
    // destructor then prints no path.
    return image.save(file) ? file : QString();
}

QStringList WalkApp::qmlProblems() const
{
    return QmlProblemLog::problems();
}

namespace {

// Where a text item draws its text, in window coordinates.
QRectF paintedRect(QQuickItem *text)
{
    // The painted size is held to the item's own. In an item 100 wide, a text 60 wide starts at 0
    // when left-aligned, at 20 when centred and at 40 when right-aligned; a text 140 wide counts
    // as 100.
    const qreal width = std::min<qreal>(text->property("contentWidth").toReal(), text->width());
    const qreal height = std::min<qreal>(text->property("contentHeight").toReal(), text->height());
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    const qreal x = align & Qt::AlignRight ? text->width() - width : align & Qt::AlignHCenter ? (text->width() - width) / 2 : 0;
    return text->mapRectToScene(QRectF(x, 0, width, height));
}

} // namespace

// Unlike paintedRect(), this does not cut the text to its item, so a test can see letters that
// stick out. A centred text 140 wide in an item 100 wide starts at -20 and reaches 20 past either
// side.
QRectF drawnLetters(QQuickItem *text)
{
    const qreal width = text->property("contentWidth").toReal();
    const qreal height = text->property("contentHeight").toReal();
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    const qreal x = align == Qt::AlignRight ? text->width() - width : align == Qt::AlignHCenter ? (text->width() - width) / 2 : 0;
    return text->mapRectToScene(QRectF(x, 0, width, height));
}

QString overlappingTexts(const WalkApp &app, QQuickItem *root)
{
    QList<QQuickItem *> texts;
    // A std::function, because the lambda has to call itself by name. Hidden or blank texts are
    // left out, but their children are still searched.
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->inherits("QQuickText") && app.isVisible(item) && !item->property("text").toString().trimmed().isEmpty())
            texts << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(root);
    for (int i = 0; i < texts.size(); ++i) {
        // Starts after i, so each pair is compared once and no text with itself.
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRectF both = paintedRect(texts[i]).intersected(paintedRect(texts[j]));
            // Both directions must overlap by more than half a pixel, so texts that merely touch
            // do not count. The first such pair is answered as "one / other"; an empty answer
            // means that there is none.
            if (both.width() > 0.5 && both.height() > 0.5)
                return texts[i]->property("text").toString() + QStringLiteral(" / ") + texts[j]->property("text").toString();
        }
    }
    return {};
}

} // namespace quillora::test
