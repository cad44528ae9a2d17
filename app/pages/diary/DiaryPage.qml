import QtQuick
import Quillora

// PLACEHOLDER of the diary tab until the diary is built.
PlaceholderTabPage {
    title: L10n.navDiary
    mascotState: MascotPose.Writing
}
