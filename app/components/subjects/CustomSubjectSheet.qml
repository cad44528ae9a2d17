import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The "new subject" sheet of the subject picker: a name and one of the offered colours. It closes
// with {name, color} (colour as an ARGB number); with an empty name its button does nothing.
Item {
    id: sheet
    property var colors: []
    property int colorIndex: 0
    implicitHeight: form.implicitHeight + 48
    // Sheets live in the window's overlay, outside the page's mirroring.
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    function toColor(argb) {
        return Qt.rgba(((argb >> 16) & 255) / 255, ((argb >> 8) & 255) / 255, (argb & 255) / 255, 1)
    }
    function submit() {
        if (nameField.text.trim() === "")
            return
        Sheet.close({ name: nameField.text, color: sheet.colors[sheet.colorIndex] })
    }

    ColumnLayout {
        id: form
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        anchors.topMargin: 8
        spacing: 0

        Text {
            Layout.fillWidth: true
            text: L10n.addSubjectTitleNew
            font.pixelSize: 24
            font.bold: true
            color: "#FF2C3E50"
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: L10n.onboardingCustomSubjectSubtitle
            font.pixelSize: 14
            color: "#FF78909C"
            wrapMode: Text.WordWrap
        }

        TextField {
            id: nameField
            objectName: "customSubjectName"
            // The sheet opens to type the name: the field takes the keyboard with it.
            focus: true
            Layout.topMargin: 20
            Layout.fillWidth: true
            placeholderText: L10n.addSubjectNameHint
            // No hints: the keyboard capitalises the start of the sentence by itself.
            font.pixelSize: 16
            color: "#FF2C3E50"
            leftPadding: 14
            rightPadding: 14
            topPadding: 22
            bottomPadding: 10
            onAccepted: sheet.submit()
            background: Rectangle {
                radius: 12
                color: "white"
                border.width: nameField.activeFocus ? 2 : 1
                border.color: nameField.activeFocus ? "#FF667EEA" : "#FFBDBDBD"
            }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 14
                y: 6
                text: L10n.addSubjectNameLabel
                font.pixelSize: 12
                color: "#FF757575"
            }
        }

        Text {
            Layout.topMargin: 20
            Layout.fillWidth: true
            text: L10n.addSubjectChooseColorDialogTitle
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: "#FF2C3E50"
        }
        Grid {
            id: swatches
            Layout.topMargin: 10
            Layout.fillWidth: true
            columns: 8
            spacing: 8
            readonly property real cell: Math.min(40, (width - (columns - 1) * spacing) / columns)
            Repeater {
                model: sheet.colors
                Rectangle {
                    required property int index
                    required property var modelData
                    objectName: "customColor" + index
                    width: swatches.cell
                    height: swatches.cell
                    radius: width / 2
                    color: sheet.toColor(modelData)
                    border.width: sheet.colorIndex === index ? 3 : 0
                    border.color: Qt.darker(color, 1.4)
                    Text {
                        anchors.centerIn: parent
                        visible: sheet.colorIndex === parent.index
                        text: "check"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 20
                        color: "white"
                    }
                    TapHandler { onTapped: sheet.colorIndex = parent.index }
                }
            }
        }

        AbstractButton {
            id: addButton
            objectName: "customSubjectAdd"
            Layout.topMargin: 24
            Layout.fillWidth: true
            implicitHeight: 52
            onClicked: sheet.submit()
            background: Rectangle {
                radius: 14
                color: addButton.down ? Qt.darker("#FF667EEA", 1.1) : "#FF667EEA"
                opacity: nameField.text.trim() === "" ? 0.5 : 1
            }
            contentItem: Text {
                text: L10n.subjectSelectorAddSubject
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
