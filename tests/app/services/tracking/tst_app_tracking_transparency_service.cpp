/*
 * Checks that the tracking question is put once, after onboarding has marked it pending, and that
 * an earlier answer or a failing platform call ends quietly. Every test starts with new in-memory
 * preferences and a fake authorization that logs its calls. The service objects are short-lived,
 * so the pending and handled flags pass from one visit to the next through the preferences.
 */
#include "platform/prefs/preferences.h"
#include "platform/tracking/tracking_authorization.h"
#include "services/tracking/app_tracking_transparency_service.h"

#include <QCoro/QCoroTask>
#include <QTest>

using namespace quillora::platform;

class TestAppTrackingTransparencyService : public QObject {
    Q_OBJECT

    FakeTrackingAuthorization *m_tracking = nullptr;

    // The home page's order on its first frame.
    void homePageVisit()
    {
        const AppTrackingTransparencyService service;
        // The handled check comes first, so a handled question returns before the pending flag is
        // consumed.
        if (service.isRequestHandled() || !service.consumeRequestPending())
            return;
        QCoro::waitFor(service.requestIfNeeded());
        service.markRequestHandled();
    }

private slots:
    void init()
    {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto tracking = std::make_unique<FakeTrackingAuthorization>();
        // Keep the raw pointer before the move: TrackingAuthorization owns the fake from then on.
        m_tracking = tracking.get();
        TrackingAuthorization::setInstance(std::move(tracking));
    }

    void cleanup() { TrackingAuthorization::setInstance(nullptr); }

    void askedOnceAfterOnboarding()
    {
        homePageVisit(); // before onboarding: not pending
        QVERIFY(m_tracking->calls.isEmpty());

        AppTrackingTransparencyService().setRequestPending();
        homePageVisit();
        QCOMPARE(m_tracking->calls, QStringList({"status", "request"}));
        QCOMPARE(m_tracking->current, FakeTrackingAuthorization::Status::Denied);
        // Consuming cleared the pending flag; marking set the handled one.
        QVERIFY(!Preferences::instance().getBool(AppTrackingTransparencyService::kPendingKey));
        QVERIFY(Preferences::instance().getBool(AppTrackingTransparencyService::kHandledKey));

        // Pending again (a second onboarding) does not ask again once handled.
        AppTrackingTransparencyService().setRequestPending();
        homePageVisit();
        QCOMPARE(m_tracking->calls.size(), 2);
    }

    void anAnsweredQuestionIsNotAskedAgainAndErrorsAreSwallowed()
    {
        m_tracking->current = FakeTrackingAuthorization::Status::Authorized;
        QCoro::waitFor(AppTrackingTransparencyService().requestIfNeeded());
        QCOMPARE(m_tracking->calls, QStringList{"status"});

        m_tracking->fail = true;
        // There is nothing to compare: an exception leaving the task would be rethrown by waitFor
        // and fail the test.
        QCoro::waitFor(AppTrackingTransparencyService().requestIfNeeded());
    }
};

QTEST_GUILESS_MAIN(TestAppTrackingTransparencyService)
#include "tst_app_tracking_transparency_service.moc"
