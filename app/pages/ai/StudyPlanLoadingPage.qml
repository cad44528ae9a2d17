import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Controls.Material
import Quillora

// The waiting page while a plan is generated: a dark console whose lines are typed one by one
// around a pulsing ring. StudyPlanLoadingPageState keeps the message cycle; the caller closes it.
Item {
    id: root
    property color accentColor: AppTheme.primary
    property string subjectName: ""
    implicitHeight: 100000
    opacity: 0
    Component.onCompleted: { fadeIn.start(); state.start() }
    Component.onDestruction: state.stop()
    NumberAnimation { id: fadeIn; target: root; property: "opacity"; from: 0; to: 1; duration: 600 }

    readonly property StudyPlanLoadingPageState state: StudyPlanLoadingPageState { subjectName: root.subjectName }
    // The lines shown: appended one at a time, so a line already typed keeps its finished state.
    ListModel { id: shownLines }
    Connections {
        target: root.state
        function onChanged() {
            const lines = root.state.lines
            if (lines.length < shownLines.count)
                shownLines.clear()
            for (let i = shownLines.count; i < lines.length; ++i)
                shownLines.append({ "text": lines[i].text, "duration": lines[i].duration })
        }
    }

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: "#FF0B0D12"
    }
    // The accent glow drifting behind everything.
    QtObject { id: drift; property real value: 0 }
    SequentialAnimation {
        running: true
        loops: Animation.Infinite
        NumberAnimation { target: drift; property: "value"; from: 0; to: 1; duration: 5000; easing.type: Easing.InOutSine }
        NumberAnimation { target: drift; property: "value"; from: 1; to: 0; duration: 5000; easing.type: Easing.InOutSine }
    }
    Shape {
        id: glow
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: glow.width * (0.3 + 0.4 * drift.value)
                centerY: glow.height * (0.28 + 0.1 * drift.value)
                centerRadius: glow.width * 0.9
                focalX: centerX
                focalY: centerY
                GradientStop { position: 0.0; color: Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.35) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            startX: 0; startY: 0
            PathLine { x: glow.width; y: 0 }
            PathLine { x: glow.width; y: glow.height }
            PathLine { x: 0; y: glow.height }
            PathLine { x: 0; y: 0 }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20

        Item { Layout.fillHeight: true; Layout.preferredHeight: 40 }

        // The ring with its pulsing glow.
        Item {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 120
            implicitHeight: 120
            Rectangle {
                id: pulse
                anchors.centerIn: parent
                width: 100
                height: 100
                radius: 50
                color: "transparent"
                border.width: 10
                border.color: Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.25)
                SequentialAnimation on scale {
                    loops: Animation.Infinite
                    NumberAnimation { from: 0.92; to: 1.12; duration: 1500; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1.12; to: 0.92; duration: 1500; easing.type: Easing.InOutQuad }
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 80
                height: 80
                radius: 40
                color: "#FF151922"
                border.width: 2
                border.color: root.accentColor
            }
            KitBusyIndicator {
                anchors.centerIn: parent
                width: 56
                height: 56
                running: true
                Material.accent: root.accentColor
            }
        }

        Text {
            Layout.fillWidth: true
            text: root.state.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.family: AppTypography.handwrittenFamily(text)
            font.pixelSize: 30
            font.weight: Font.Bold
            color: "white"
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            text: root.state.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            color: Qt.rgba(1, 1, 1, 0.7)
            wrapMode: Text.WordWrap
        }

        // The console.
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            radius: 14
            color: "#CC000000"
            border.color: Qt.rgba(1, 1, 1, 0.08)
            Column {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 8
                Repeater {
                    model: shownLines
                    Row {
                        id: line
                        required property string text
                        required property int duration
                        required property int index
                        readonly property bool newest: index === shownLines.count - 1
                        property int elapsed: 0
                        // A line being destroyed with the page has no parent any more.
                        width: parent ? parent.width : 0
                        spacing: 8
                        opacity: root.state.lineOpacity(text.length, elapsed)
                        NumberAnimation on elapsed { from: 0; to: line.duration; duration: line.duration }
                        Text {
                            text: "chevron_right"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 14
                            color: root.accentColor
                        }
                        Text {
                            width: parent.width - 22
                            text: line.text.substring(0, root.state.typedLength(line.text.length, line.elapsed))
                                  + (line.newest ? " █" : "")
                            textFormat: Text.PlainText
                            font.family: "Noto Sans Mono"
                            font.pixelSize: 13
                            color: line.newest ? "white" : Qt.rgba(1, 1, 1, 0.6)
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }
    }
}
