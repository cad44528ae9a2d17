import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The add/edit period form: name, first and last day, grading scale. It closes with true after a
// save. The view-model validates and stores.
Item {
    id: sheet
    // The edited period's id as text; "" for a new period.
    property string periodId: ""
    readonly property AddPeriodSheetState state: AddPeriodSheetState {}
    implicitHeight: form.implicitHeight + 48
    // Sheets live in the window's overlay, outside the page's mirroring.
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: {
        if (sheet.periodId !== "")
            sheet.state.periodId = sheet.periodId
    }
    Connections {
        target: sheet.state
        function onSaved() { Sheet.close(true) }
    }

    component DateBox: AbstractButton {
        id: box
        property string label: ""
        property string value: ""
        Layout.fillWidth: true
        implicitHeight: 64
        background: Rectangle {
            radius: 12
            color: box.down ? "#FFF5F5F5" : "white"
            border.color: "#FFE0E0E0"
        }
        contentItem: RowLayout {
            spacing: 12
            Text {
                Layout.leftMargin: 14
                text: "event"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                color: "#FF4A90E2"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: box.label; font.pixelSize: 12; color: "#FF757575" }
                Text {
                    Layout.fillWidth: true
                    text: box.value !== "" ? box.value : L10n.addPeriodSelectDate
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: box.value !== "" ? Font.DemiBold : Font.Normal
                    color: box.value !== "" ? AppTheme.text : "#FF9E9E9E"
                    elide: Text.ElideRight
                }
            }
            Text {
                Layout.rightMargin: 14
                text: box.mirrored ? "chevron_left" : "chevron_right"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                color: "#FF9E9E9E"
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            x: 24
            y: 8
            width: sheet.width - 48
            spacing: 0

            Text {
                Layout.fillWidth: true
                text: sheet.state.editing ? L10n.addPeriodTitleEdit : L10n.addPeriodTitleNew
                font.pixelSize: 24
                font.bold: true
                color: AppTheme.text
                wrapMode: Text.WordWrap
            }

            TextField {
                id: nameField
                objectName: "periodNameField"
                Layout.topMargin: 24
                Layout.fillWidth: true
                placeholderText: L10n.addPeriodNameHint
                text: sheet.state.name
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: sheet.state.name = text
                background: Rectangle {
                    radius: 12
                    color: "white"
                    border.width: nameField.activeFocus ? 2 : 1
                    border.color: sheet.state.nameError ? "#FFE53935" : (nameField.activeFocus ? "#FF4A90E2" : "#FFBDBDBD")
                }
                leftPadding: 14
                rightPadding: 14
                topPadding: 22
                bottomPadding: 10
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    y: 6
                    text: L10n.addPeriodNameLabel
                    font.pixelSize: 12
                    color: sheet.state.nameError ? "#FFE53935" : "#FF757575"
                }
            }
            Text {
                visible: sheet.state.nameError
                Layout.topMargin: 4
                Layout.leftMargin: 14
                text: L10n.addPeriodNameValidation
                font.pixelSize: 12
                color: "#FFE53935"
            }

            DateBox {
                Layout.topMargin: 20
                label: L10n.addPeriodStartDateLabel
                value: sheet.state.startText
                onClicked: sheet.state.pickStart()
            }
            DateBox {
                Layout.topMargin: 16
                label: L10n.addPeriodEndDateLabel
                value: sheet.state.endText
                onClicked: sheet.state.pickEnd()
            }

            Text {
                Layout.topMargin: 20
                text: L10n.onboardingGradeSystemTitle
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: AppTheme.text
            }
            ComboBox {
                id: systems
                objectName: "gradeSystemBox"
                // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
                popup.modal: true
                popup.dim: false
                popup.onAboutToShow: Sheet.setPopupOpen(true)
                popup.onAboutToHide: Sheet.setPopupOpen(false)
                Layout.topMargin: 8
                Layout.fillWidth: true
                implicitHeight: 52
                // 14 before the text; on the arrow's side (the left in a mirrored sheet) the
                // arrow's width as well, so it never covers the text's end.
                readonly property real arrowRoom: (indicator && indicator.visible ? indicator.width + spacing : 0) + padding
                leftPadding: mirrored ? arrowRoom : 14
                rightPadding: mirrored ? 14 : arrowRoom
                model: sheet.state.gradeSystemNames
                currentIndex: sheet.state.gradeSystemIndex
                onActivated: function(index) { sheet.state.gradeSystemIndex = index }
                delegate: ItemDelegate {
                    // The list lies in the window's overlay: it is mirrored here as the sheet is.
                    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                    LayoutMirroring.childrenInherit: true
                    required property var modelData
                    required property int index
                    objectName: "gradeSystemEntry_" + index
                    width: systems.width
                    text: modelData
                    highlighted: systems.highlightedIndex === index
                }
                background: Rectangle {
                    radius: 12
                    color: "white"
                    border.color: "#FFBDBDBD"
                }
            }

            RowLayout {
                Layout.topMargin: 24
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
                    accent: "#FF4A90E2"
                    text: sheet.state.editing ? L10n.save : L10n.addPeriodButtonAdd
                    busy: sheet.state.saving
                    enabled: !sheet.state.saving
                    onClicked: sheet.state.save()
                }
            }
        }
    }
}
