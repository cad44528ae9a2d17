#pragma once

#include "utils/wait_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

// One start of the app: what the gate decided and which of the start's own work has run. Within a
// start the window and its pages are built again (a language change); that is no new start. A
// gate built again takes the decision from here instead of checking again, and the work that
// belongs to a start (counting the open, the prompts, start-up analytics, review checks, the
// sync start) runs only for whoever claims it first. The start-up code begins a new start each
// time the app starts (AppSession::start).
class AppStart : public QObject {
    Q_OBJECT
public:
    struct GateDecision {
        bool onboardingCompleted = false;
        // Records of an earlier installation exist although the onboarding is not done.
        bool hasLocalData = false;
    };
    enum class Work {
        // The gate's start-up checks, and the work that follows them.
        gateChecks,
        // What the first home page of a start does once it is shown: the tracking request, the
        // launch link, counting the open, the notification and widget prompts, "home_viewed".
        homeOpen,
    };

    static AppStart &instance();

    // A new start: no decision, nothing claimed.
    void begin();
    // Counts the starts, so that work still running from an earlier start (tests start the app
    // several times in one process) can tell it is over.
    quint64 number() const { return m_number; }

    const std::optional<GateDecision> &gateDecision() const { return m_decision; }
    // Records the gate's decision (or its change, when the onboarding ends) and tells every gate.
    void decideGate(GateDecision decision);

    // True for the first claim of `work` in this start: the caller runs it; later callers (pages
    // built again) leave it alone.
    bool claim(Work work);

    // The start's check of the language in the cloud user record, which may rebuild the window
    // in another language half a second or more after the first frame. The start's prompts wait
    // for it, so that they open on the window the student keeps. beginLanguageCheck marks it
    // running for this start; endLanguageCheck, given the start it belongs to, ends it (a check
    // of an earlier start ends nothing) once the events queued before it have run, so that a
    // window rebuilt for the language is there when the end is told.
    void beginLanguageCheck();
    void endLanguageCheck(quint64 start);
    bool languageCheckRunning() const { return m_languageCheckRunning; }
    // Completes once the check running now has ended (at once when none runs). A new start ends
    // the checks of the earlier one.
    QCoro::Task<void> languageCheckDone();

signals:
    void gateDecided();
    void languageCheckEnded();

private:
    AppStart() = default;
    quint64 m_number = 0;
    std::optional<GateDecision> m_decision;
    unsigned m_claimed = 0; // a bit per Work
    bool m_languageCheckRunning = false;
    quint64 m_check = 0; // counts the checks begun, so that a told end belongs to its own
    WaitList m_checkWaiters{this};
};
