import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The add/edit subject form: a preview circle, the name, the 18-colour palette and the custom
// colour picker. It closes with true after a save. The view-model validates and stores.
Item {
    id: sheet
    // The edited subject's id as text; "" for a new subject.
    property string subjectId: ""
    readonly property AddSubjectSheetState state: AddSubjectSheetState {}
    readonly property color tone: palette.toColor(sheet.state.color)
    implicitHeight: form.implicitHeight + 48
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: {
        if (sheet.subjectId !== "")
            sheet.state.subjectId = sheet.subjectId
    }
    Connections {
        target: sheet.state
        function onSaved() { Sheet.close(true) }
    }
    ColorPickerModel { id: pickerModel }
    Binding { target: pickerModel; property: "argb"; value: sheet.state.color }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: form
            x: 24
            y: 0
            width: sheet.width - 48
            spacing: 0

            Text {
                Layout.fillWidth: true
                text: sheet.state.editing ? L10n.addSubjectTitleEdit : L10n.addSubjectTitleNew
                font.pixelSize: 24
                font.bold: true
                color: AppTheme.text
            }
            Item {
                Layout.topMargin: 24
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 80
                implicitHeight: 84
                Rectangle {
                    y: 4
                    width: 80
                    height: 80
                    radius: 40
                    color: Qt.rgba(sheet.tone.r, sheet.tone.g, sheet.tone.b, 0.4)
                }
                Rectangle {
                    width: 80
                    height: 80
                    radius: 40
                    color: sheet.tone
                    Text {
                        anchors.centerIn: parent
                        text: sheet.state.preview
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 36
                        font.bold: true
                    }
                }
            }
            TextField {
                id: nameField
                objectName: "subjectNameField"
                Layout.topMargin: 24
                Layout.fillWidth: true
                placeholderText: L10n.addSubjectNameHint
                text: sheet.state.name
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextEdited: sheet.state.name = text
                leftPadding: 44
                rightPadding: 14
                topPadding: 22
                bottomPadding: 10
                background: Rectangle {
                    radius: 12
                    color: "white"
                    border.width: nameField.activeFocus ? 2 : 1
                    border.color: sheet.state.nameError ? "#FFE53935" : (nameField.activeFocus ? sheet.tone : "#FFBDBDBD")
                }
                Text {
                    x: nameField.mirrored ? nameField.width - width - 14 : 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "book"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 20
                    color: "#FF757575"
                }
                Text {
                    x: nameField.mirrored ? nameField.width - width - 44 : 44
                    y: 6
                    text: L10n.addSubjectNameLabel
                    font.pixelSize: 12
                    color: sheet.state.nameError ? "#FFE53935" : "#FF757575"
                }
            }
            Text {
                visible: sheet.state.nameError
                Layout.topMargin: 4
                Layout.leftMargin: 14
                text: L10n.addSubjectNameValidation
                font.pixelSize: 12
                color: "#FFE53935"
            }
            Text {
                Layout.topMargin: 24
                text: L10n.addSubjectColorTitle
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppTheme.text
            }
            ColorPaletteGrid {
                id: palette
                Layout.topMargin: 12
                Layout.fillWidth: true
                model: pickerModel
                onPicked: function(argb) { sheet.state.color = argb }
            }
            KitButton {
                Layout.topMargin: 16
                Layout.fillWidth: true
                role: KitButton.Secondary
                iconName: "palette"
                text: L10n.addSubjectCustomColorButton
                onClicked: sheet.state.pickCustomColor()
            }
            RowLayout {
                Layout.topMargin: 32
                Layout.fillWidth: true
                spacing: 12
                KitButton {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    role: KitButton.Secondary
                    enabled: !sheet.state.saving
                    text: L10n.cancel
                    onClicked: Sheet.close()
                }
                KitButton {
                    id: saveButton
                    objectName: "saveSubjectButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    accent: sheet.tone
                    text: sheet.state.editing ? L10n.save : L10n.addPeriodButtonAdd
                    busy: sheet.state.saving
                    enabled: !sheet.state.saving
                    onClicked: sheet.state.save()
                }
            }
        }
    }
}
