import QtQuick
import QtQuick.Layouts
import Quillora

// The floating bottom navigation bar of the home page: one slot per tab and, optionally, the
// tilted add button. tabs: a list of { icon: <Material Icons ligature name>, label: <text> }.
Item {
    id: root
    property int currentIndex: 0
    property var tabs: []
    property bool showExtraButton: true
    signal tabTapped(int index)
    signal extraButtonTapped()

    implicitHeight: card.implicitHeight + 16

    Rectangle {
        id: shadow
        anchors.fill: card
        anchors.topMargin: 8
        radius: 24
        color: Qt.rgba(0, 0, 0, 0.08)
    }

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        implicitHeight: row.implicitHeight + 24
        radius: 24
        color: "#FFFFFFFF"
        border.width: 2
        border.color: "#FFEEEEEE"

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 0

            Repeater {
                model: root.tabs
                delegate: Item {
                    id: slot
                    objectName: "tabSlot" + index
                    required property int index
                    required property var modelData
                    readonly property bool active: index === root.currentIndex
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: column.implicitHeight

                    Column {
                        id: column
                        anchors.centerIn: parent
                        spacing: 4
                        Item {
                            width: 40
                            height: 40
                            anchors.horizontalCenter: parent.horizontalCenter
                            Rectangle {
                                anchors.fill: parent
                                radius: 20
                                visible: slot.active
                                color: Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.1)
                            }
                            Text {
                                anchors.centerIn: parent
                                text: slot.modelData.icon
                                textFormat: Text.PlainText
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 26
                                color: slot.active ? "#FF1976D2" : "#FF9E9E9E"
                            }
                        }
                        // Inside its slot in every language: a label wider than the slot (a
                        // long word on a small phone) is set smaller until it fits.
                        Text {
                            objectName: "tabLabel"
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, slot.width - 4)
                            horizontalAlignment: Text.AlignHCenter
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 8
                            text: slot.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            font.weight: slot.active ? Font.Bold : Font.Medium
                            color: slot.active ? "#FF1976D2" : "#FF9E9E9E"
                            Behavior on color { ColorAnimation { duration: 200 } }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.tabTapped(slot.index)
                    }
                }
            }

            Item {
                Layout.preferredWidth: 56
                Layout.preferredHeight: 48
                Rectangle {
                    id: extra
                    objectName: "addButton"
                    visible: root.showExtraButton
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    height: 48
                    radius: 16
                    color: "#FF1E88E5"
                    rotation: 0.05 * 180 / Math.PI
                    Text {
                        anchors.centerIn: parent
                        text: "add"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 32
                        color: "white"
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.extraButtonTapped()
                    }
                }
            }
        }
    }
}
