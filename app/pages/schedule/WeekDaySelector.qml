import QtQuick
import QtQuick.Layouts
import Quillora

// One circle per shown weekday with its short name; the selected day is filled blue and today has
// a small dot below. A tap reports the day.
Item {
    id: selector
    // "day", "shortName", "today" per weekday.
    property var days: []
    property int selectedDay: 1
    signal dayChosen(int day)
    implicitHeight: 52 + 6 + 6 + 8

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
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(52, item.width - 4)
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
                        anchors.centerIn: parent
                        width: parent.width - 4
                        horizontalAlignment: Text.AlignHCenter
                        text: item.modelData.shortName
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.bold: true
                        font.letterSpacing: 0.5
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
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
