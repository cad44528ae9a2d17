import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The "first homework" trial: subject, description and due date; Save reports completed (or
// failed when the event cannot be stored), Skip reports skipped.
Item {
    id: step
    property var selectedSubjects: []
    signal completed()
    signal failed()
    signal skipped()
    property bool contentShown: OnboardingMotion.reducedMotion
    readonly property color accent: "#FF22C55E"

    readonly property TrialEventStepState state: TrialEventStepState {
        selectedSubjects: step.selectedSubjects
        onCompleted: step.completed()
        onFailed: step.failed()
        onSkipped: step.skipped()
    }

    Timer { id: showLater; interval: 80; onTriggered: step.contentShown = true }
    Component.onCompleted: {
        state.start()
        if (!OnboardingMotion.reducedMotion)
            showLater.start()
    }

    component DateChip: AbstractButton {
        id: chip
        property bool selected: false
        property string glyph: ""
        implicitHeight: 40
        leftPadding: 14
        rightPadding: 14
        background: Rectangle {
            radius: 20
            color: chip.selected ? "#2622C55E" : "white"
            border.width: 1
            border.color: chip.selected ? "#FF22C55E" : "#FFD6DCE4"
        }
        contentItem: RowLayout {
            spacing: 6
            Text {
                visible: chip.glyph !== ""
                text: chip.glyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 18
                color: chip.selected ? "#FF16A34A" : "#FF757575"
            }
            Text {
                visible: chip.text !== ""
                text: chip.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: chip.selected ? Font.Bold : Font.Medium
                color: chip.selected ? "#FF16A34A" : "#FF757575"
            }
        }
    }

    DriftingEmoji { restX: step.width - 150; restY: 10; text: "📝"; font.pixelSize: 120; opacity: 0.12; rotation: 12 }
    DriftingEmoji { restX: -20; restY: step.height * 0.45; fromX: -80; fromY: 80; text: "✅"; font.pixelSize: 140; opacity: 0.08; rotation: -14 }

    EntranceItem {
        anchors.fill: parent
        implicitHeight: 0
        shown: step.contentShown
        slideFraction: 0.06
        fadeDuration: 260
        slideDuration: 300

        Flickable {
            objectName: "trialForm"
            contentWidth: width
            width: parent.width
            // Ends where the footer starts: the footer sits 24 above the bottom edge.
            height: bottomArea.y
            contentHeight: form.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: form
                x: 24
                y: 8
                width: parent.width - 48
                spacing: 14

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    OnboardingTitle {
                        Layout.fillWidth: true
                        alignment: Qt.AlignLeft
                        titleSize: 28
                        title: L10n.onboardingTrialEventTitle
                        subtitle: L10n.onboardingTrialEventSubtitle
                        doodleType: DoodlePainter.Highlight
                        doodleColor: "#4D22C55E"
                    }
                    MascotWidget { size: 130; mascotState: MascotPose.Writing }
                }

                KitBusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    visible: step.state.loadingSubjects
                    running: visible
                    Material.accent: step.accent
                }
                TrialSubjectDropdown {
                    objectName: "trialSubject"
                    Layout.fillWidth: true
                    visible: !step.state.loadingSubjects && step.state.subjects.length > 0
                    subjects: step.state.subjects
                    selectedId: step.state.selectedSubjectId
                    tint: step.accent
                    onChosen: function(id) { step.state.selectedSubjectId = id }
                }

                TextArea {
                    id: description
                    objectName: "trialDescription"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(56, Math.min(contentHeight + topPadding + bottomPadding, 3 * 22 + 32))
                    placeholderText: L10n.onboardingTrialEventDescHint
                    text: step.state.description
                    onTextChanged: step.state.description = text
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 16
                    color: "#FF2C3E50"
                    padding: 16
                    background: Rectangle {
                        radius: 14
                        color: "white"
                        border.width: description.activeFocus ? 2 : 1
                        border.color: description.activeFocus ? step.accent : "#FFD6DCE4"
                    }
                }

                Flickable {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 40
                    contentWidth: chips.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Row {
                        id: chips
                        spacing: 8
                        Repeater {
                            model: step.state.quickChoices
                            DateChip {
                                required property var modelData
                                required property int index
                                objectName: "quickDate" + index
                                text: modelData.label
                                selected: modelData.selected
                                onClicked: step.state.chooseQuick(index)
                            }
                        }
                        DateChip {
                            objectName: "customDate"
                            glyph: "calendar_today"
                            text: step.state.customDateLabel
                            selected: step.state.customDateSelected
                            onClicked: step.state.pickDate()
                        }
                    }
                }
            }
        }

        ColumnLayout {
            id: bottomArea
            width: parent.width - 48
            x: 24
            y: parent.height - height - 24
            spacing: 6
            TrialSkipButton { onClicked: step.state.skip() }
            AbstractButton {
                objectName: "trialSave"
                Layout.fillWidth: true
                implicitHeight: 56
                enabled: !step.state.saving
                onClicked: step.state.save()
                background: Rectangle {
                    radius: 16
                    color: parent.down ? Qt.darker(step.accent, 1.1) : step.accent
                    opacity: parent.enabled ? 1 : 0.6
                }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    KitBusyIndicator {
                        visible: step.state.saving
                        running: visible
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Material.accent: "white"
                    }
                    Text {
                        visible: !step.state.saving
                        text: "check_circle"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 22
                        color: "white"
                    }
                    Text { text: L10n.onboardingTrialEventCTA; font.pixelSize: 18; font.bold: true; color: "white" }
                    Item { Layout.fillWidth: true }
                }
            }
        }
    }
}
