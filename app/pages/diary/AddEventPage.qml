import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The add/edit event sheet's content: the category tabs (or the study-plan header of a planned
// session), the scrolling form and the bottom buttons. AddEventPageState decides everything; this
// file lays out and forwards the student's input.
Item {
    id: page
    property var date
    property string initialCategory: ""
    property var eventToEdit
    readonly property real windowHeight: Window.window ? Window.window.height : 800

    implicitHeight: windowHeight * 0.92 - 20

    readonly property AddEventPageState sheet: AddEventPageState {
        date: page.date
        initialCategory: page.initialCategory
        eventToEdit: page.eventToEdit
        screenHeight: page.windowHeight
        onCloseRequested: function(result) { Sheet.close(result) }
    }
    readonly property color accent: sheet.accentColor
    Component.onCompleted: sheet.start()

    // Brings a card of the form into view, near the top of the form's area below the tabs. A card
    // that is already whole in view stays where it is, so the rows above it do not slide under
    // the tabs.
    function scrollTo(item) {
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        const bottom = top + item.height
        if (top >= flick.contentY && bottom <= flick.contentY + flick.height)
            return
        const target = Math.max(0, Math.min(top - flick.height * 0.1, flick.contentHeight - flick.height))
        scrollAnimation.to = target
        scrollAnimation.restart()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.preferredHeight: 8 }

        // A planned study session keeps its category: a fixed header instead of the tabs.
        Rectangle {
            visible: page.sheet.showsLinkedHeader
            objectName: "linkedHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            implicitHeight: headerRow.implicitHeight + 24
            radius: 12
            color: Qt.rgba(0x4C / 255, 0xAF / 255, 0x50 / 255, 0.10)
            border.color: Qt.rgba(0x4C / 255, 0xAF / 255, 0x50 / 255, 0.30)
            Row {
                id: headerRow
                anchors.centerIn: parent
                spacing: 8
                Text {
                    text: page.sheet.linkedHeaderGlyph
                    textFormat: Text.PlainText
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 20
                    color: "#FF4CAF50"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: page.sheet.linkedHeaderText
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.Bold
                    font.letterSpacing: 0.5
                    color: "#FF4CAF50"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        CategoryTabBar {
            id: tabBar
            visible: !page.sheet.showsLinkedHeader
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            tabs: page.sheet.categoryTabs
            enabled: !page.sheet.saving
            opacity: 0
            onTabSelected: function(key) {
                if (key === page.sheet.selectedCategory)
                    return
                page.sheet.selectCategory(key)
                fade.restart()
            }
            NumberAnimation { id: fade; target: tabBar; property: "opacity"; from: 0; to: 1; duration: 300 }
            Component.onCompleted: fade.start()
        }

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 32
            boundsBehavior: Flickable.DragOverBounds
            NumberAnimation { id: scrollAnimation; target: flick; property: "contentY"; duration: 300; easing.type: Easing.InOutCubic }

            ColumnLayout {
                id: form
                enabled: !page.sheet.saving
                x: 24
                y: 16
                width: flick.width - 48
                spacing: 12

                // The date row.
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: dateRow.implicitHeight + 24
                    color: "transparent"
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1.5
                        color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.5)
                    }
                    RowLayout {
                        id: dateRow
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 16
                        Text {
                            text: "calendar_today"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 24
                            color: page.accent
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                text: L10n.dateLabel
                                font.family: AppTypography.handwrittenFamily(text)
                                font.pixelSize: 14
                                color: "#FF757575"
                            }
                            Text {
                                objectName: "dateText"
                                Layout.fillWidth: true
                                text: page.sheet.dateText
                                textFormat: Text.PlainText
                                // A long date ("segunda-feira, 14 de dezembro de 2026") goes on to
                                // a second line rather than losing its year.
                                wrapMode: Text.WordWrap
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: "#DD000000"
                            }
                        }
                        Text {
                            text: "edit"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 20
                            color: page.accent
                        }
                    }
                    TapHandler { onTapped: page.sheet.pickDate() }
                }
                Item { Layout.preferredHeight: 12 }

                // Subject
                ColumnLayout {
                    id: subjectCard
                    visible: page.sheet.showsSubjectField
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    spacing: 8
                    FieldLabel {
                        text: L10n.subject
                        glyph: "menu_book"
                        mirroredGlyph: true
                        required: page.sheet.subjectRequired
                        accent: page.accent
                    }
                    RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    ComboBox {
                        id: subjectBox
                        objectName: "subjectField"
                        // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
                        popup.modal: true
                        popup.dim: false
                        popup.onAboutToShow: Sheet.setPopupOpen(true)
                        popup.onAboutToHide: Sheet.setPopupOpen(false)
                        Layout.fillWidth: true
                        model: page.sheet.subjectItems
                        textRole: "name"
                        valueRole: "value"
                        currentIndex: page.sheet.subjectIndex
                        displayText: currentIndex < 0 ? L10n.selectSubject : currentText
                        onActivated: function(index) { page.sheet.selectSubject(page.sheet.subjectItems[index].value) }
                        onPressedChanged: if (pressed) page.scrollTo(subjectCard)
                        // The list on its own white card.
                        popup.background: Rectangle {
                            radius: 8
                            color: AppTheme.surface
                            border.width: 1
                            border.color: "#FFE0E0E0"
                        }
                        delegate: ItemDelegate {
                            // The list lies in the window's overlay: it is mirrored here as the sheet is.
                            LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                            LayoutMirroring.childrenInherit: true
                            required property var modelData
                            required property int index
                            width: subjectBox.width
                            contentItem: Row {
                                spacing: 12
                                Rectangle {
                                    width: 20
                                    height: 4
                                    radius: 2
                                    color: modelData.color
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    font.pixelSize: 15
                                    color: AppTheme.text
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                        contentItem: Row {
                            leftPadding: 0
                            spacing: 12
                            Rectangle {
                                visible: subjectBox.currentIndex >= 0
                                width: 20
                                height: 4
                                radius: 2
                                color: subjectBox.currentIndex >= 0 ? page.sheet.subjectItems[subjectBox.currentIndex].color : "transparent"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: subjectBox.displayText
                                textFormat: Text.PlainText
                                font.pixelSize: 15
                                color: subjectBox.currentIndex < 0 ? "#FFBDBDBD" : AppTheme.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle {
                            color: "transparent"
                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: subjectBox.activeFocus ? 2 : 1
                                color: subjectBox.activeFocus ? page.accent : "#FFE0E0E0"
                            }
                        }
                    }
                    // The subject's companion app, beside a chosen subject (nothing when it has none).
                    SubjectAppLinkButton {
                        objectName: "subjectAppLink"
                        Layout.leftMargin: 4
                        Layout.alignment: Qt.AlignVCenter
                        visible: available && page.sheet.validSubjectId !== ""
                        stableId: page.sheet.validSubjectId
                        subjectName: page.sheet.validSubjectName
                        iconColor: page.accent
                        origin: "add_event"
                        iconSize: 22
                    }
                    }
                    ErrorText { text: page.sheet.subjectError }
                }

                // Notes
                ColumnLayout {
                    id: notesCard
                    visible: page.sheet.showsNotes
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        FieldLabel {
                            Layout.fillWidth: true
                            text: L10n.notes
                            glyph: "notes"
                            required: page.sheet.notesRequired
                            accent: page.accent
                        }
                        Rectangle {
                            visible: page.sheet.showsAiButton
                            objectName: "aiButton"
                            implicitWidth: aiRow.implicitWidth + 12
                            implicitHeight: aiRow.implicitHeight + 12
                            radius: 8
                            color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.10)
                            Row {
                                id: aiRow
                                anchors.centerIn: parent
                                spacing: 4
                                Text { text: "auto_awesome"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: page.accent; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: "AI"; font.pixelSize: 12; font.weight: Font.DemiBold; color: page.accent; anchors.verticalCenter: parent.verticalCenter }
                            }
                            TapHandler { onTapped: page.sheet.openAiWithPrompt() }
                        }
                        Rectangle {
                            visible: page.sheet.showsDurationChip
                            objectName: "durationChip"
                            implicitWidth: chipRow.implicitWidth + 16
                            implicitHeight: chipRow.implicitHeight + 8
                            radius: 8
                            color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.12)
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    text: "timer"
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 14
                                    color: page.accent
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: page.sheet.durationText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    color: page.accent
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            TapHandler { onTapped: durationDialog.createObject(page).open() }
                        }
                    }
                    TextArea {
                        id: notesField
                        objectName: "notesField"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(implicitHeight, 4 * 20 + 32)
                        text: page.sheet.notes
                        onTextChanged: {
                            if (text.length > 500) {
                                const position = cursorPosition
                                text = text.substring(0, 500)
                                cursorPosition = Math.min(position, 500)
                            }
                            page.sheet.notes = text
                        }
                        placeholderText: L10n.addNotes
                        placeholderTextColor: "#FFBDBDBD"
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 15
                        padding: 16
                        onActiveFocusChanged: if (activeFocus) page.scrollTo(notesCard)
                        background: Rectangle {
                            radius: 12
                            color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.05)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        ErrorText { Layout.fillWidth: true; text: page.sheet.notesError }
                        Item { Layout.fillWidth: page.sheet.notesError === "" }
                        Text {
                            text: notesField.length + "/500"
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: "#FFBDBDBD"
                        }
                    }
                }

                // Notification
                ColumnLayout {
                    id: scheduleCard
                    visible: page.sheet.showsScheduleCard
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: L10n.schedule
                                elide: Text.ElideRight
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: AppTheme.text
                            }
                            Text {
                                objectName: "scheduleSubtitle"
                                Layout.fillWidth: true
                                text: page.sheet.scheduleSubtitle
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: 13
                                font.weight: page.sheet.scheduled ? Font.Medium : Font.Normal
                                color: page.sheet.scheduled ? page.accent : "#FF757575"
                            }
                        }
                        Switch {
                            id: scheduleSwitch
                            objectName: "scheduleSwitch"
                            checked: page.sheet.scheduled
                            Material.accent: page.accent
                            onToggled: {
                                const on = checked
                                checked = Qt.binding(function() { return page.sheet.scheduled })
                                page.sheet.setScheduled(on)
                                if (on)
                                    page.scrollTo(scheduleCard)
                            }
                        }
                    }
                    Rectangle {
                        visible: page.sheet.scheduled
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                        implicitHeight: 1
                        color: "#FFEEEEEE"
                    }
                    RowLayout {
                        visible: page.sheet.scheduled
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 12
                        Rectangle {
                            implicitWidth: 36
                            implicitHeight: 36
                            radius: 8
                            color: Qt.rgba(page.accent.r, page.accent.g, page.accent.b, 0.12)
                            Text {
                                anchors.centerIn: parent
                                text: "alarm"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 20
                                color: page.accent
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: L10n.scheduleTime
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                color: "#DD000000"
                            }
                            Text {
                                Layout.fillWidth: true
                                text: page.sheet.scheduleTimeText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                color: "#FF757575"
                            }
                        }
                        Text {
                            text: LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 24
                            color: "#FFBDBDBD"
                        }
                        TapHandler {
                            onTapped: {
                                page.scrollTo(scheduleCard)
                                page.sheet.pickScheduleTime()
                            }
                        }
                    }
                }

                EventAttachmentsSection {
                    Layout.fillWidth: true
                    entries: page.sheet.attachments
                    accentColor: page.accent
                    onEntriesEdited: function(list) { page.sheet.attachments = list }
                }

                EventLinksSection {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    links: page.sheet.links
                    accentColor: page.accent
                    onLinksEdited: function(list) { page.sheet.links = list }
                }

                // Study-plan banner: stores the event and plans sessions up to its day.
                Rectangle {
                    id: studyPlanBanner
                    objectName: "studyPlanBanner"
                    visible: page.sheet.showsStudyPlanBanner
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    implicitHeight: bannerRow.implicitHeight + 28
                    radius: 14
                    // The app's colour scheme (seeded from its primary blue): primary container to
                    // secondary container, text on the primary container.
                    readonly property color primaryContainer: "#FFD9E2FF"
                    readonly property color secondaryContainer: "#FFDCE2F9"
                    readonly property color textOnPrimaryContainer: "#FF001944"
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: studyPlanBanner.primaryContainer }
                        GradientStop { position: 1.0; color: studyPlanBanner.secondaryContainer }
                    }
                    RowLayout {
                        id: bannerRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 12
                        Text { text: "auto_awesome"; font.family: AppTheme.iconFontFamily; font.pixelSize: 24; color: AppTheme.primary }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { Layout.fillWidth: true; text: L10n.addEventGeneratePlanTitle; font.pixelSize: 15; font.weight: Font.Bold; color: studyPlanBanner.textOnPrimaryContainer; wrapMode: Text.WordWrap }
                            Text {
                                Layout.fillWidth: true
                                text: L10n.addEventGeneratePlanSubtitle
                                font.pixelSize: 12
                                color: Qt.rgba(studyPlanBanner.textOnPrimaryContainer.r, studyPlanBanner.textOnPrimaryContainer.g,
                                               studyPlanBanner.textOnPrimaryContainer.b, 200 / 255)
                                wrapMode: Text.WordWrap
                            }
                        }
                        Text {
                            id: bannerArrow
                            text: "chevron_right"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 24
                            color: studyPlanBanner.textOnPrimaryContainer
                            transform: Scale { origin.x: bannerArrow.width / 2; xScale: bannerArrow.LayoutMirroring.enabled ? -1 : 1 }
                        }
                    }
                    TapHandler { onTapped: page.sheet.openStudyPlanFlow() }
                }

                Item { Layout.preferredHeight: 80 }
            }
        }

        // The bar above the keyboard while the notes are typed: Close puts the keyboard away.
        Item {
            objectName: "keyboardToolbar"
            visible: notesField.activeFocus
            Layout.fillWidth: true
            implicitHeight: 40
            AbstractButton {
                id: closeKeyboardButton
                objectName: "closeKeyboardButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                padding: 8
                onClicked: {
                    notesField.focus = false
                    Qt.inputMethod.hide()
                }
                contentItem: Text {
                    text: L10n.closeKeyboard
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: page.accent
                }
                background: Rectangle {
                    radius: 8
                    color: closeKeyboardButton.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
                }
            }
        }

        // Bottom buttons.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: buttons.implicitHeight + 32
            color: AppTheme.surface
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: Qt.rgba(0.79, 0.77, 0.82, 0.6)
            }
            RowLayout {
                id: buttons
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                readonly property real verticalPadding: page.sheet.compact ? 13 : 15
                readonly property int labelSize: page.sheet.compact ? 14 : 15

                AbstractButton {
                    id: leftButton
                    objectName: page.sheet.editing ? "deleteButton" : "cancelButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 3
                    enabled: !page.sheet.saving
                    topPadding: buttons.verticalPadding
                    bottomPadding: buttons.verticalPadding
                    opacity: enabled ? 1 : 0.5
                    onClicked: page.sheet.editing ? page.sheet.requestDelete() : page.sheet.cancel()
                    background: Rectangle {
                        radius: 12
                        color: leftButton.pressed ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
                        border.width: 1.5
                        border.color: page.sheet.editing ? Qt.rgba(0xF4 / 255, 0x43 / 255, 0x36 / 255, 0.5)
                                                         : Qt.rgba(0.79, 0.77, 0.82, 0.8)
                    }
                    contentItem: Text {
                        text: page.sheet.editing ? L10n.delete_ : L10n.cancel
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        font.pixelSize: buttons.labelSize
                        font.weight: Font.DemiBold
                        color: page.sheet.editing ? "#FFD32F2F" : Qt.rgba(0.11, 0.11, 0.13, 0.75)
                    }
                }
                AbstractButton {
                    id: rightButton
                    objectName: "saveButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 5
                    enabled: !page.sheet.saving
                    topPadding: buttons.verticalPadding
                    bottomPadding: buttons.verticalPadding
                    onClicked: page.sheet.save()
                    background: Rectangle {
                        radius: 12
                        color: rightButton.pressed ? Qt.darker(page.accent, 1.1) : page.accent
                    }
                    contentItem: Item {
                        implicitHeight: Math.max(saveRow.implicitHeight, 20)
                        KitBusyIndicator {
                            anchors.centerIn: parent
                            visible: page.sheet.saving
                            running: visible
                            width: page.sheet.compact ? 18 : 20
                            height: width
                            Material.accent: "white"
                        }
                        Row {
                            id: saveRow
                            visible: !page.sheet.saving
                            anchors.centerIn: parent
                            spacing: 8
                            Text {
                                text: page.sheet.editing ? "check_circle" : "add_circle"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 20
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: page.sheet.editing ? L10n.update : L10n.saveEvent
                                font.pixelSize: buttons.labelSize
                                font.weight: Font.Bold
                                font.letterSpacing: 0.3
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                }
            }
        }
    }

    component FieldLabel: RowLayout {
        id: fieldLabel
        property string text: ""
        property string glyph: ""
        property bool mirroredGlyph: false
        property bool required: false
        property color accent: AppTheme.primary
        spacing: 8
        Text {
            text: fieldLabel.glyph
            textFormat: Text.PlainText
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 20
            color: fieldLabel.accent
            transform: Scale {
                origin.x: 10
                xScale: fieldLabel.mirroredGlyph && fieldLabel.LayoutMirroring.enabled ? -1 : 1
            }
        }
        Text {
            text: fieldLabel.text
            textFormat: Text.PlainText
            font.family: AppTypography.handwrittenFamily(text)
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "#DD000000"
        }
        Text {
            visible: fieldLabel.required
            text: "*"
            font.pixelSize: 14
            font.weight: Font.Bold
            color: fieldLabel.accent
        }
    }

    component ErrorText: Text {
        textFormat: Text.PlainText
        visible: text !== ""
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: AppTheme.error
    }

    Component {
        id: durationDialog
        AppDialog {
            id: dialog
            title: L10n.addEventExpectedTimeLabel
            confirmText: L10n.addEventSave
            cancelText: L10n.cancel
            confirmColor: page.accent
            handlesConfirm: true
            onConfirmRequested: {
                page.sheet.applyDurationText(dialog.minutes)
                dialog.close()
            }
            onClosed: destroy()
            property string minutes: page.sheet.durationMinutesText
            content: Component {
                TextField {
                    text: dialog.minutes
                    placeholderText: L10n.addEventExpectedTimeHint
                    inputMethodHints: Qt.ImhDigitsOnly
                    validator: RegularExpressionValidator { regularExpression: /[0-9]{0,4}/ }
                    rightPadding: 40
                    onTextChanged: dialog.minutes = text
                    Text {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: L10n.addEventMinLabel
                        font.pixelSize: 14
                        color: "#FF757575"
                    }
                }
            }
        }
    }
}
