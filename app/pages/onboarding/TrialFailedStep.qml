import QtQuick
import Quillora

// After a trial that could not finish.
TrialOutcomeLayout {
    decorations: ["🌟", "💡"]
    mascotState: MascotPose.Thinking
    mascotSize: 200
    title: L10n.onboardingTrialFailedTitle
    subtitle: L10n.onboardingTrialFailedSubtitle
    noteEmoji: "⚠️"
    note: L10n.onboardingTrialFailedDisclaimer
    noteTint: "#FFFFC107"
    buttonText: L10n.onboardingContinue
}
