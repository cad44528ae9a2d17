import QtQuick
import QtQuick.Shapes
import QtQuick.Layouts
import Quillora

// A ring chart whose arc and centre number count up to `percentage` (1.5 s, ease-out cubic,
// starting 0.3 s after it is built or given a new target), with the description below in a quote box.
ColumnLayout {
    id: chart
    property int percentage: 0
    property string description: ""
    property color color: "#FF667EEA"
    property real shown: OnboardingMotion.reducedMotion ? percentage : 0
    spacing: 16

    // A new target (another school level) counts up again from zero.
    onPercentageChanged: {
        if (OnboardingMotion.reducedMotion) {
            shown = percentage
        } else {
            shown = 0
            countUp.restart()
        }
    }

    SequentialAnimation {
        id: countUp
        running: !OnboardingMotion.reducedMotion
        PauseAnimation { duration: 300 }
        NumberAnimation {
            target: chart
            property: "shown"
            from: 0
            to: chart.percentage
            duration: 1500
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
        }
    }

    Item {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 140
        Layout.preferredHeight: 140
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: "#FFE6E9EF"
                strokeWidth: 10
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc { centerX: 70; centerY: 70; radiusX: 65; radiusY: 65; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: chart.color
                strokeWidth: 10
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: 70; centerY: 70; radiusX: 65; radiusY: 65
                    startAngle: -90
                    sweepAngle: 360 * chart.shown / 100
                }
            }
        }
        Column {
            anchors.centerIn: parent
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Math.round(chart.shown) + "%"
                textFormat: Text.PlainText
                font.pixelSize: 36
                font.bold: true
                color: "#FF2C3E50"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.onboardingSubjectStatsStudentsLabel
                font.pixelSize: 13
                color: "#FF7F8C8D"
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: quote.implicitHeight + 28
        radius: 14
        color: "white"
        border.color: Qt.rgba(chart.color.r, chart.color.g, chart.color.b, 0.3)
        Text {
            id: quote
            anchors.fill: parent
            anchors.margins: 14
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: chart.description
            textFormat: Text.PlainText
            font.italic: true
            font.pixelSize: 15
            color: "#FF2C3E50"
        }
    }
}
