import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A new profile's subjects: the shared subject picker over the catalogue with the current choice;
// Save closes the page with the chosen subjects' rows, the back button without a result.
Item {
    id: page
    implicitHeight: 100000
    readonly property SelectSubjectsPageState state: SelectSubjectsPageState {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }
    PaperTextureOverlay { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.topMargin: 12
            spacing: 8
            RoundIconButton {
                glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: Sheet.close()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.onboardingSubjectsSelectionTitle
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
                wrapMode: Text.WordWrap
            }
        }
        SubjectSelectorWidget {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            allSubjects: page.state.catalogue
            selectedSubjects: page.state.selectedSubjects
            onSelectionEdited: function(subjects) { page.state.selectedSubjects = subjects }
        }
        KitButton {
            objectName: "saveSubjectsButton"
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.preferredHeight: 52
            enabled: page.state.selectedCount > 0
            text: L10n.save + " (" + page.state.selectedCount + ")"
            onClicked: Sheet.close(page.state.selectedRows())
        }
    }
}
