import QtQuick
import Quillora

// PLACEHOLDER of the profile tab until the profile pages are built.
PlaceholderTabPage {
    title: L10n.navProfile
    mascotState: MascotPose.Idle
}
