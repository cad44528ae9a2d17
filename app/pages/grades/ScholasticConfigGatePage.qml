import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The full-screen school-year set-up: the configuration form with Confirm and the periods page
// pinned at the bottom. It closes with true once a configuration is stored.
Item {
    id: page
    property string schoolLevel: ""
    readonly property ScholasticConfigGateState state: ScholasticConfigGateState { schoolLevel: page.schoolLevel }
    // Fills the window when shown as a full-screen page.
    implicitHeight: 100000

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Connections {
        target: page.state
        function onFinished(result) { Sheet.close(result) }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    // The form scrolls above the pinned buttons, so no field ever lies under them.
    ScholasticConfigContent {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: buttons.top
        anchors.bottomMargin: 8
        state: page.state.content
        bottomInset: 16
    }

    ColumnLayout {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 24
        spacing: 12

        // Why Confirm is off: storing periods that share days would archive one of them.
        Text {
            Layout.fillWidth: true
            visible: page.state.overlapping
            text: L10n.onboardingPeriodsOverlapHint
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 13
            color: "#FFE65100"
        }
        AbstractButton {
            id: confirmButton
            objectName: "confirmGateButton"
            Layout.fillWidth: true
            implicitHeight: 56
            enabled: page.state.canConfirm
            onClicked: page.state.confirm()
            background: Rectangle {
                radius: 16
                color: confirmButton.enabled ? (confirmButton.down ? Qt.darker("#FF667EEA", 1.1) : "#FF667EEA") : "#FFE0E0E0"
            }
            contentItem: Item {
                KitBusyIndicator {
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    running: page.state.saving
                    visible: running
                }
                Text {
                    anchors.centerIn: parent
                    visible: !page.state.saving
                    text: L10n.confirm
                    font.pixelSize: 18
                    font.bold: true
                    color: "white"
                }
            }
        }
        AbstractButton {
            id: periodsButton
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: 40
            implicitWidth: periodsLabel.implicitWidth + 24
            onClicked: page.state.openManagePeriods()
            contentItem: Text {
                id: periodsLabel
                text: L10n.settingsSchoolPeriodsTitle
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: periodsButton.down ? "#FF424242" : "#FF757575"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
