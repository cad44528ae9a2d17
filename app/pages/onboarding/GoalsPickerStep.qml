import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The goal question: two cards; a tap picks that goal and the wizard moves on by itself.
Item {
    id: step
    property var selectedGoals: []
    signal goalsEdited(var goals)
    signal confirmed()
    property bool cardsShown: OnboardingMotion.reducedMotion

    readonly property GoalsPickerStepState state: GoalsPickerStepState {
        selectedGoals: step.selectedGoals
        onGoalsChanged: function(goals) { step.goalsEdited(goals) }
        onConfirmed: step.confirmed()
    }

    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1)
    }

    Component.onCompleted: if (!OnboardingMotion.reducedMotion) cardsShown = true

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        anchors.topMargin: 12
        spacing: 16

        OnboardingTitle {
            Layout.fillWidth: true
            title: L10n.onboardingGoalsPickerTitle
            subtitle: L10n.onboardingGoalsPickerSubtitle
        }
        Item { Layout.preferredHeight: 8 }

        Repeater {
            model: step.state.cards
            EntranceItem {
                id: card
                required property var modelData
                required property int index
                readonly property bool selected: step.state.selectedGoal === modelData.goal
                readonly property color tone: step.argb(modelData.color)
                Layout.fillWidth: true
                // At least 104 high; a title or subtitle that wraps to more lines makes it taller.
                implicitHeight: Math.max(104, cardButton.implicitHeight)
                shown: false
                Timer {
                    running: step.cardsShown
                    interval: 1 + card.index * 120
                    onTriggered: card.shown = true
                }
                Component.onCompleted: if (OnboardingMotion.reducedMotion) shown = true

                AbstractButton {
                    id: cardButton
                    objectName: "goal_" + card.modelData.goal
                    width: parent.width
                    height: card.implicitHeight
                    topPadding: 14
                    bottomPadding: 14
                    onClicked: step.state.select(card.modelData.goal)
                    Accessible.role: Accessible.RadioButton
                    Accessible.checked: card.selected
                    Accessible.name: card.modelData.title
                    background: Rectangle {
                        radius: 20
                        color: card.selected ? Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.12) : "white"
                        border.width: card.selected ? 2.5 : 1
                        border.color: card.selected ? card.tone : "#FFE3E8EE"
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        Rectangle {
                            Layout.leftMargin: 16
                            Layout.preferredWidth: 60
                            Layout.preferredHeight: 60
                            radius: 18
                            color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.15)
                            Text { anchors.centerIn: parent; textFormat: Text.PlainText; text: card.modelData.emoji; font.pixelSize: 30 }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 19
                                font.bold: true
                                color: "#FF2C3E50"
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                color: "#FF5D6D7E"
                                wrapMode: Text.WordWrap
                            }
                        }
                        Text {
                            Layout.rightMargin: 16
                            text: card.selected ? "radio_button_checked" : "radio_button_unchecked"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 26
                            color: card.selected ? card.tone : "#FFB0BEC5"
                        }
                    }
                }
            }
        }
    }
}
