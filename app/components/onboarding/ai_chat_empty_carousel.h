#pragma once

#include "platform/clock/clock_timer.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The self-running loop of the empty chat's carousel: the demo (page 0) runs to its end, the
// carousel slides to the flashcard (page 1), the card flips after a pause, and after another pause
// the carousel slides back and the demo starts again under a new run number. At most one timer of
// the sequence is pending (counted on the process clock); the user may swipe or tap at any time.
class AiChatEmptyCarouselState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentPage READ currentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int demoRun READ demoRun NOTIFY demoRunChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static constexpr int kAfterDemoMs = 150;
    static constexpr int kBeforeFlipMs = 1300;
    static constexpr int kAfterFlipMs = 1600;
    static constexpr int kPageSlideMs = 350;
    static constexpr int kFlipMs = 750;

    explicit AiChatEmptyCarouselState(QObject *parent = nullptr);

    int currentPage() const { return m_currentPage; }
    int demoRun() const { return m_demoRun; }
    bool active() const { return m_active; }
    void setActive(bool active);
    bool timerPending() const { return m_timer.isActive(); }

    // The demo's completion callback.
    Q_INVOKABLE void demoFinished();
    // The shown page changed (by the user or by the sequence).
    Q_INVOKABLE void pageShown(int page);
    // The card's flip forward ended.
    Q_INVOKABLE void flipFinished();
    // A tap on the card: ignored while it turns; otherwise it turns to the other side.
    Q_INVOKABLE void cardTapped(qreal flipValue, bool flipRunning);
    // The card's angle (0 to pi) for a linear flip value, eased in and out.
    Q_INVOKABLE static qreal flipAngle(qreal value);

signals:
    void currentPageChanged();
    void demoRunChanged();
    void activeChanged();
    // The view slides to `page` (kPageSlideMs, ease-out cubic).
    void animateToPage(int page);
    // The view turns the card to `target` (0 question, 1 answer) over kFlipMs; `fromStart` sets it
    // to 0 first.
    void flipTo(qreal target, bool fromStart);
    // The view puts the card on its question side at once.
    void resetCard();

private:
    void schedule(int ms, std::function<void()> action);
    void cancelPending();
    void startFlashcardSequence();
    void restartDemo();

    quillora::platform::ClockTimer m_timer;
    std::function<void()> m_pending;
    bool m_awaitingFlip = false;
    int m_currentPage = 0;
    int m_demoRun = 0;
    bool m_active = true;
};

// The three-step demo: homework, ask the AI, get help. Its 4-second run lights the steps one after
// the other and reports its end once.
class AiDemoAnimationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
public:
    static constexpr int kDurationMs = 4000;
    using QObject::QObject;

    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    int step() const { return m_step; }
    // The run reached its end: emits finished() the first time only.
    Q_INVOKABLE void complete();

signals:
    void progressChanged();
    void stepChanged();
    void finished();

private:
    qreal m_progress = 0;
    int m_step = 0;
    bool m_completed = false;
};
