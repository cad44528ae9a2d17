import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The common frame of the small onboarding pages: the mascot, a handwritten title with a highlight
// doodle, a description, the main button and an optional text button, centred on the backdrop.
Item {
    id: step
    property int mascotState: MascotPose.Idle
    // A page's own picture of the mascot, shown instead of a pose when set.
    property url mascotPicture: ""
    property string title: ""
    property color highlight: "#4DFBBF24"
    property string description: ""
    property string primaryText: ""
    property string secondaryText: ""
    property real mascotRotation: 0
    signal primaryClicked()
    signal secondaryClicked()
    implicitHeight: Window.window ? Window.window.height : 800

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 28
        anchors.rightMargin: 28
        spacing: 20

        MascotWidget {
            Layout.alignment: Qt.AlignHCenter
            visible: step.mascotPicture.toString() === ""
            size: 180
            mascotState: step.mascotState
            rotation: step.mascotRotation
        }
        Image {
            objectName: "stepMascotPicture"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 180
            Layout.preferredHeight: 180
            visible: step.mascotPicture.toString() !== ""
            source: step.mascotPicture
            fillMode: Image.PreserveAspectFit
            smooth: true
            asynchronous: true
            rotation: step.mascotRotation
        }
        DoodleWrapper {
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: step.width - 56
            doodleType: DoodlePainter.Highlight
            color: step.highlight
            strokeWidth: 10
            leftPadding: 6
            rightPadding: 6
            Text {
                width: Math.min(implicitWidth, step.width - 68)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: step.title
                textFormat: Text.PlainText
                font: AppTypography.textFont(text, AppTypography.handwritten)
                color: "#FF2C3E50"
            }
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: step.description
            textFormat: Text.PlainText
            font: AppTypography.bodyLarge
            color: AppTheme.secondaryText
            lineHeight: 1.3
        }
        Item { Layout.preferredHeight: 12 }
        PrimaryButton {
            Layout.fillWidth: true
            text: step.primaryText
            onClicked: step.primaryClicked()
        }
        AbstractButton {
            objectName: "stepSecondary"
            Layout.alignment: Qt.AlignHCenter
            visible: step.secondaryText !== ""
            implicitHeight: 44
            implicitWidth: laterLabel.implicitWidth + 32
            onClicked: step.secondaryClicked()
            contentItem: Text {
                id: laterLabel
                text: step.secondaryText
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: AppTheme.secondaryText
            }
        }
    }
}
