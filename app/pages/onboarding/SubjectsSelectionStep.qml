import QtQuick
import QtQuick.Layouts
import Quillora

// The subject question: the catalogue in the picker; a student who has not picked anything yet
// starts with the usual subjects selected.
Item {
    id: step
    property var selectedSubjects: []
    signal subjectsEdited(var subjects)
    property bool headerShown: OnboardingMotion.reducedMotion
    property bool listShown: OnboardingMotion.reducedMotion

    readonly property SubjectsSelectionStepState state: SubjectsSelectionStepState {
        selectedSubjects: step.selectedSubjects
        onSubjectsChanged: function(subjects) { step.subjectsEdited(subjects) }
    }

    Timer { id: listLater; interval: 140; onTriggered: step.listShown = true }
    Timer { id: startLater; interval: 0; onTriggered: step.state.start() }
    Component.onCompleted: {
        startLater.start()
        if (!OnboardingMotion.reducedMotion) {
            headerShown = true
            listLater.start()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        spacing: 16

        EntranceItem {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight
            shown: step.headerShown
            OnboardingTitle {
                id: header
                width: parent.width
                title: L10n.onboardingSubjectsSelectionTitle
                subtitle: L10n.onboardingSubjectsSelectionSubtitle
            }
        }
        EntranceItem {
            Layout.fillWidth: true
            Layout.fillHeight: true
            shown: step.listShown
            SubjectSelectorWidget {
                width: parent.width
                height: parent.height
                allSubjects: step.state.catalogue
                selectedSubjects: step.selectedSubjects
                reducedMotion: OnboardingMotion.reducedMotion
                bottomInset: 110
                onSelectionEdited: function(subjects) { step.subjectsEdited(subjects) }
            }
        }
    }
}
