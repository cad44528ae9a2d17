import QtQuick
import Quillora

// PLACEHOLDER of the grades tab until the grades are built; its state answers the home page.
PlaceholderTabPage {
    readonly property GradesPageState state: GradesPageState {}
    title: L10n.navGrades
    mascotState: MascotPose.Happy
}
