import QtQuick
import QtQuick.Layouts
import Quillora

// What a chosen goal brings: label, title, subtitle and three bullets, with the goal's emoji
// drifting in behind.
Item {
    id: step
    property string goal: ""
    property int bulletsShown: OnboardingMotion.reducedMotion ? 3 : 0

    readonly property FeatureHighlightStepState state: FeatureHighlightStepState { goal: step.goal }
    readonly property var feature: state.feature
    readonly property color tone: feature.color !== undefined
        ? Qt.rgba(((feature.color >> 16) & 255) / 255, ((feature.color >> 8) & 255) / 255, (feature.color & 255) / 255, 1)
        : "#FF667EEA"

    Timer {
        interval: 150
        repeat: true
        running: step.bulletsShown < 3
        onTriggered: step.bulletsShown += 1
    }

    // The large emoji, three times, rotated, sliding in.
    Repeater {
        model: [{ x: 0.72, y: 0.05, r: 14, s: 96, d: 1000 }, { x: -0.06, y: 0.42, r: -18, s: 72, d: 1250 },
                { x: 0.78, y: 0.62, r: 24, s: 64, d: 1500 }]
        Text {
            required property var modelData
            text: step.feature.emoji !== undefined ? step.feature.emoji : ""
            textFormat: Text.PlainText
            font.pixelSize: modelData.s
            rotation: modelData.r
            opacity: 0.18
            x: step.width * modelData.x + (OnboardingMotion.reducedMotion ? 0 : slide)
            y: step.height * modelData.y
            property real slide: 60
            NumberAnimation on slide {
                running: !OnboardingMotion.reducedMotion
                to: 0
                duration: modelData.d
                easing.type: Easing.OutCubic
            }
        }
    }

    Flickable {
        contentWidth: width
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24 + 120
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: labelText.implicitWidth + 28
                implicitHeight: 32
                radius: 16
                color: Qt.rgba(step.tone.r, step.tone.g, step.tone.b, 0.15)
                Text {
                    id: labelText
                    anchors.centerIn: parent
                    text: step.feature.label !== undefined ? step.feature.label : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.bold: true
                    color: step.tone
                }
            }
            OnboardingTitle {
                Layout.fillWidth: true
                title: step.feature.title !== undefined ? step.feature.title : ""
                subtitle: step.feature.subtitle !== undefined ? step.feature.subtitle : ""
                titleSize: 34
                doodleType: DoodlePainter.Highlight
                doodleColor: Qt.rgba(step.tone.r, step.tone.g, step.tone.b, 0.25)
            }
            Item { Layout.preferredHeight: 8 }
            Repeater {
                model: step.feature.bullets !== undefined ? step.feature.bullets : []
                EntranceItem {
                    id: bulletItem
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: bulletCard.implicitHeight
                    shown: step.bulletsShown > index
                    Rectangle {
                        id: bulletCard
                        width: parent.width
                        implicitHeight: bulletRow.implicitHeight + 28
                        radius: 16
                        color: "white"
                        border.color: "#FFE3E8EE"
                        RowLayout {
                            id: bulletRow
                            anchors.fill: parent
                            anchors.margins: 14
                            spacing: 12
                            Text { textFormat: Text.PlainText; text: bulletItem.modelData.emoji; font.pixelSize: 26 }
                            Text {
                                Layout.fillWidth: true
                                text: bulletItem.modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: 16
                                font.weight: Font.Medium
                                color: "#FF2C3E50"
                            }
                        }
                    }
                }
            }
        }
    }
}
