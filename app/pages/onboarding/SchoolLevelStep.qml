import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The school-level question: six level cards; the card of `selectedLevel` is marked.
Item {
    id: step
    property string selectedLevel: ""
    signal levelSelected(string level)
    property bool headerShown: OnboardingMotion.reducedMotion
    property bool optionsShown: OnboardingMotion.reducedMotion

    readonly property SchoolLevelStepState state: SchoolLevelStepState {}

    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1)
    }

    Timer { id: optionsLater; interval: 120; onTriggered: step.optionsShown = true }
    Component.onCompleted: {
        if (!OnboardingMotion.reducedMotion) {
            headerShown = true
            optionsLater.start()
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
            y: 12
            width: parent.width - 48
            spacing: 10

            EntranceItem {
                Layout.fillWidth: true
                implicitHeight: header.implicitHeight
                shown: step.headerShown
                OnboardingTitle {
                    id: header
                    width: parent.width
                    title: L10n.onboardingSchoolLevelTitle
                    subtitle: L10n.onboardingSchoolLevelSubtitle
                }
            }
            Item { Layout.preferredHeight: 8 }

            Repeater {
                model: step.state.levels
                EntranceItem {
                    id: card
                    required property var modelData
                    required property int index
                    readonly property bool selected: step.selectedLevel === modelData.code
                    readonly property color tone: step.argb(modelData.color)
                    Layout.fillWidth: true
                    // A label of two lines makes the card taller than its usual 68.
                    implicitHeight: Math.max(68, label.implicitHeight + 24)
                    shown: step.optionsShown

                    AbstractButton {
                        objectName: "level_" + card.modelData.code
                        width: parent.width
                        height: card.implicitHeight
                        onClicked: step.levelSelected(card.modelData.code)
                        Accessible.role: Accessible.RadioButton
                        Accessible.checked: card.selected
                        Accessible.name: card.modelData.label
                        background: Rectangle {
                            radius: 16
                            color: card.selected ? Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.1) : "white"
                            border.width: card.selected ? 2 : 1
                            border.color: card.selected ? card.tone : "#FFE3E8EE"
                            Behavior on color { enabled: !OnboardingMotion.reducedMotion; ColorAnimation { duration: 220 } }
                        }
                        contentItem: RowLayout {
                            spacing: 14
                            Rectangle {
                                Layout.leftMargin: 12
                                Layout.preferredWidth: 44
                                Layout.preferredHeight: 44
                                radius: 12
                                color: card.tone
                                Text {
                                    anchors.centerIn: parent
                                    text: card.modelData.icon
                                    textFormat: Text.PlainText
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 24
                                    color: "white"
                                }
                            }
                            // A long level's name ("Sekolah menengah kejuruan") goes on to a second
                            // line: its last words are what tell it from the others.
                            Text {
                                id: label
                                objectName: "levelLabel_" + card.modelData.code
                                Layout.fillWidth: true
                                text: card.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: 17
                                font.weight: card.selected ? Font.Bold : Font.Medium
                                color: "#FF2C3E50"
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.rightMargin: 16
                                text: "check_circle"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 26
                                color: card.tone
                                scale: card.selected ? 1 : 0
                                Behavior on scale { enabled: !OnboardingMotion.reducedMotion; NumberAnimation { duration: 220; easing.type: Easing.OutBack } }
                            }
                        }
                    }
                }
            }
        }
    }
}
