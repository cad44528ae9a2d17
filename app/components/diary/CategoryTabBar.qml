import QtQuick
import QtQuick.Layouts
import Quillora

// The four category tabs of the event sheet. The selected tab takes all the width the others leave
// and shows its label; the others show their icon alone. A tap reports the tab's key.
Rectangle {
    id: bar
    // Maps with key, label, selected, glyph, mirrored and color.
    property var tabs: []
    signal tabSelected(string key)

    implicitHeight: row.implicitHeight + 8
    radius: 12
    color: "#FFF5F5F5"

    Row {
        id: row
        anchors.fill: parent
        anchors.margins: 4
        readonly property real unselectedWidth: 44
        readonly property real selectedWidth: Math.max(44, width - unselectedWidth * Math.max(0, bar.tabs.length - 1))

        Repeater {
            model: bar.tabs
            delegate: Rectangle {
                id: tab
                required property var modelData
                objectName: "categoryTab_" + modelData.key
                width: modelData.selected ? row.selectedWidth : row.unselectedWidth
                implicitHeight: 40
                height: implicitHeight
                radius: 10
                color: modelData.selected ? "white" : "transparent"
                clip: true
                Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.InOutCubic } }

                Rectangle {
                    visible: tab.modelData.selected
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    z: -1
                    radius: 10
                    color: Qt.rgba(0, 0, 0, 0.05)
                }
                RowLayout {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, tab.width - 12)
                    spacing: 6
                    Text {
                        text: tab.modelData.glyph
                        textFormat: Text.PlainText
                        // The selected tab shows the filled glyph, the others its outline.
                        font.family: tab.modelData.selected ? AppTheme.iconFontFamily : "Material Icons Outlined"
                        font.pixelSize: 18
                        color: tab.modelData.selected ? tab.modelData.color : "#FF9E9E9E"
                        transform: Scale {
                            origin.x: 9
                            xScale: tab.modelData.mirrored && tab.LayoutMirroring.enabled ? -1 : 1
                        }
                    }
                    Text {
                        visible: tab.modelData.selected
                        Layout.fillWidth: true
                        text: tab.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        font.weight: Font.Bold
                        font.letterSpacing: 0.2
                        color: tab.modelData.color
                    }
                }
                TapHandler { onTapped: bar.tabSelected(tab.modelData.key) }
            }
        }
    }
}
