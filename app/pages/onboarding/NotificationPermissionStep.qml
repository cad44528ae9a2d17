import QtQuick
import Quillora

// Explains reminders and asks for the notification permission; fades in, the mascot swings gently.
// Shown full-height through the sheet host (it closes its sheet when the state continues) or as a
// page of the wizard, which moves on at `continueClicked`.
StepLayout {
    id: page
    property string origin: ""
    // The page is done (also when it closes its own sheet).
    signal continueClicked()
    opacity: 0
    mascotState: MascotPose.Happy
    mascotPicture: "qrc:/Quillora/assets/mascotte/notification.png"
    title: L10n.onboardingNotificationPermissionTitle
    highlight: "#4DFBBF24"
    description: L10n.onboardingNotificationPermissionDescription
    primaryText: L10n.onboardingNotificationPermissionEnable
    secondaryText: L10n.onboardingNotificationPermissionLater
    onPrimaryClicked: state.enable()
    onSecondaryClicked: state.later()

    readonly property NotificationPermissionStepState state: NotificationPermissionStepState {
        origin: page.origin
        onContinued: {
            page.continueClicked()
            page.Sheet.close()
        }
    }

    // Fades in over 600 ms (ease-in) while the mascot swings by a twentieth of a turn each way
    // (ease-in-out); with reduced motion the page is simply there and the mascot still.
    readonly property bool still: OnboardingMotion.reducedMotion
    NumberAnimation on opacity {
        from: page.still ? 1 : 0
        to: 1
        duration: page.still ? 0 : 600
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
    }
    SequentialAnimation on mascotRotation {
        running: !page.still
        loops: Animation.Infinite
        NumberAnimation { from: -18; to: 18; duration: 1500; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { from: 18; to: -18; duration: 1500; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }

    Component.onCompleted: state.start()
}
