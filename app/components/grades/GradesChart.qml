import QtQuick
import QtQuick.Layouts
import Quillora

// The chart of a subject's grades: "no grades yet" without any, the single grade in a circle with
// one, else the painted line chart.
Item {
    id: chart
    // Grade rows (Vote::toMap) and, for exactly one, its { label, color, dateText }.
    property var grades: []
    property var single: ({})
    property color subjectColor: "#FF2196F3"
    property string gradeSystem: "decimal10"

    implicitHeight: grades.length >= 2 ? 220 : 200

    Rectangle {
        anchors.fill: parent
        visible: chart.grades.length < 2
        radius: 16
        color: "#FFFAFAFA"
        border.color: "#FFEEEEEE"
        border.width: 1

        ColumnLayout {
            visible: chart.grades.length === 0
            anchors.centerIn: parent
            spacing: 12
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "show_chart"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 48
                color: "#FFBDBDBD"
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: L10n.gradesChartEmpty
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Medium
                color: "#FF757575"
            }
        }
        ColumnLayout {
            visible: chart.grades.length === 1
            anchors.centerIn: parent
            spacing: 12
            Rectangle {
                readonly property color tone: chart.single.color || "#FF9E9E9E"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: Math.max(singleText.implicitWidth, singleText.implicitHeight) + 40
                implicitHeight: implicitWidth
                radius: width / 2
                color: Qt.rgba(tone.r, tone.g, tone.b, 0.1)
                Text {
                    id: singleText
                    anchors.centerIn: parent
                    text: "\u200E" + (chart.single.label || "")
                    textFormat: Text.PlainText
                    font.pixelSize: 32
                    font.weight: Font.Bold
                    color: parent.tone
                }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: chart.single.dateText || ""
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: "#FF757575"
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: chart.grades.length >= 2
        radius: 16
        color: "white"
        border.color: "#FFEEEEEE"
        border.width: 1
        // Right-to-left languages keep time running left to right.
        LayoutMirroring.enabled: false
        GradesChartItem {
            id: painted
            objectName: "gradesChart"
            anchors.fill: parent
            grades: chart.grades.length >= 2 ? chart.grades : []
            gradeSystem: chart.gradeSystem
            lineColor: chart.subjectColor
            localeTag: L10n.localeCode
        }
        MouseArea {
            anchors.fill: parent
            onPressed: function(mouse) { painted.touchAt(mouse.x, mouse.y) }
            onPositionChanged: function(mouse) { painted.touchAt(mouse.x, mouse.y) }
            onReleased: painted.releaseTouch()
            onCanceled: painted.releaseTouch()
        }
    }
}
