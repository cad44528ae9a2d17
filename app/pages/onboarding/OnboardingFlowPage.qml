import QtQuick
import Quillora

// PLACEHOLDER of the first-run onboarding flow until it is built: its one button finishes the
// onboarding and the gate shows the home page.
StepLayout {
    id: page
    // Records of an earlier installation exist on this device.
    property bool hasLocalData: false
    signal finished()
    mascotState: MascotPose.Happy
    title: "Quillora"
    highlight: "#4D60A5FA"
    description: L10n.navDiary + " · " + L10n.navSchedule + " · " + L10n.navGrades + " · " + L10n.navProfile
    primaryText: L10n.continueButton
    onPrimaryClicked: page.finished()
}
