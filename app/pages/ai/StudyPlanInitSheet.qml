import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The start sheet of a new study plan: homework or test, the day, the subject and notes.
// StudyPlanInitSheetState decides; Continue closes the sheet with the values.
Item {
    id: root
    readonly property StudyPlanInitSheetState state: StudyPlanInitSheetState {
        onCloseRequested: function(result) { Sheet.close(result) }
    }
    readonly property color accent: state.accentColor
    Component.onCompleted: state.start()
    implicitHeight: Math.min(content.implicitHeight + 48, (Window.window ? Window.window.height : 800) * 0.92)

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    component TypeButton: Rectangle {
        id: typeButton
        property string value: ""
        property string label: ""
        property color tint: "#FF9E9E9E"
        readonly property bool selected: root.state.category === value
        Layout.fillWidth: true
        implicitHeight: 48
        radius: 12
        color: selected ? tint : "transparent"
        border.color: tint
        Behavior on color { ColorAnimation { duration: 200 } }
        Text {
            anchors.centerIn: parent
            text: typeButton.label
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: typeButton.selected ? "white" : typeButton.tint
        }
        TapHandler { onTapped: root.state.selectCategory(typeButton.value) }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: content
            width: parent.width
            spacing: 14

            RowLayout {
                spacing: 12
                Text { text: "auto_awesome"; font.family: AppTheme.iconFontFamily; font.pixelSize: 28; color: root.accent }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; text: L10n.addEventGeneratePlanTitle; font.pixelSize: 20; font.weight: Font.Bold; color: AppTheme.text; wrapMode: Text.WordWrap }
                    Text { Layout.fillWidth: true; text: L10n.studyPlanInitSubtitle; font.pixelSize: 13; color: AppTheme.secondaryText; wrapMode: Text.WordWrap }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                TypeButton { value: "homework"; label: L10n.studyPlanInitTypeHomework; tint: "#FFFF9800" }
                TypeButton { value: "test"; label: L10n.studyPlanInitTypeTest; tint: "#FFF44336" }
            }

            Text { text: L10n.studyPlanInitDateLabel; font.pixelSize: 14; font.weight: Font.DemiBold; color: AppTheme.text }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 48
                radius: 12
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.08)
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    Text { text: "calendar_today"; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: root.accent }
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: root.state.dateText; font.pixelSize: 15; color: AppTheme.text; elide: Text.ElideRight }
                }
                TapHandler { onTapped: root.state.pickDate() }
            }

            Text { text: L10n.studyPlanInitSubjectLabel + " *"; font.pixelSize: 14; font.weight: Font.DemiBold; color: AppTheme.text }
            ComboBox {
                id: subjectBox
                // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
                popup.modal: true
                popup.dim: false
                popup.onAboutToShow: Sheet.setPopupOpen(true)
                popup.onAboutToHide: Sheet.setPopupOpen(false)
                Layout.fillWidth: true
                model: root.state.subjectItems
                textRole: "name"
                valueRole: "value"
                currentIndex: root.state.subjectIndex
                displayText: currentIndex < 0 ? L10n.selectSubject : currentText
                onActivated: function(index) { root.state.selectSubject(root.state.subjectItems[index].value) }
                delegate: ItemDelegate {
                    // The list lies in the window's overlay: it is mirrored here as the sheet is.
                    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                    LayoutMirroring.childrenInherit: true
                    required property var modelData
                    required property int index
                    width: subjectBox.width
                    contentItem: Row {
                        spacing: 10
                        Rectangle { width: 12; height: 12; radius: 6; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
                        Text { textFormat: Text.PlainText; text: modelData.name; font.pixelSize: 15; color: AppTheme.text; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            Text {
                visible: root.state.subjectError !== ""
                text: root.state.subjectError
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: AppTheme.error
            }

            Text { text: L10n.studyPlanInitNotesLabel; font.pixelSize: 14; font.weight: Font.DemiBold; color: AppTheme.text }
            TextArea {
                objectName: "planNotesField"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(implicitHeight, 4 * 20 + 28)
                text: root.state.notes
                onTextChanged: root.state.notes = text
                placeholderText: L10n.studyPlanInitAddNotes
                wrapMode: TextEdit.Wrap
                font.pixelSize: 15
                // The text keeps off the edges of its box.
                padding: 14
                background: Rectangle { radius: 12; color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.05) }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                KitButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    role: KitButton.Secondary
                    text: L10n.cancel
                    onClicked: Sheet.close()
                }
                KitButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    accent: root.accent
                    text: L10n.studyPlanInitContinue
                    onClicked: root.state.continueToPlan()
                }
            }
        }
    }
}
