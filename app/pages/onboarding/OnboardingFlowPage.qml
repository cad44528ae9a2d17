import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The first-run wizard: squared paper under a pager of step pages the student cannot swipe, a
// header with back, page dots and (on trials) skip, the shared bottom button and a dimming layer
// while the answers are stored. The view-model decides the steps and the buttons; `finished`
// tells the gate to show the home page.
Item {
    id: page
    objectName: "onboardingFlow"
    // Records of an earlier installation exist on this device.
    property bool isLegacyMigrated: false
    signal finished()
    // Right-to-left languages mirror the whole wizard (also where it is shown on its own).
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property OnboardingFlowPageState state: OnboardingFlowPageState {
        isLegacyMigrated: page.isLegacyMigrated
        onFinished: page.finished()
        onFocusCleared: page.forceActiveFocus()
    }

    Component.onCompleted: state.start()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground {
            anchors.fill: parent
            color: "#FF2196F3"
            gridOpacity: 0.1
            spacing: 25
        }
    }

    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.15

        KitBusyIndicator {
            anchors.centerIn: parent
            visible: page.state.loading
            running: visible
            Material.accent: "#FF667EEA"
        }

        // Header: back, the page dots, skip.
        RowLayout {
            id: header
            z: 1
            visible: !page.state.loading
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            height: 48
            spacing: 8

            Item {
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                AbstractButton {
                    objectName: "onboardingBack"
                    anchors.centerIn: parent
                    visible: page.state.backShown
                    width: 44
                    height: 44
                    onClicked: page.state.previousPage()
                    Accessible.name: L10n.onboardingTrialCameraBtnBack
                    background: Rectangle {
                        radius: 22
                        color: parent.down ? "#FFF0F0F0" : "white"
                        border.color: "#FFE3E8EE"
                    }
                    contentItem: Text {
                        text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 22
                        color: "#FF2C3E50"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Item { Layout.fillWidth: true; Layout.preferredHeight: 48
                ListView {
                    id: dots
                    anchors.centerIn: parent
                    width: Math.min(count, 5) * 8 + (Math.min(count, 5) - 1) * 6
                    height: 8
                    orientation: ListView.Horizontal
                    interactive: false
                    LayoutMirroring.enabled: false
                    spacing: 6
                    model: page.state.stepKeys.length
                    currentIndex: page.state.currentIndex
                    highlightRangeMode: ListView.ApplyRange
                    preferredHighlightBegin: 2 * 14
                    preferredHighlightEnd: 3 * 14 - 6
                    highlightMoveDuration: OnboardingMotion.reducedMotion ? 0 : 250
                    delegate: Rectangle {
                        required property int index
                        width: 8
                        height: 8
                        radius: 4
                        color: index === page.state.currentIndex ? "#FF667EEA" : "#FFE0E0E0"
                    }
                }
            }
            Item {
                Layout.preferredWidth: Math.max(48, skip.implicitWidth)
                Layout.preferredHeight: 48
                AbstractButton {
                    id: skip
                    objectName: "onboardingSkip"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: page.state.skipShown
                    implicitWidth: skipLabel.implicitWidth + 16
                    implicitHeight: 40
                    onClicked: page.state.trialSkipped()
                    contentItem: Text {
                        id: skipLabel
                        text: L10n.onboardingTrialSkip
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: "#FF757575"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }

        // The step pages, side by side; only the view-model moves between them.
        ListView {
            id: pager
            objectName: "onboardingPager"
            visible: !page.state.loading
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.topMargin: 4
            orientation: ListView.Horizontal
            interactive: false
            // No clipping: the pages span the window's width, so its edges cut them, and the soft
            // decorations of a page may reach up behind the header.
            clip: false
            // The pager itself runs left to right in every language; the pages mirror.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            model: page.state.stepModel
            highlightRangeMode: ListView.StrictlyEnforceRange
            preferredHighlightBegin: 0
            preferredHighlightEnd: width
            highlightMoveVelocity: -1
            highlightMoveDuration: page.state.pagerAnimated && !OnboardingMotion.reducedMotion ? 300 : 0
            cacheBuffer: width
            boundsBehavior: Flickable.StopAtBounds

            function follow() {
                if (currentIndex !== page.state.currentIndex)
                    currentIndex = page.state.currentIndex
            }
            Connections {
                target: page.state
                function onChanged() { pager.follow() }
            }
            Component.onCompleted: follow()

            // A step page exists only while it is the current one (and for the slide out of it), so
            // it is built when the student reaches it: its entrance plays then, and again when the
            // student comes back, and it shows the answers given up to that moment.
            delegate: Loader {
                id: slot
                required property string stepKey
                required property int index
                width: pager.width
                height: pager.height
                LayoutMirroring.enabled: page.LayoutMirroring.enabled
                LayoutMirroring.childrenInherit: true
                readonly property bool active_: index === page.state.currentIndex && !page.state.loading
                property bool leaving: false
                active: active_ || leaving
                sourceComponent: page.componentFor(stepKey)
                onActive_Changed: {
                    if (active_) {
                        leftTimer.stop()
                        if (leaving) {
                            // Back on a page still sliding out: build it afresh.
                            leaving = false
                            sourceComponent = null
                            sourceComponent = page.componentFor(stepKey)
                        }
                    } else if (status !== Loader.Null) {
                        leaving = true
                        leftTimer.restart()
                    }
                }
                Timer {
                    id: leftTimer
                    interval: 450
                    onTriggered: slot.leaving = false
                }
            }
        }

        // The shared call to action.
        AbstractButton {
            id: bottomButton
            objectName: "onboardingContinue"
            visible: !page.state.loading && page.state.bottomShown
            enabled: page.state.bottomEnabled
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            height: 56
            onClicked: page.state.nextPage()
            background: Rectangle {
                radius: 16
                color: !bottomButton.enabled ? "#FFE0E0E0" : (bottomButton.down ? Qt.darker("#FF667EEA", 1.1) : "#FF667EEA")
            }
            contentItem: Text {
                text: page.state.onLastPage ? L10n.onboardingStart : L10n.onboardingContinue
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 18
                font.bold: true
                color: "white"
            }
        }
    }

    // While the answers are stored.
    Rectangle {
        anchors.fill: parent
        visible: page.state.completing
        color: "#8A000000"
        MouseArea { anchors.fill: parent }
        KitBusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Material.accent: "white"
        }
    }

    function componentFor(key) {
        switch (key) {
        case "school_level": return schoolLevelPage
        case "statistics": return statisticsPage
        case "subjects_selection": return subjectsPage
        case "subject_statistics": return subjectStatisticsPage
        case "goals_picker": return goalsPage
        case "feature_study_plan": return featureStudyPlanPage
        case "feature_tasks": return featureTasksPage
        case "feature_ai": return featureAiPage
        case "trial_study_plan": return trialStudyPlanPage
        case "trial_ai": return trialAiPage
        case "trial_event": return trialEventPage
        case "trial_completed": return trialCompletedPage
        case "trial_failed": return trialFailedPage
        case "trial_skipped": return trialSkippedPage
        case "reviews": return reviewsPage
        case "rate_app": return rateAppPage
        case "notification_permission": return notificationPage
        default: return emptyPage
        }
    }

    Component {
        id: schoolLevelPage
        SchoolLevelStep {
            selectedLevel: page.state.schoolLevel
            onLevelSelected: function(level) { page.state.setSchoolLevel(level) }
        }
    }
    Component {
        id: statisticsPage
        StatisticsStep { schoolLevel: page.state.schoolLevel }
    }
    Component {
        id: subjectsPage
        SubjectsSelectionStep {
            selectedSubjects: page.state.selectedSubjects
            onSubjectsEdited: function(subjects) { page.state.setSelectedSubjects(subjects) }
        }
    }
    Component {
        id: subjectStatisticsPage
        SubjectStatisticsStep {
            selectedSubjects: page.state.selectedSubjects
            isActive: parent !== null && parent.active_ === true
        }
    }
    Component {
        id: goalsPage
        GoalsPickerStep {
            selectedGoals: page.state.selectedGoals
            onGoalsEdited: function(goals) { page.state.setGoals(goals) }
            onConfirmed: page.state.goalConfirmed()
        }
    }
    Component {
        id: featureStudyPlanPage
        FeatureHighlightStep { goal: "studyPlan" }
    }
    Component {
        id: featureTasksPage
        FeatureHighlightStep { goal: "tasks" }
    }
    Component {
        id: featureAiPage
        FeatureHighlightStep { goal: "ai" }
    }
    Component {
        id: trialStudyPlanPage
        TrialStudyPlanStep {
            selectedSubjects: page.state.selectedSubjects
            onCompleted: page.state.trialCompleted()
            onFailed: page.state.trialFailed()
            onSkipped: page.state.trialSkipped()
        }
    }
    Component {
        id: trialAiPage
        TrialAIStep {
            subject: page.state.firstSubject
            onCompleted: page.state.trialCompleted()
            onFailed: page.state.trialFailed()
            onSkipped: page.state.trialSkipped()
        }
    }
    Component {
        id: trialEventPage
        TrialEventStep {
            selectedSubjects: page.state.selectedSubjects
            onCompleted: page.state.trialCompleted()
            onFailed: page.state.trialFailed()
            onSkipped: page.state.trialSkipped()
        }
    }
    Component {
        id: trialCompletedPage
        TrialCompletedStep { onContinueClicked: page.state.nextPage() }
    }
    Component {
        id: trialFailedPage
        TrialFailedStep { onContinueClicked: page.state.nextPage() }
    }
    Component {
        id: trialSkippedPage
        TrialSkippedStep { onContinueClicked: page.state.nextPage() }
    }
    Component {
        id: reviewsPage
        ReviewsStep { schoolLevel: page.state.schoolLevel }
    }
    Component {
        id: rateAppPage
        RateAppStep { onContinueClicked: page.state.nextPage() }
    }
    Component {
        id: notificationPage
        NotificationPermissionStep {
            origin: "onboarding_notification_permission"
            onContinueClicked: page.state.nextPage()
        }
    }
    Component {
        id: emptyPage
        Item {}
    }
}
