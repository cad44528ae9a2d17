import QtQuick
import QtQuick.Layouts
import Quillora

// PLACEHOLDER body of a tab whose real page is not built yet: the mascot and the tab's title.
Item {
    id: page
    property string title: ""
    property int mascotState: MascotPose.Idle
    // Room kept free for the floating bottom bar.
    property real bottomInset: 110

    ColumnLayout {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -page.bottomInset / 2
        width: parent.width - 64
        spacing: 16

        MascotWidget {
            Layout.alignment: Qt.AlignHCenter
            size: 150
            mascotState: page.mascotState
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: page.title
            textFormat: Text.PlainText
            font: AppTypography.textFont(text, AppTypography.handwritten)
            color: AppTheme.text
        }
    }
}
