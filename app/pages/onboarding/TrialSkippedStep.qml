import QtQuick
import Quillora

// After a skipped trial: two soft blobs drift into place behind the content.
TrialOutcomeLayout {
    id: skipped
    mascotState: MascotPose.Idle
    mascotSize: 170
    title: L10n.onboardingTrialSkippedTitle
    subtitle: L10n.onboardingTrialSkippedSubtitle
    noteEmoji: "🧭"
    note: L10n.onboardingTrialSkippedDisclaimer
    buttonText: L10n.onboardingTrialSkippedCta
    fadeDuration: 300
    slideDuration: 400
    slideFraction: 0.05

    SoftBlobs { anchors.fill: parent }
}
