import QtQuick
import Quillora

// Invites the student to add the home-screen widget; after a confirmed set-up it shows its
// "all set" view. Shown full-height through the sheet host; it closes its sheet when done.
StepLayout {
    id: page
    readonly property bool done: state.succeeded
    mascotState: done ? MascotPose.Happy : MascotPose.Writing
    title: done ? L10n.onboardingWidgetSetupSuccessTitle : L10n.onboardingWidgetSetupTitle
    highlight: done ? "#FF34D399" : "#FF60A5FA"
    description: done ? L10n.onboardingWidgetSetupSuccessDescription : L10n.onboardingWidgetSetupDescriptionIOS
    primaryText: done ? L10n.onboardingWidgetSetupSuccessCta : L10n.onboardingWidgetSetupAddButton
    secondaryText: done ? "" : L10n.onboardingWidgetSetupSkipButton
    onPrimaryClicked: done ? state.finish() : state.add()
    onSecondaryClicked: state.skip()

    readonly property WidgetSetupStepState state: WidgetSetupStepState {
        onContinued: page.Sheet.close()
    }
}
