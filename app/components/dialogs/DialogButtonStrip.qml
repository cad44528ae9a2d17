import QtQuick
import QtQuick.Layouts

// The bottom strip of a dialog: a rule, then the buttons sharing the width, split by rules.
Column {
    id: strip
    property string cancelText: ""
    property string confirmText: ""
    property color confirmColor: "#FF2196F3"
    property bool showCancel: true
    property real ruleOpacity: 0.16
    signal cancelled()
    signal confirmed()
    width: parent ? parent.width : 0

    Rectangle { width: strip.width; height: 1; color: Qt.rgba(0, 0, 0, strip.ruleOpacity) }
    RowLayout {
        width: strip.width
        spacing: 0
        DialogButton {
            visible: strip.showCancel
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            text: strip.cancelText
            roundLeft: true
            onClicked: strip.cancelled()
        }
        Rectangle {
            visible: strip.showCancel
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Qt.rgba(0, 0, 0, strip.ruleOpacity)
        }
        DialogButton {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            text: strip.confirmText
            labelColor: strip.confirmColor
            labelWeight: Font.Bold
            roundLeft: !strip.showCancel
            roundRight: true
            onClicked: strip.confirmed()
        }
    }
}
