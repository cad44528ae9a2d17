/*
 * Plays the part of the view for the carousel's state: it reports pages shown, taps and finished
 * animations, and checks which page moves and flips the state asks for through signals. A full
 * round goes from demoFinished to a request for page 1, then a flip, then a request for page 0,
 * with a pause before each. A fake clock installed anew for every test ends those pauses. The demo
 * animation's progress steps and single completion signal are checked separately.
 */
#include "components/onboarding/ai_chat_empty_carousel.h"
#include "platform/clock/clock.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <numbers>

// The loop's pauses run on a clock the test moves, so each step comes when the test says.
class TestAiChatEmptyCarousel : public QObject {
    Q_OBJECT

    quillora::platform::FakeClock *m_clock = nullptr;

private slots:
    void init()
    {
        // The raw pointer is taken before the move, because ownership passes to Clock and the
        // tests still need it to advance time.
        auto clock = std::make_unique<quillora::platform::FakeClock>(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        m_clock = clock.get();
        quillora::platform::Clock::setInstance(std::move(clock));
    }

    void cleanup()
    {
        quillora::platform::Clock::setInstance(nullptr);
        m_clock = nullptr;
    }

    void swipingToTheCardStartsTheFlipAndBackCancelsIt()
    {
        AiChatEmptyCarouselState loop;
        QSignalSpy flips(&loop, &AiChatEmptyCarouselState::flipTo);
        QSignalSpy resets(&loop, &AiChatEmptyCarouselState::resetCard);
        loop.pageShown(1);
        QCOMPARE(loop.currentPage(), 1);
        QVERIFY(loop.timerPending());
        const int run = loop.demoRun();

        loop.pageShown(0);
        QCOMPARE(loop.currentPage(), 0);
        QVERIFY(!loop.timerPending());
        QCOMPARE(loop.demoRun(), run + 1);
        QVERIFY(resets.count() >= 2);
        // Goes 100 ms past the pause, so a flip timer that survived the swipe back would have
        // fired by now.
        m_clock->advanceMs(AiChatEmptyCarouselState::kBeforeFlipMs + 100);
        QCOMPARE(flips.count(), 0);
    }

    void fullLoop()
    {
        AiChatEmptyCarouselState loop;
        QSignalSpy pages(&loop, &AiChatEmptyCarouselState::animateToPage);
        QSignalSpy flips(&loop, &AiChatEmptyCarouselState::flipTo);
        loop.demoFinished();
        // Stopping one millisecond short and then adding the last one pins the exact length of the
        // pause; the two later pauses are checked the same way.
        m_clock->advanceMs(AiChatEmptyCarouselState::kAfterDemoMs - 1);
        QCOMPARE(pages.count(), 0);
        m_clock->advanceMs(1);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.at(0).at(0).toInt(), 1);
        loop.pageShown(1);
        m_clock->advanceMs(AiChatEmptyCarouselState::kBeforeFlipMs - 1);
        QCOMPARE(flips.count(), 0);
        m_clock->advanceMs(1);
        QCOMPARE(flips.count(), 1);
        QCOMPARE(flips.at(0).at(0).toReal(), 1.0);
        QVERIFY(flips.at(0).at(1).toBool());
        loop.flipFinished();
        m_clock->advanceMs(AiChatEmptyCarouselState::kAfterFlipMs - 1);
        QCOMPARE(pages.count(), 1);
        m_clock->advanceMs(1);
        QCOMPARE(pages.count(), 2);
        QCOMPARE(pages.at(1).at(0).toInt(), 0);

        // Hidden: a pending step never runs.
        loop.pageShown(1);
        loop.setActive(false);
        QVERIFY(!loop.timerPending());
    }

    void tapsOnTheCard()
    {
        AiChatEmptyCarouselState loop;
        QSignalSpy flips(&loop, &AiChatEmptyCarouselState::flipTo);
        // With the second argument true the tap is ignored. The next two taps ask for the opposite
        // side: 1.0 leads to 0.0, and 0.0 to 1.0.
        loop.cardTapped(0.3, true);
        QCOMPARE(flips.count(), 0);
        loop.cardTapped(1.0, false);
        loop.cardTapped(0.0, false);
        QCOMPARE(flips.count(), 2);
        QCOMPARE(flips.at(0).at(0).toReal(), 0.0);
        QCOMPARE(flips.at(1).at(0).toReal(), 1.0);

        QCOMPARE(AiChatEmptyCarouselState::flipAngle(0), 0.0);
        QCOMPARE(AiChatEmptyCarouselState::flipAngle(1), std::numbers::pi);
        // The ends are exact but the way between is not linear: at 0.2 the angle is still below
        // 0.2π, about 0.63.
        QVERIFY(AiChatEmptyCarouselState::flipAngle(0.2) < 0.2 * std::numbers::pi);
    }

    void demoStepsAndSingleCompletion()
    {
        AiDemoAnimationState demo;
        QSignalSpy finished(&demo, &AiDemoAnimationState::finished);
        // Steps change at thirds: 0.33 × 3 = 0.99 is still step 0, 0.34 × 3 = 1.02 is step 1, and
        // 1.0 stays at step 2 instead of opening a fourth.
        const QList<std::pair<qreal, int>> steps = {{0.0, 0}, {0.33, 0}, {0.34, 1}, {0.67, 2}, {1.0, 2}};
        for (const auto &[progress, step] : steps) {
            demo.setProgress(progress);
            QCOMPARE(demo.step(), step);
        }
        demo.complete();
        demo.complete();
        QCOMPARE(finished.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAiChatEmptyCarousel)
#include "tst_ai_chat_empty_carousel.moc"
