import QtQuick
import Quillora

// After a successful trial.
TrialOutcomeLayout {
    decorations: ["🎉", "🌟"]
    mascotState: MascotPose.Happy
    mascotSize: 200
    title: L10n.onboardingTrialCompletedTitle
    subtitle: L10n.onboardingTrialCompletedSubtitle
    noteEmoji: "🚀"
    note: L10n.onboardingTrialCompletedDisclaimer
    noteTint: "#FF667EEA"
    buttonText: L10n.onboardingTrialSkippedCta
}
