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

    // The labels' line: one size (12 px) and one baseline for every tab.
    FontMetrics {
        id: labelMetrics
        font.pixelSize: 12
        font.weight: Font.Bold
    }

    Rectangle {
        id: card
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        // On a small phone the bar gives its labels all the room it can.
        readonly property bool narrow: root.width < 400
        anchors.leftMargin: narrow ? 12 : 16
        anchors.rightMargin: narrow ? 12 : 16
        implicitHeight: row.implicitHeight + 24
        radius: 24
        color: "#FFFFFFFF"
        border.width: 2
        border.color: "#FFEEEEEE"

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: card.narrow ? 8 : 16
            anchors.rightMargin: card.narrow ? 8 : 16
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
                    // Tops aligned, so that every label's baseline lies at the same height.
                    Layout.alignment: Qt.AlignTop
                    // Room for the line also where a fallback face (Arabic, Devanagari, CJK)
                    // reaches further down than the bar's own.
                    implicitHeight: Math.max(iconBox.height + 4 + Math.ceil(labelMetrics.height), label.y + label.height)

                    Item {
                        id: iconBox
                        width: 40
                        height: 40
                        anchors.top: parent.top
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
                    // One line at 12 px in every language, on the same baseline as its
                    // neighbours; the catalogue gives each language a label that fits a small
                    // phone's slot (the ellipsis is only a guard).
                    Text {
                        id: label
                        objectName: "tabLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.baseline: iconBox.bottom
                        anchors.baselineOffset: 4 + Math.ceil(labelMetrics.ascent)
                        width: Math.min(implicitWidth, slot.width - 2)
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: slot.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: slot.active ? Font.Bold : Font.Medium
                        color: slot.active ? "#FF1976D2" : "#FF616161"
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.tabTapped(slot.index)
                    }
                }
            }

            Item {
                Layout.preferredWidth: card.narrow ? 52 : 56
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
