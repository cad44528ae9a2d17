/*
 * Runs a two-page loop from one timer and one stored callback, so scheduling a step replaces the
 * one before it. The state only emits requests; the view carries them out and reports back through
 * demoFinished, pageShown and flipFinished, which move the sequence on. A second, independent
 * class turns the demo's linear progress into a step index and a single end signal.
 */
#include "components/onboarding/ai_chat_empty_carousel.h"

#include <QEasingCurve>
#include <QPointF>

#include <cmath>
#include <numbers>

AiChatEmptyCarouselState::AiChatEmptyCarouselState(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &quillora::platform::ClockTimer::timeout, this, [this] {
        // Emptied before the call, because the action may itself schedule the next step and fill
        // m_pending again.
        auto action = std::move(m_pending);
        m_pending = nullptr;
        if (action && m_active)
            action();
    });
}

void AiChatEmptyCarouselState::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Switching off drops the waiting step, and switching on schedules nothing; the loop resumes
    // with the next pageShown or demoFinished.
    if (!active)
        cancelPending();
    emit activeChanged();
}

void AiChatEmptyCarouselState::schedule(int ms, std::function<void()> action)
{
    m_pending = std::move(action);
    m_timer.start(ms);
}

void AiChatEmptyCarouselState::cancelPending()
{
    m_timer.stop();
    m_pending = nullptr;
    m_awaitingFlip = false;
}

void AiChatEmptyCarouselState::demoFinished()
{
    cancelPending();
    // If the view then reports page 1 through pageShown, the flashcard sequence starts over and
    // its pause counts from that report.
    schedule(kAfterDemoMs, [this] {
        emit animateToPage(1);
        startFlashcardSequence();
    });
}

void AiChatEmptyCarouselState::startFlashcardSequence()
{
    cancelPending();
    emit resetCard();
    schedule(kBeforeFlipMs, [this] {
        m_awaitingFlip = true;
        emit flipTo(1, true);
    });
}

void AiChatEmptyCarouselState::flipFinished()
{
    // A flip caused by a tap does not set m_awaitingFlip, so its end does not send the carousel
    // back.
    if (!m_awaitingFlip || !m_active)
        return;
    m_awaitingFlip = false;
    schedule(kAfterFlipMs, [this] { emit animateToPage(0); });
}

void AiChatEmptyCarouselState::restartDemo()
{
    ++m_demoRun;
    emit demoRunChanged();
}

void AiChatEmptyCarouselState::pageShown(int page)
{
    if (page != m_currentPage) {
        m_currentPage = page;
        emit currentPageChanged();
    }
    if (!m_active)
        return;
    if (page == 0) {
        restartDemo();
        cancelPending();
        emit resetCard();
    } else {
        startFlashcardSequence();
    }
}

void AiChatEmptyCarouselState::cardTapped(qreal flipValue, bool flipRunning)
{
    if (flipRunning)
        return;
    emit flipTo(flipValue >= 0.5 ? 0 : 1, false);
}

qreal AiChatEmptyCarouselState::flipAngle(qreal value)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.645, 0.045), QPointF(0.355, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(std::clamp(value, 0.0, 1.0)) * std::numbers::pi;
}

// ---------------------------------------------------------------------------------------------

void AiDemoAnimationState::setProgress(qreal progress)
{
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    emit progressChanged();
    // Progress 0.5 gives floor(1.5) = 1; progress 1 gives 3, which the clamp brings back to the
    // last step, 2.
    const int step = std::clamp(int(std::floor(progress * 3)), 0, 2);
    if (step != m_step) {
        m_step = step;
        emit stepChanged();
    }
}

void AiDemoAnimationState::complete()
{
    if (m_completed)
        return;
    m_completed = true;
    emit finished();
}
