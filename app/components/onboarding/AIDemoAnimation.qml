import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Quillora

// Three steps lighting up one after the other over four seconds: homework, ask the AI, get help.
// `finished` is emitted once, when the run reaches its end.
Rectangle {
    id: demo
    signal finished()

    implicitHeight: column.implicitHeight + 32
    radius: 16
    border.width: 1
    border.color: Qt.rgba(0x66 / 255, 0x7E / 255, 0xEA / 255, 0.2)
    color: "transparent"

    // The card's fill: a gradient across its diagonal, top left to bottom right, in the card's
    // rounded shape.
    Shape {
        id: fill
        objectName: "demoCardFill"
        anchors.fill: parent
        readonly property real r: demo.radius
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: fill.width
                y2: fill.height
                GradientStop { position: 0; color: Qt.rgba(0x66 / 255, 0x7E / 255, 0xEA / 255, 0.08) }
                GradientStop { position: 1; color: Qt.rgba(0x76 / 255, 0x4B / 255, 0xA2 / 255, 0.08) }
            }
            startX: fill.r
            startY: 0
            PathLine { x: fill.width - fill.r; y: 0 }
            PathArc { x: fill.width; y: fill.r; radiusX: fill.r; radiusY: fill.r }
            PathLine { x: fill.width; y: fill.height - fill.r }
            PathArc { x: fill.width - fill.r; y: fill.height; radiusX: fill.r; radiusY: fill.r }
            PathLine { x: fill.r; y: fill.height }
            PathArc { x: 0; y: fill.height - fill.r; radiusX: fill.r; radiusY: fill.r }
            PathLine { x: 0; y: fill.r }
            PathArc { x: fill.r; y: 0; radiusX: fill.r; radiusY: fill.r }
        }
    }

    AiDemoAnimationState {
        id: run
        onFinished: demo.finished()
    }
    NumberAnimation {
        target: run
        property: "progress"
        from: 0
        to: 1
        duration: 4000
        running: true
        onFinished: run.complete()
    }

    component Arrow: Text {
        property bool lit: false
        property color tint: "#667EEA"
        Layout.alignment: Qt.AlignHCenter
        text: "arrow_downward"
        textFormat: Text.PlainText
        font.family: AppTheme.iconFontFamily
        font.pixelSize: 24
        color: tint
        opacity: lit ? 1 : 0.3
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }

    component StepTile: Rectangle {
        id: tile
        property int index: 0
        property string title: ""
        property string subtitle: ""
        property color tint: "#667EEA"
        property string glyph: ""
        readonly property bool active: run.step >= index
        readonly property bool done: run.step > index
        Layout.fillWidth: true
        implicitHeight: row.implicitHeight + 24
        radius: 10
        color: active ? Qt.rgba(tint.r, tint.g, tint.b, 0.12) : "white"
        border.width: active ? 1.5 : 1.0
        border.color: active ? tint : "#EEEEEE"
        Behavior on color { ColorAnimation { duration: 300 } }
        Behavior on border.color { ColorAnimation { duration: 300 } }
        RowLayout {
            id: row
            x: 12
            y: 12
            width: tile.width - 24
            spacing: 12
            Rectangle {
                implicitWidth: 36
                implicitHeight: 36
                radius: 8
                color: tile.active ? tile.tint : "#E0E0E0"
                Behavior on color { ColorAnimation { duration: 300 } }
                Text {
                    anchors.centerIn: parent
                    text: tile.glyph
                    textFormat: Text.PlainText
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 18
                    color: "white"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    color: tile.active ? tile.tint : "#616161"
                }
                Text {
                    Layout.fillWidth: true
                    text: tile.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 11
                    color: tile.active ? "#757575" : "#9E9E9E"
                }
            }
            Text {
                visible: tile.done
                text: "check_circle"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 18
                color: tile.tint
            }
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: demo.width - 32
        spacing: 12
        StepTile {
            objectName: "stepHomework"
            index: 0
            title: L10n.onboardingAiDemoHomeworkTitle
            subtitle: L10n.onboardingAiDemoHomeworkSubtitle
            tint: "#E53935"
            glyph: "assignment"
        }
        Arrow { lit: run.step >= 1; tint: "#667EEA" }
        StepTile {
            objectName: "stepAskAi"
            index: 1
            title: L10n.onboardingAiDemoAskAiTitle
            subtitle: L10n.onboardingAiDemoAskAiSubtitle
            tint: "#667EEA"
            glyph: "auto_awesome"
        }
        Arrow { lit: run.step >= 2; tint: "#43A047" }
        StepTile {
            objectName: "stepInstantHelp"
            index: 2
            title: L10n.onboardingAiDemoInstantHelpTitle
            subtitle: L10n.onboardingAiDemoInstantHelpSubtitle
            tint: "#43A047"
            glyph: "lightbulb"
        }
    }
}
