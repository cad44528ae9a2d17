import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The add/edit lesson form: day, hour and subject dropdowns, the optional times, teacher and room,
// and the lab switch; Delete (when editing), Cancel and Save at the bottom. It closes with true
// after a save or a delete. The view-model validates and stores.
Item {
    id: sheet
    // Ids arrive as text.
    property string timetableId: ""
    property var existingHour: undefined
    property var preselectedDay: undefined
    property var preselectedHour: undefined
    readonly property AddScheduleSlotSheetState state: AddScheduleSlotSheetState {}
    readonly property color blue: "#FF2196F3"
    readonly property bool wide: width > 600
    // Sheets live in the window's overlay, outside the page's mirroring.
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    // 92 % of the window: the sheet fills most of the screen.
    implicitHeight: Overlay.overlay ? Overlay.overlay.height * 0.92 : 800

    Component.onCompleted: {
        sheet.state.timetableId = sheet.timetableId
        sheet.state.loadData()
        if (sheet.existingHour !== undefined)
            sheet.state.existingHour = sheet.existingHour
        else {
            sheet.state.preselectedDay = sheet.preselectedDay
            sheet.state.preselectedHour = sheet.preselectedHour
        }
    }
    Connections {
        target: sheet.state
        function onDone() { Sheet.close(true) }
    }

    Rectangle {
        anchors.fill: parent
        color: "#FFFCFBF8"
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        font.family: AppTypography.handwrittenFamily(text)
        font.pixelSize: 18
        color: AppTheme.text
    }
    component ErrorText: Text {
        textFormat: Text.PlainText
        visible: text !== ""
        font.pixelSize: 12
        color: "#FFE53935"
    }
    component Dropdown: ComboBox {
        id: box
        // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
        popup.modal: true
        popup.dim: false
        popup.onAboutToShow: Sheet.setPopupOpen(true)
        popup.onAboutToHide: Sheet.setPopupOpen(false)
        property string glyph: ""
        Layout.fillWidth: true
        textRole: "text"
        valueRole: "value"
        implicitHeight: 48
        leftPadding: sheet.LayoutMirroring.enabled ? 12 : 40
        rightPadding: sheet.LayoutMirroring.enabled ? 40 : 12
        background: Rectangle {
            color: "transparent"
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: box.activeFocus ? 2 : 1
                color: box.activeFocus ? sheet.blue : "#FFBDBDBD"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 8
                text: box.glyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 20
                color: box.enabled ? "#FF757575" : "#FFBDBDBD"
            }
        }
    }
    component TimeField: AbstractButton {
        id: timeField
        property string label: ""
        property string value: ""
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 56
        background: Rectangle {
            radius: 10
            color: "white"
            border.color: timeField.down ? sheet.blue : "#FFBDBDBD"
        }
        contentItem: RowLayout {
            spacing: 8
            Text { Layout.leftMargin: 12; text: "schedule"; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: "#FF757575" }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: timeField.label; font.pixelSize: 11; color: "#FF757575" }
                Text {
                    Layout.fillWidth: true
                    text: timeField.value !== "" ? timeField.value : L10n.timeHintHHmm
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    color: timeField.value !== "" ? AppTheme.text : "#FFBDBDBD"
                    elide: Text.ElideRight
                }
            }
        }
    }
    component TextInputField: TextField {
        id: input
        property string label: ""
        property string glyph: ""
        Layout.fillWidth: true
        leftPadding: sheet.LayoutMirroring.enabled ? 14 : 40
        rightPadding: sheet.LayoutMirroring.enabled ? 40 : 14
        topPadding: 22
        bottomPadding: 10
        background: Rectangle {
            radius: 10
            color: "white"
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? sheet.blue : "#FFBDBDBD"
            Text { anchors.left: parent.left; anchors.leftMargin: 12; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText; text: input.glyph; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: "#FF757575" }
            Text { anchors.left: parent.left; anchors.leftMargin: 40; y: 5; textFormat: Text.PlainText; text: input.label; font.pixelSize: 11; color: "#FF757575" }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 12
            Rectangle {
                width: 44
                height: 44
                radius: 12
                color: Qt.rgba(0.13, 0.59, 0.95, 0.12)
                Text {
                    anchors.centerIn: parent
                    text: "calendar_month"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 24
                    color: sheet.blue
                }
            }
            Text {
                Layout.fillWidth: true
                text: sheet.state.editing ? L10n.scheduleEditLesson : L10n.scheduleAddLesson
                font.family: AppTypography.handwrittenFamily(text)
                font.pixelSize: 24
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
            }
        }

        // The timetable was deleted on another device: said above the form, which stays as typed.
        ErrorText {
            objectName: "lessonTimetableError"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            wrapMode: Text.Wrap
            font.pixelSize: 14
            text: sheet.state.timetableError
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            KitBusyIndicator {
                anchors.centerIn: parent
                running: sheet.state.loading
                visible: running
            }

            Flickable {
                id: scroller
                anchors.fill: parent
                visible: !sheet.state.loading
                clip: true
                contentHeight: form.implicitHeight + 32
                boundsBehavior: Flickable.StopAtBounds

                ColumnLayout {
                    id: form
                    x: 24
                    y: 16
                    width: scroller.width - 48
                    spacing: 0

                    SectionLabel { text: L10n.scheduleDay }
                    Dropdown {
                        glyph: "calendar_today"
                        enabled: !sheet.state.editing
                        model: sheet.state.dayOptions
                        currentIndex: sheet.state.dayIndex
                        displayText: currentIndex < 0 ? "" : currentText
                        onActivated: function(index) { sheet.state.chooseDay(index) }
                    }
                    ErrorText { text: sheet.state.dayError }

                    SectionLabel { Layout.topMargin: 24; text: L10n.scheduleHour }
                    Dropdown {
                        glyph: "schedule"
                        enabled: !sheet.state.editing
                        model: sheet.state.hourOptions
                        currentIndex: sheet.state.hourIndex
                        displayText: currentIndex < 0 ? "" : currentText
                        onActivated: function(index) { sheet.state.chooseHour(index) }
                    }
                    ErrorText { text: sheet.state.hourError }

                    SectionLabel { Layout.topMargin: 24; text: L10n.subject }
                    Dropdown {
                        id: subjectBox
                        objectName: "lessonSubjectField"
                        glyph: "menu_book"
                        model: sheet.state.subjectOptions
                        currentIndex: sheet.state.subjectIndex
                        displayText: currentIndex < 0 ? "" : currentText
                        onActivated: function(index) { sheet.state.chooseSubject(index) }
                        delegate: ItemDelegate {
                            // The list lies in the window's overlay: it is mirrored here as the sheet is.
                            LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                            LayoutMirroring.childrenInherit: true
                            required property var modelData
                            required property int index
                            width: subjectBox.width
                            highlighted: subjectBox.highlightedIndex === index
                            contentItem: Row {
                                spacing: 12
                                Rectangle { width: 4; height: 20; radius: 2; color: modelData.color; anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: modelData.text; font.pixelSize: 15; color: AppTheme.text; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                    ErrorText { text: sheet.state.subjectError }

                    Rectangle {
                        Layout.topMargin: 32
                        Layout.fillWidth: true
                        radius: 16
                        color: Qt.rgba(0.13, 0.59, 0.95, 0.05)
                        border.color: Qt.rgba(0.13, 0.59, 0.95, 0.2)
                        implicitHeight: optionalColumn.implicitHeight + 32
                        ColumnLayout {
                            id: optionalColumn
                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 0
                            Rectangle {
                                radius: 8
                                color: Qt.rgba(0.13, 0.59, 0.95, 0.12)
                                implicitWidth: badgeRow.implicitWidth + 16
                                implicitHeight: badgeRow.implicitHeight + 6
                                Row {
                                    id: badgeRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    Text { text: "tune"; font.family: AppTheme.iconFontFamily; font.pixelSize: 14; color: sheet.blue; anchors.verticalCenter: parent.verticalCenter }
                                    Text { text: L10n.optional; font.pixelSize: 12; font.weight: Font.DemiBold; font.letterSpacing: 0.5; color: sheet.blue; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                            Text {
                                Layout.topMargin: 16
                                text: L10n.scheduleTimeRange
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: AppTheme.text
                            }
                            RowLayout {
                                Layout.topMargin: 8
                                Layout.fillWidth: true
                                spacing: 12
                                TimeField {
                                    objectName: "startTimeField"
                                    label: L10n.from
                                    value: sheet.state.startText
                                    onClicked: sheet.state.pickStartTime()
                                }
                                TimeField {
                                    objectName: "endTimeField"
                                    label: L10n.to
                                    value: sheet.state.endText
                                    onClicked: sheet.state.pickEndTime()
                                }
                            }
                            TextInputField {
                                id: teacherField
                                Layout.topMargin: 16
                                label: L10n.scheduleTeacher
                                glyph: "person"
                                placeholderText: L10n.scheduleTeacherHint
                                text: sheet.state.teacher
                                onTextEdited: sheet.state.teacher = text
                            }
                            TextInputField {
                                id: roomField
                                Layout.topMargin: 16
                                label: L10n.scheduleClassroom
                                glyph: "place"
                                placeholderText: L10n.scheduleClassroomHint
                                text: sheet.state.classroom
                                onTextEdited: sheet.state.classroom = text
                            }
                        }
                    }

                    Rectangle {
                        Layout.topMargin: 16
                        Layout.fillWidth: true
                        radius: 16
                        color: "white"
                        border.color: "#FFE0E0E0"
                        implicitHeight: labRow.implicitHeight + 24
                        RowLayout {
                            id: labRow
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text { Layout.fillWidth: true; text: L10n.scheduleLabPractice; font.pixelSize: 15; font.weight: Font.DemiBold; color: AppTheme.text; elide: Text.ElideRight }
                                Text { Layout.fillWidth: true; text: L10n.scheduleLabPracticeSubtitle; font.pixelSize: 13; color: "#FF757575"; wrapMode: Text.WordWrap }
                            }
                            Switch {
                                Material.accent: sheet.blue
                                checked: sheet.state.practice
                                onToggled: sheet.state.practice = checked
                            }
                        }
                    }
                }
            }
        }

        // The keyboard toolbar: a way out of the teacher and room fields.
        Rectangle {
            Layout.fillWidth: true
            visible: teacherField.activeFocus || roomField.activeFocus
            implicitHeight: 44
            color: "#FFF1F1F1"
            AbstractButton {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                implicitHeight: 36
                implicitWidth: closeLabel.implicitWidth + 16
                onClicked: sheet.forceActiveFocus()
                contentItem: Text {
                    id: closeLabel
                    text: L10n.closeKeyboard
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: sheet.blue
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: bottomRow.implicitHeight + (sheet.wide ? 32 : 24)
            color: "white"
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.top
                height: 6
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.05) }
                }
            }
            RowLayout {
                id: bottomRow
                anchors.fill: parent
                anchors.leftMargin: sheet.wide ? 32 : 16
                anchors.rightMargin: sheet.wide ? 32 : 16
                spacing: sheet.wide ? 16 : 10
                AbstractButton {
                    id: deleteButton
                    visible: sheet.state.editing
                    enabled: !sheet.state.saving
                    implicitHeight: sheet.wide ? 52 : 46
                    implicitWidth: implicitHeight
                    onClicked: sheet.state.deleteLesson()
                    background: Rectangle { radius: 12; color: deleteButton.down ? "#FFFFCDD2" : "#FFFFEBEE" }
                    contentItem: Text {
                        text: "delete"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 22
                        color: deleteButton.enabled ? "#FFE53935" : "#FFEF9A9A"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.delete_
                }
                AbstractButton {
                    id: cancelButton
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: !sheet.state.saving
                    implicitHeight: sheet.wide ? 52 : 46
                    onClicked: Sheet.close()
                    background: Rectangle { radius: 12; color: "transparent"; border.color: "#FFBDBDBD"; border.width: 1.5 }
                    contentItem: Text {
                        text: L10n.cancel
                        font.pixelSize: sheet.wide ? 17 : 15
                        font.weight: Font.DemiBold
                        color: "#FF616161"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
                AbstractButton {
                    id: saveButton
                    Layout.fillWidth: true
                    Layout.preferredWidth: 2
                    enabled: !sheet.state.saving
                    implicitHeight: sheet.wide ? 52 : 46
                    onClicked: sheet.state.save()
                    background: Rectangle { radius: 12; color: saveButton.down ? Qt.darker(sheet.blue, 1.1) : sheet.blue }
                    contentItem: Item {
                        KitBusyIndicator {
                            anchors.centerIn: parent
                            width: 24
                            height: 24
                            running: sheet.state.saving
                            visible: running
                        }
                        Row {
                            anchors.centerIn: parent
                            visible: !sheet.state.saving
                            spacing: 6
                            Text { text: sheet.state.editing ? "check" : "save"; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: sheet.state.editing ? L10n.update : L10n.scheduleSave
                                font.pixelSize: sheet.wide ? 17 : 15
                                font.weight: Font.DemiBold
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }
}
