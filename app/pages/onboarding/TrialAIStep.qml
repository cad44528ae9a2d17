import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The AI trial: three try-outs (camera, chat, study material) on pages of their own; one that
// is completed ends the trial, "Skip for now" skips it.
Item {
    id: step
    property var subject: null
    signal completed()
    signal failed()
    signal skipped()

    readonly property TrialAIStepState state: TrialAIStepState {
        subject: step.subject
        onCompleted: step.completed()
        onFailed: step.failed()
        onSkipped: step.skipped()
    }

    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1)
    }

    Text { x: step.width - 140; y: 20; text: "🤖"; font.pixelSize: 110; opacity: 0.12; rotation: 12 }
    Text { x: -20; y: step.height * 0.5; text: "💡"; font.pixelSize: 120; opacity: 0.08; rotation: -14 }

    Flickable {
        contentWidth: width
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 8
            width: parent.width - 48
            spacing: 14

            OnboardingTitle {
                Layout.fillWidth: true
                title: L10n.onboardingTrialAITitle
                subtitle: L10n.onboardingTrialAISubtitle
                titleSize: 30
                doodleType: DoodlePainter.Highlight
                doodleColor: "#40A855F7"
            }
            MascotWidget {
                Layout.alignment: Qt.AlignHCenter
                size: 120
                mascotState: MascotPose.AiPowered
            }
            Repeater {
                model: step.state.options
                AbstractButton {
                    id: option
                    required property var modelData
                    readonly property color tone: step.argb(modelData.color)
                    objectName: "aiTrial_" + modelData.kind
                    Layout.fillWidth: true
                    // At least 84; taller when the two-line subtitle needs it (Arabic lines are taller).
                    implicitHeight: Math.max(84, implicitContentHeight + 24)
                    onClicked: step.state.open(modelData.kind)
                    background: Rectangle {
                        radius: 18
                        color: option.down ? Qt.rgba(option.tone.r, option.tone.g, option.tone.b, 0.12) : "white"
                        border.width: 1.5
                        border.color: Qt.rgba(option.tone.r, option.tone.g, option.tone.b, 0.4)
                    }
                    contentItem: RowLayout {
                        spacing: 14
                        Rectangle {
                            Layout.leftMargin: 14
                            Layout.preferredWidth: 52
                            Layout.preferredHeight: 52
                            radius: 16
                            color: Qt.rgba(option.tone.r, option.tone.g, option.tone.b, 0.15)
                            Text { anchors.centerIn: parent; textFormat: Text.PlainText; text: option.modelData.emoji; font.pixelSize: 26 }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: option.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 17
                                font.bold: true
                                color: "#FF2C3E50"
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: option.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: "#FF5D6D7E"
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        Text {
                            Layout.rightMargin: 14
                            text: step.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 24
                            color: option.tone
                        }
                    }
                }
            }
            TrialSkipButton { onClicked: step.state.skip() }
        }
    }
}
