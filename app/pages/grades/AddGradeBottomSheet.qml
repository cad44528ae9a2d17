import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The add / edit grade form inside a bottom sheet. AddGradeSheetModel decides; this file lays the
// form out and forwards the user's input. The sheet closes with what the model reports.
Item {
    id: sheet
    // The grade to edit (Vote row); empty for a new grade.
    property var existingVote: ({})

    readonly property bool small: (Window.height > 0 ? Window.height : 800) < 600
    implicitHeight: (Window.height > 0 ? Window.height : 800) * 0.85

    AddGradeSheetModel {
        id: form
        existingVote: sheet.existingVote || ({})
        onFinished: function(result) { sheet.Sheet.close(result) }
    }
    Component.onCompleted: form.start()

    readonly property color blue: "#FF2196F3"
    readonly property color grey600: "#FF757575"

    Rectangle {
        anchors.fill: parent
        color: "#FFFDFDFD"
        opacity: 0.6
    }

    Flickable {
        id: scroller
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottomBar.top
        contentHeight: formColumn.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds

        ColumnLayout {
            id: formColumn
            x: 24
            y: 16
            width: scroller.width - 48
            spacing: 0

            Text {
                Layout.fillWidth: true
                text: form.editing ? L10n.editGrade : L10n.newGrade
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: AppTypography.handwrittenFamily(text)
                font.pixelSize: 28
                font.weight: Font.Bold
                color: Qt.rgba(0, 0, 0, 0.87)
            }

            // Subject.
            FieldLabel { Layout.topMargin: 24; text: L10n.studyPlanInitSubjectLabel }
            ComboBox {
                id: subjectBox
                objectName: "subjectField"
                // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
                popup.modal: true
                popup.dim: false
                popup.onAboutToShow: Sheet.setPopupOpen(true)
                popup.onAboutToHide: Sheet.setPopupOpen(false)
                Layout.fillWidth: true
                model: form.subjects
                textRole: "name"
                currentIndex: form.subjectIndex
                displayText: currentIndex >= 0 ? currentText : L10n.selectSubject
                onActivated: function(index) { form.subjectIndex = index }
                delegate: ItemDelegate {
                    // The list lies in the window's overlay: it is mirrored here as the sheet is.
                    LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                    LayoutMirroring.childrenInherit: true
                    id: subjectEntry
                    required property var modelData
                    required property int index
                    width: subjectBox.width
                    contentItem: Row {
                        spacing: 12
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 4
                            height: 20
                            radius: 2
                            color: subjectEntry.modelData.color
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: subjectEntry.modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            color: Qt.rgba(0, 0, 0, 0.87)
                        }
                    }
                }
            }
            ErrorLine { text: form.subjectError }

            // Assessment type and date.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 20
                spacing: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 0
                    FieldLabel { text: L10n.gradeType }
                    ComboBox {
                        id: categoryBox
                        // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
                        popup.modal: true
                        popup.dim: false
                        popup.onAboutToShow: Sheet.setPopupOpen(true)
                        popup.onAboutToHide: Sheet.setPopupOpen(false)
                        Layout.fillWidth: true
                        model: form.categories
                        textRole: "name"
                        currentIndex: form.categoryIndex
                        displayText: currentIndex >= 0 ? currentText : form.category
                        onActivated: function(index) { form.categoryIndex = index }
                        delegate: ItemDelegate {
                            // The list lies in the window's overlay: it is mirrored here as the sheet is.
                            LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                            LayoutMirroring.childrenInherit: true
                            id: categoryEntry
                            required property var modelData
                            required property int index
                            width: categoryBox.width
                            contentItem: Row {
                                spacing: 8
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: categoryEntry.modelData.icon
                                    textFormat: Text.PlainText
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 20
                                    color: categoryEntry.modelData.color
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: categoryEntry.modelData.name
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    color: Qt.rgba(0, 0, 0, 0.87)
                                }
                            }
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    spacing: 0
                    FieldLabel { text: L10n.studyPlanInitDateLabel }
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: 48
                        RowLayout {
                            anchors.fill: parent
                            spacing: 8
                            Text {
                                Layout.fillWidth: true
                                text: form.dateText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                color: Qt.rgba(0, 0, 0, 0.87)
                            }
                            Text {
                                text: "calendar_today"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 20
                                color: sheet.blue
                            }
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: "#FFE0E0E0"
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: form.pickDate()
                        }
                    }
                }
            }

            // Value.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 20
                SectionTitle { text: L10n.grade }
                Item { Layout.fillWidth: true }
                Text {
                    text: form.systemLine
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.italic: true
                    color: sheet.grey600
                }
            }
            TextField {
                id: valueField
                objectName: "valueField"
                visible: !form.letters
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: form.valueText
                placeholderText: form.valueHint
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                // Room for the scale's suffix ("/100") at the field's end, on the left in a
                // right-to-left language.
                leftPadding: LayoutMirroring.enabled ? suffix.implicitWidth + 16 : padding
                rightPadding: LayoutMirroring.enabled ? padding : suffix.implicitWidth + 16
                font.pixelSize: 18
                onTextEdited: {
                    form.valueText = text
                    if (text !== form.valueText)
                        text = form.valueText
                }
                Text {
                    id: suffix
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: form.valueSuffix
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: sheet.grey600
                }
            }
            // The quick keys of the 1-10 scales, and Close, while the field has the keyboard.
            Row {
                visible: !form.letters && valueField.activeFocus
                Layout.topMargin: 6
                spacing: 8
                Repeater {
                    model: form.quickKeys ? ["+", "½", "-"] : []
                    delegate: Rectangle {
                        required property string modelData
                        width: keyText.implicitWidth + 32
                        height: keyText.implicitHeight + 16
                        radius: 6
                        color: Qt.rgba(0.13, 0.59, 0.95, 0.1)
                        border.color: Qt.rgba(0.13, 0.59, 0.95, 0.3)
                        Text {
                            id: keyText
                            anchors.centerIn: parent
                            text: parent.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            color: sheet.blue
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                form.appendSymbol(parent.modelData)
                                valueField.text = form.valueText
                                valueField.cursorPosition = valueField.length
                            }
                        }
                    }
                }
                Item { width: 8; height: 1 }
                KitButton {
                    role: KitButton.Plain
                    text: L10n.closeKeyboard
                    onClicked: valueField.focus = false
                }
            }
            // Letter chips.
            Row {
                visible: form.letters
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 12
                Repeater {
                    model: form.letterChips
                    delegate: Rectangle {
                        required property var modelData
                        width: Math.max(height, chipText.implicitWidth + 32)
                        height: chipText.implicitHeight + 24
                        radius: height / 2
                        color: modelData.selected ? modelData.color : "#FFF5F5F5"
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            text: parent.modelData.letter
                            textFormat: Text.PlainText
                            font.pixelSize: 18
                            font.weight: Font.Bold
                            color: parent.modelData.selected ? "white" : Qt.rgba(0, 0, 0, 0.87)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: form.selectLetter(parent.modelData.letter)
                        }
                    }
                }
            }
            ErrorLine { text: form.valueError }
            RowLayout {
                Layout.topMargin: 4
                spacing: 4
                Text {
                    text: L10n.countsInAverageLabel
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.italic: true
                    color: sheet.grey600
                }
                CheckBox {
                    Material.accent: sheet.blue
                    checked: form.countsInAverage
                    padding: 0
                    onToggled: form.countsInAverage = checked
                }
            }

            // Weight.
            Item {
                Layout.fillWidth: true
                Layout.topMargin: 20
                implicitHeight: weightHeader.implicitHeight
                RowLayout {
                    id: weightHeader
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 8
                    SectionTitle { text: L10n.gradeWeight }
                    Rectangle {
                        readonly property bool custom: form.weight !== 10
                        implicitWidth: weightBadge.implicitWidth + 16
                        implicitHeight: weightBadge.implicitHeight + 6
                        radius: 8
                        color: custom ? Qt.rgba(0.13, 0.59, 0.95, 0.12) : Qt.rgba(0.62, 0.62, 0.62, 0.1)
                        Text {
                            id: weightBadge
                            anchors.centerIn: parent
                            text: form.weightLabel
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: parent.custom ? "#FF1976D2" : "#FF616161"
                        }
                    }
                    Item { Layout.fillWidth: true }
                    Text {
                        text: form.weightOptionsOpen ? "expand_less" : "expand_more"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 24
                        color: sheet.grey600
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: form.toggleWeightOptions()
                }
            }
            Text {
                visible: form.weightOptionsOpen
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.gradeWeightHint
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                font.italic: true
                color: sheet.grey600
            }
            Flow {
                visible: form.weightOptionsOpen
                Layout.fillWidth: true
                Layout.topMargin: 10
                spacing: 8
                Repeater {
                    model: form.weightChips
                    delegate: Rectangle {
                        required property var modelData
                        width: weightText.implicitWidth + 28
                        height: 36
                        radius: 18
                        color: modelData.selected ? sheet.blue : "#FFF5F5F5"
                        Text {
                            id: weightText
                            anchors.centerIn: parent
                            text: parent.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: parent.modelData.selected ? "white" : Qt.rgba(0, 0, 0, 0.87)
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: form.selectWeight(parent.modelData.tenths)
                        }
                    }
                }
                Rectangle {
                    width: customRow.implicitWidth + 24
                    height: 36
                    radius: 18
                    color: "#FFF5F5F5"
                    border.color: "#FFE0E0E0"
                    Row {
                        id: customRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "tune"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 16
                            color: "#FF1976D2"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: L10n.gradeWeightCustom
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: Qt.rgba(0, 0, 0, 0.87)
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: customWeightDialog.createObject(sheet).open()
                    }
                }
            }

            // Notes.
            FieldLabel { Layout.topMargin: 20; text: L10n.notesOptional }
            // At most three lines high (a longer note scrolls inside) and at most 500 characters:
            // what goes beyond is not taken, so the counter never passes the limit.
            ScrollView {
                id: notesBox
                objectName: "notesBox"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(notesField.implicitHeight,
                    notesField.topPadding + notesField.bottomPadding + 3 * notesMetrics.lineSpacing + 2)
                TextArea {
                    id: notesField
                    objectName: "notesField"
                    placeholderText: L10n.addNote
                    text: form.notes
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 15
                    onTextChanged: {
                        if (length > form.notesMaxLength)
                            remove(form.notesMaxLength, length)
                        else if (text !== form.notes)
                            form.notes = text
                    }
                }
            }
            FontMetrics {
                id: notesMetrics
                font: notesField.font
            }
            KitButton {
                visible: notesField.activeFocus
                Layout.alignment: Qt.AlignRight
                role: KitButton.Plain
                text: L10n.closeKeyboard
                onClicked: notesField.focus = false
            }
            Text {
                Layout.alignment: Qt.AlignRight
                objectName: "notesCounter"
                text: notesField.length + "/" + form.notesMaxLength
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: sheet.grey600
            }
            Item { Layout.preferredHeight: 80; Layout.fillWidth: true }
        }
    }

    // Buttons.
    Rectangle {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: buttons.implicitHeight + 32
        color: "white"
        Rectangle { width: parent.width; height: 1; color: "#FFEEEEEE" }
        RowLayout {
            id: buttons
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            GradeSheetButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                outlined: true
                accent: form.editing ? "#FFF44336" : "#FF757575"
                label: form.editing ? L10n.delete_ : L10n.cancel
                enabled: !form.saving
                small: sheet.small
                onClicked: form.editing ? form.deleteTapped() : form.cancelTapped()
            }
            GradeSheetButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 5
                accent: sheet.blue
                iconName: form.editing ? "check" : "save"
                label: form.editing ? L10n.update : L10n.save
                busy: form.saving
                enabled: !form.saving
                small: sheet.small
                onClicked: form.saveTapped()
            }
        }
    }

    Component {
        id: customWeightDialog
        AppDialog {
            id: dialog
            property string typed: form.customWeightText
            title: L10n.gradeWeightCustom
            confirmText: L10n.save
            cancelText: L10n.cancel
            handlesConfirm: true
            content: Component {
                TextField {
                    text: dialog.typed
                    placeholderText: "0.5 - 10"
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    Component.onCompleted: forceActiveFocus()
                    onTextEdited: {
                        const kept = form.filterCustomWeightText(text)
                        if (kept !== text)
                            text = kept
                        dialog.typed = kept
                    }
                }
            }
            onConfirmRequested: {
                form.applyCustomWeight(dialog.typed)
                dialog.close()
            }
            onAnswered: dialog.destroy()
        }
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: sheet.grey600
    }
    component SectionTitle: Text {
        textFormat: Text.PlainText
        font.family: AppTypography.handwrittenFamily(text)
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: Qt.rgba(0, 0, 0, 0.87)
    }
    component ErrorLine: Text {
        Layout.fillWidth: true
        Layout.topMargin: 4
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: "#FFD32F2F"
    }
}
