// A new student's whole first run through the real pages, tapped as a student would: the gate
// shows the wizard, the answers and the homework of the trial are stored, and the home page
// replaces the wizard. Each page is grabbed into the build folder for review.
#include "screen_fixture.h"
#include "cloud_await.h"
#include "l10n_qml.h"
#include "utils/theme/app_theme.h"
#include "redux/app_flags.h"
#include "pages/home_page/home_page_state.h"
#include "pages/onboarding/onboarding_flow_page.h"
#include "platform/clock/clock.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/local_database_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/sync/sync_service.h"
#include "test_support.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSqlQuery>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

// A single long test drives the window with find(), tap() and settle(), then checks the
// preferences and the database. Each step builds on the one before, so the setup is done once per
// class and the order of taps matters.
class TestOnboardingRun : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    std::shared_ptr<LocalCloud> m_cloud;
    // Declared before the window, so it is destroyed after it: objects made by a QML engine must
    // be gone before the engine is.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    int m_shot = 0;

    // The first visible item of that name in the visual tree (the pager's pages are not QObject
    // children of the window).
    static QQuickItem *findIn(QQuickItem *from, const QString &name)
    {
        // A hidden item ends the search for its whole subtree. An item of zero width is not
        // returned itself, but its children are still searched. The search is depth first, so the
        // first match in child order wins.
        if (!from->isVisible())
            return nullptr;
        if (from->objectName() == name && from->width() > 0)
            return from;
        for (QQuickItem *child : from->childItems()) {
            if (QQuickItem *hit = findIn(child, name))
                return hit;
        }
        return nullptr;
    }
    QQuickItem *find(const QString &name) const { return findIn(m_window->contentItem(), name); }

    // Null before the wizard exists and again once the home page has replaced it. It is looked up
    // on each call, so no pointer outlives the wizard.
    OnboardingFlowPageState *flow() const
    {
        const auto states = m_window->findChildren<OnboardingFlowPageState *>();
        return states.isEmpty() ? nullptr : states.first();
    }

    // Waits until the pager rests on the current page, then grabs the window.
    void settle(const QString &label)
    {
        QQuickItem *pager = find(QStringLiteral("onboardingPager"));
        QVERIFY(pager);
        // At rest means not moving and less than one pixel from the current page's offset. With a
        // pager 412 wide, index 2 has to stand at 824. The position check also covers the moment
        // before the slide has begun, when nothing moves yet.
        QTRY_VERIFY_WITH_TIMEOUT(!pager->property("moving").toBool()
                && qAbs(pager->property("contentX").toReal() - flow()->currentIndex() * pager->width()) < 1, 5000);
        QTest::qWait(500); // entrance animations
        const QString dir = QDir::current().filePath(QStringLiteral("screenshots/onboarding-run"));
        QDir().mkpath(dir);
        // The counter is raised before use and padded to two digits, so the files sort in the
        // order of the run, starting with 01-school-level.png.
        m_window->grabWindow().save(QStringLiteral("%1/%2-%3.png").arg(dir).arg(++m_shot, 2, 10, QLatin1Char('0')).arg(label));
    }

    void tap(const QString &name)
    {
        QQuickItem *item = nullptr;
        // A page may still be building its items, so the search is repeated for up to three
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT((item = find(name)) != nullptr, 3000);
        // The centre is converted from the item's own coordinates to those of the window. The
        // click then goes through normal delivery, so an item lying on top would receive it
        // instead.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

private slots:
    void initTestCase()
    {
        L10n::instance()->setLanguage("en");
        AppTheme::install();
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        ProfileRegistryService::instance().close();
        LocalDatabaseService::instance().close();
        LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        m_cloud = quillora::test::installLocalCloud();
        // Replaces the sync engine with a task that returns at once, so the run does not depend on
        // a real sync.
        SyncService::instance().setEngine({[]() -> QCoro::Task<void> { co_return; }, {}});
        // The run goes through the reviews page, which is left out of the offline list, so both
        // flags are set here instead of being taken as they are.
        AppFlags::restrictedMode = false;
        AppFlags::startedOffline = false;
    }

    void cleanupTestCase()
    {
        // The window goes first, then the engine, and only then the cloud and the databases that
        // the pages may still be using.
        m_window.reset();
        m_engine.reset();
        SyncService::instance().setEngine({});
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        ProfileRegistryService::instance().close();
        LocalDatabaseService::instance().close();
    }

    void newStudentReachesTheHomePage()
    {
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_engine.get());
        // The layers for sheets, dialogs and toasts sit beside the gate. The URL is not loaded; it
        // serves as the base address and as the name in error messages.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Quillora\n"
                          "ApplicationWindow { width: 412; height: 892; visible: true\n"
                          "  Item { anchors.fill: parent; HomePageWrapper { objectName: \"gate\"; anchors.fill: parent } }\n"
                          "  SheetLayer {}\n  DialogLayer {}\n  ToastLayer {} }",
                          QUrl(QStringLiteral("file:///onboarding_run.qml")));
        // The caller owns what create() returns. If creation fails the cast gives null, and the
        // next line prints the QML errors.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

        // flow() is tested first because it is null until the gate has created the wizard.
        QTRY_VERIFY_WITH_TIMEOUT(flow() && !flow()->loading(), 10000);
        settle("school-level");
        tap("level_middle");
        QTRY_COMPARE(flow()->schoolLevel(), QStringLiteral("middle"));
        tap("onboardingContinue");
        settle("statistics");
        tap("onboardingContinue");
        settle("subjects");
        // Nothing is tapped on this page: the level picked earlier has to be enough for a
        // preselection, without which Continue would stay disabled.
        QTRY_VERIFY(flow()->answers().hasSelectedSubjects()); // the usual subjects, preselected
        // Kept for the end, where the database must hold exactly this many subjects.
        const int chosen = int(flow()->answers().selectedSubjects.size());
        tap("onboardingContinue");
        settle("subject-stats");
        tap("onboardingContinue");
        settle("reviews");
        QCOMPARE(flow()->currentStepKey(), QStringLiteral("reviews"));
        tap("onboardingContinue");
        settle("goals");
        // Tapping a goal also turns the page, so no Continue follows; the picker does not show
        // that button.
        tap("goal_tasks");
        QTRY_COMPARE(flow()->currentStepKey(), QStringLiteral("feature_tasks"));
        settle("feature-tasks");
        tap("onboardingContinue");
        QTRY_COMPARE(flow()->currentStepKey(), QStringLiteral("trial_event"));
        settle("trial-event");
        QQuickItem *description = find("trialDescription");
        QVERIFY(description);
        // The text is set as a property instead of typed. The same string is looked for in the
        // diary table at the end.
        description->setProperty("text", QStringLiteral("Exercises p. 45"));
        tap("trialSave");
        QTRY_COMPARE(flow()->currentStepKey(), QStringLiteral("trial_completed"));
        settle("trial-completed");
        tap("outcomeContinue");
        QTRY_COMPARE(flow()->currentStepKey(), QStringLiteral("rate_app"));
        settle("rate-app");
        tap("rateLater");

        QObject *gate = m_window->findChild<QObject *>("gate");
        QVERIFY(gate);
        // The home page must appear and the wizard must be gone. These are two separate waits,
        // since both may exist for a moment during the switch.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->findChildren<HomePageState *>().isEmpty(), 10000);
        QTRY_VERIFY(m_window->findChildren<OnboardingFlowPageState *>().isEmpty());
        QTest::qWait(1500);
        m_window->grabWindow().save(QDir::current()
                                        .filePath(QStringLiteral("screenshots/onboarding-run/%1-home.png").arg(++m_shot, 2, 10, QLatin1Char('0'))));

        // What the run left behind.
        QVERIFY(Preferences::instance().getBool(OnboardingService::kOnboardingCompletedKey));
        QCOMPARE(Preferences::instance().getString(OnboardingService::kSchoolLevelKey), QStringLiteral("middle"));
        QCOMPARE(LocalDatabaseService::instance().getSubjects().size(), chosen);
        // Plain SQL on the open database checks what was really stored, without going through the
        // service's own reading code. Only the first diary row is looked at.
        QSqlQuery query(LocalDatabaseService::instance().database());
        QVERIFY(query.exec(QStringLiteral("SELECT notes, category FROM diary")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("Exercises p. 45"));
        QCOMPARE(query.value(1).toString(), QStringLiteral("homework"));
        QVERIFY(ProfileRegistryService::instance().getRootProfile());
    }
};

QTEST_MAIN(TestOnboardingRun)
#include "tst_onboarding_run.moc"
