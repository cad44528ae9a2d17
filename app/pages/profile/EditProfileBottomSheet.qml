import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The root student's form: name, school type and class. It closes with true after a save.
Item {
    id: sheet
    property string initialName: ""
    property string initialLevel: ""
    property string initialClass: ""
    readonly property EditProfileSheetState state: EditProfileSheetState {}
    readonly property color accent: "#FF6B5BCC"
    implicitHeight: form.implicitHeight + 48
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: sheet.state.open(sheet.initialName, sheet.initialLevel, sheet.initialClass)
    Connections {
        target: sheet.state
        function onSaved() { Sheet.close(true) }
    }

    component Field: TextField {
        id: field
        Layout.fillWidth: true
        leftPadding: 14
        rightPadding: 14
        background: Rectangle {
            radius: 12
            color: "white"
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? sheet.accent : "#FFBDBDBD"
        }
    }
    component Label: Text {
        textFormat: Text.PlainText
        Layout.topMargin: 20
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: AppTheme.text
    }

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
                text: L10n.profileEditTitle
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.text
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: L10n.profileEditSubtitle
                font.pixelSize: 14
                color: "#FF757575"
            }
            Label { text: L10n.profileEditNameLabel }
            Field {
                objectName: "rootNameField"
                Layout.topMargin: 8
                placeholderText: L10n.profileEditNameHint
                text: sheet.state.name
                onTextEdited: sheet.state.name = text
            }
            Text {
                visible: sheet.state.nameError
                Layout.topMargin: 4
                text: L10n.profileEditNameValidation
                font.pixelSize: 12
                color: "#FFE53935"
            }
            Label { text: L10n.profileEditSchoolTypeLabel }
            Flow {
                Layout.topMargin: 8
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: sheet.state.levels
                    AbstractButton {
                        id: chip
                        required property var modelData
                        readonly property bool chosen: sheet.state.level === modelData.id
                        implicitWidth: chipText.implicitWidth + 28
                        implicitHeight: 36
                        onClicked: sheet.state.level = modelData.id
                        background: Rectangle {
                            radius: 18
                            color: chip.chosen ? sheet.accent : "white"
                            border.color: chip.chosen ? sheet.accent : "#FFBDBDBD"
                        }
                        contentItem: Text {
                            id: chipText
                            text: chip.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: chip.chosen ? "white" : AppTheme.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }
            Label { text: L10n.profileEditClassLabel }
            Field {
                Layout.topMargin: 8
                placeholderText: L10n.profileEditClassHint
                text: sheet.state.schoolClass
                onTextEdited: sheet.state.schoolClass = text
            }
            RowLayout {
                Layout.topMargin: 28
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
                    objectName: "saveProfileButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    accent: sheet.accent
                    text: L10n.save
                    busy: sheet.state.saving
                    enabled: !sheet.state.saving
                    onClicked: sheet.state.save()
                }
            }
        }
    }
}
