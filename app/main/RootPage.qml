import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The first screen until the gate and home page take its place: the app's backdrop, its name and
// the bottom bar of the four sections.
Page {
    id: page

    background: Item {}

    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.15

        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 64
            spacing: 12

            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Quillora"
                font: AppTypography.displaySmall
                color: AppTheme.text
            }
            DoodleWrapper {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 180
                implicitHeight: 10
                doodleType: DoodlePainter.Underline
                strokeWidth: 3
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.navDiary + " · " + L10n.navSchedule + " · " + L10n.navGrades + " · " + L10n.navProfile
                font: AppTypography.bodyLarge
                color: AppTheme.secondaryText
            }
        }
    }

    PaperBottomBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: 0
        tabs: [
            { icon: "menu_book", label: L10n.navDiary },
            { icon: "calendar_month", label: L10n.navSchedule },
            { icon: "school", label: L10n.navGrades },
            { icon: "person", label: L10n.navProfile }
        ]
    }
}
