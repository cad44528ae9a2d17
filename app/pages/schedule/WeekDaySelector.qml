import QtQuick
import QtQuick.Layouts
import Quillora

// One circle per shown weekday with its short name; the selected day is filled blue and today has
// a small dot below. A tap reports the day.
Item {
    id: selector
    // "day", "shortName", "shorterName", "narrowName", "today" per weekday.
    property var days: []
    property int selectedDay: 1
    signal dayChosen(int day)
    implicitHeight: 52 + 6 + 6 + 8

    // The circles' size, and one form of the names for all of them: the short names where every
    // one fits inside its circle, else the shorter, else the narrow ones (the Arabic short names
    // are whole words). Every name keeps the same size.
    readonly property real circleSize: Math.min(52, width / Math.max(1, days.length) - 4)
    FontMetrics {
        id: nameMetrics
        font.pixelSize: 13
        font.bold: true
        font.letterSpacing: 0.5
    }
    readonly property string nameKey: {
        const room = circleSize - 10
        const keys = ["shortName", "shorterName", "narrowName"]
        for (let k = 0; k < keys.length - 1; ++k) {
            let fits = true
            for (let i = 0; i < days.length && fits; ++i)
                fits = nameMetrics.advanceWidth(days[i][keys[k]]) <= room
            if (fits)
                return keys[k]
        }
        return keys[keys.length - 1]
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: selector.days
            Item {
                id: item
                required property var modelData
                readonly property bool selected: modelData.day === selector.selectedDay
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                Rectangle {
                    id: circle
                    objectName: "dayChip_" + item.modelData.day
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: selector.circleSize
                    height: width
                    radius: width / 2
                    color: item.selected ? "#FF2196F3" : AppTheme.surface
                    border.width: item.selected ? 0 : 1
                    border.color: AppTheme.cardBorder
                    Rectangle {
                        visible: item.selected
                        z: -1
                        anchors.fill: parent
                        anchors.topMargin: 2
                        anchors.bottomMargin: -2
                        radius: width / 2
                        color: Qt.rgba(0, 0, 0, 13 / 255)
                    }
                    Text {
                        objectName: "dayChipLabel"
                        anchors.centerIn: parent
                        text: item.modelData[selector.nameKey]
                        textFormat: Text.PlainText
                        font: nameMetrics.font
                        color: item.selected ? "white" : AppTheme.text
                    }
                }
                Rectangle {
                    visible: item.modelData.today === true
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: circle.bottom
                    anchors.topMargin: 6
                    width: 6
                    height: 6
                    radius: 3
                    color: "#FF2196F3"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: selector.dayChosen(item.modelData.day)
                }
            }
        }
    }
}
