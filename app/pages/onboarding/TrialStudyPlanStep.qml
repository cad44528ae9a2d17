import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The "first study plan" trial: subject, difficulty and anxiety, then the generator plans a test
// a week from now; the plan saved from the preview reports completed, backing out reports failed.
Item {
    id: step
    property var selectedSubjects: []
    signal completed()
    signal failed()
    signal skipped()
    property bool contentShown: OnboardingMotion.reducedMotion
    readonly property color accent: "#FF667EEA"
    readonly property bool subjectChosen: state.selectedSubjectId !== ""

    readonly property TrialStudyPlanStepState state: TrialStudyPlanStepState {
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

    DriftingEmoji { restX: step.width - 150; restY: 10; text: "📚"; font.pixelSize: 120; opacity: 0.12; rotation: 12 }
    DriftingEmoji { restX: -20; restY: step.height * 0.45; fromX: -80; fromY: 80; text: "💡"; font.pixelSize: 140; opacity: 0.08; rotation: -14 }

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
            height: parent.height - bottomArea.height - 24
            contentHeight: form.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: form
                x: 24
                y: 8
                width: parent.width - 48
                spacing: 16

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    OnboardingTitle {
                        Layout.fillWidth: true
                        alignment: Qt.AlignLeft
                        titleSize: 28
                        title: L10n.onboardingTrialStudyPlanTitle
                        subtitle: L10n.onboardingTrialStudyPlanSubtitle
                        doodleType: DoodlePainter.Highlight
                        doodleColor: "#4D667EEA"
                    }
                    MascotWidget { size: 150; mascotState: MascotPose.Writing }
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

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: ratings.implicitHeight + 32
                    radius: 16
                    color: "white"
                    border.color: "#FFE3E8EE"
                    ColumnLayout {
                        id: ratings
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 16
                        StarRatingRow {
                            objectName: "difficulty"
                            Layout.fillWidth: true
                            label: L10n.studyPlanConfigDifficultyLabel
                            valueText: step.state.difficultyLabel
                            value: step.state.difficulty
                            tint: step.accent
                            onRated: function(value) { step.state.difficulty = value }
                        }
                        StarRatingRow {
                            objectName: "anxiety"
                            Layout.fillWidth: true
                            label: L10n.studyPlanConfigAnxietyLabel
                            valueText: step.state.anxietyLabel
                            value: step.state.anxiety
                            tint: step.accent
                            onRated: function(value) { step.state.anxiety = value }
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
                id: generateButton
                objectName: "trialGenerate"
                Layout.fillWidth: true
                implicitHeight: 56
                enabled: step.state.canGenerate
                opacity: step.subjectChosen ? 1 : 0.5
                Behavior on opacity { enabled: !OnboardingMotion.reducedMotion; NumberAnimation { duration: 200 } }
                onClicked: step.state.generate()
                background: Rectangle {
                    radius: 16
                    color: generateButton.down ? Qt.darker(step.accent, 1.1) : step.accent
                }
                contentItem: RowLayout {
                    spacing: 4
                    Item { Layout.fillWidth: true }
                    KitBusyIndicator {
                        visible: step.state.generating
                        running: visible
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Material.accent: "white"
                    }
                    Text {
                        visible: !step.state.generating
                        text: "auto_awesome"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 22
                        color: "white"
                    }
                    Text { visible: !step.state.generating; text: L10n.onboardingTrialStudyPlanCTA; font.pixelSize: 18; font.bold: true; color: "white" }
                    Item { Layout.fillWidth: true }
                }
            }
            Text {
                Layout.fillWidth: true
                visible: !step.subjectChosen
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.studyPlanConfigReminderWarning
                font.pixelSize: 13
                color: "#FFE53935"
            }
        }
    }
}
