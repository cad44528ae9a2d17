import QtQuick
import QtQuick.Layouts
import Quillora

// One event row of the month page: the reminder time, a dot in the subject colour and the title.
Rectangle {
    id: eventItem
    property var item: ({})
    signal tapped()

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Qt.rgba(eventItem.item.color.r, eventItem.item.color.g, eventItem.item.color.b, 38 / 255)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 0
        Text {
            objectName: "eventTime"
            visible: (eventItem.item.time || "") !== ""
            // 50 wide, or as wide as a longer time ("오후 5:00") needs, so that it never runs
            // under the dot and the title.
            Layout.preferredWidth: Math.max(50, implicitWidth)
            text: eventItem.item.time || ""
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: "#FF616161"
        }
        Rectangle {
            objectName: "eventDot"
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            implicitWidth: 8
            implicitHeight: 8
            radius: 4
            color: eventItem.item.color
        }
        Text {
            Layout.fillWidth: true
            text: eventItem.item.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 15
            font.weight: Font.Medium
            color: "#FF212121"
        }
    }
    TapHandler { onTapped: eventItem.tapped() }
}
