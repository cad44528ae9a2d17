import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The editable preview of a generated plan. StudyPlanPreviewPageState holds the sessions and
// decides; this file lays out the rows and forwards taps.
Item {
    id: root
    property var input
    implicitHeight: 100000
    readonly property StudyPlanPreviewPageState state: StudyPlanPreviewPageState {
        input: root.input
        onCloseRequested: function(result) { Sheet.close(result) }
    }
    readonly property color accent: state.accentColor

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    component Chip: Rectangle {
        id: chip
        property string glyph: ""
        property string label: ""
        signal tapped()
        implicitWidth: chipRow.implicitWidth + 16
        implicitHeight: 30
        radius: 8
        color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.10)
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            Text {
                visible: chip.glyph !== ""
                text: chip.glyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 15
                color: root.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: chip.label
                textFormat: Text.PlainText
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: root.accent
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TapHandler { onTapped: chip.tapped() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            RoundIconButton {
                glyph: root.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: root.state.cancel()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                // Title and subtitle (subject, sessions and total time) take more lines where a
                // language needs them.
                Text {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: root.state.title
                    textFormat: Text.PlainText
                    font.family: AppTypography.handwrittenFamily(text)
                    font.pixelSize: 26
                    font.weight: Font.Bold
                    color: AppTheme.text
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "pageSubtitle"
                    Layout.fillWidth: true
                    text: root.state.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: AppTheme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
            RoundIconButton {
                objectName: "globalReminderButton"
                glyph: "notifications_active"
                ToolTip.visible: hovered
                ToolTip.text: L10n.studyPlanPreviewGlobalNotificationTooltip
                onClicked: root.state.pickGlobalReminder()
            }
        }

        // Total, event day and description.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            implicitHeight: summary.implicitHeight + 24
            radius: 14
            color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.08)
            ColumnLayout {
                id: summary
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6
                RowLayout {
                    spacing: 8
                    Text { text: "schedule"; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: root.accent }
                    Text { objectName: "totalText"; textFormat: Text.PlainText; text: root.state.totalText; font.pixelSize: 16; font.weight: Font.Bold; color: AppTheme.text }
                }
                Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: root.state.eventDateText; font.pixelSize: 13; color: AppTheme.secondaryText; elide: Text.ElideRight }
                RowLayout {
                    visible: root.state.description !== ""
                    Layout.fillWidth: true
                    spacing: 6
                    Text { text: "notes"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: AppTheme.secondaryText }
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: root.state.description; font.pixelSize: 13; color: AppTheme.secondaryText; elide: Text.ElideRight; maximumLineCount: 1 }
                }
            }
        }

        // Sessions.
        ListView {
            id: list
            PlaceKeeper { flickable: list }
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 12
            clip: true
            spacing: 10
            model: root.state.rows
            visible: root.state.count > 0
            footer: Item {
                width: list.width
                height: 72
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    radius: 14
                    color: "transparent"
                    border.color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.5)
                    border.width: 1.5
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        Text { text: "add"; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: L10n.studyPlanPreviewAddSession; font.pixelSize: 14; font.weight: Font.DemiBold; color: root.accent; anchors.verticalCenter: parent.verticalCenter }
                    }
                    TapHandler { onTapped: root.state.addSession() }
                }
            }
            delegate: Rectangle {
                id: row
                required property var modelData
                width: list.width - 32
                x: 16
                implicitHeight: rowColumn.implicitHeight + 24
                radius: 14
                color: AppTheme.surface
                border.color: AppTheme.cardBorder
                ColumnLayout {
                    id: rowColumn
                    anchors.fill: parent
                    anchors.margins: 12
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        Chip {
                            glyph: "event"
                            label: row.modelData.day
                            onTapped: root.state.pickDate(row.modelData.id)
                        }
                        Item { Layout.fillWidth: true }
                        Text {
                            text: "delete_outline"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 22
                            color: AppTheme.error
                            TapHandler { onTapped: root.state.deleteSession(row.modelData.id) }
                        }
                    }
                    TextField {
                        Layout.fillWidth: true
                        text: row.modelData.title
                        placeholderText: L10n.studyPlanPreviewEnterTitle
                        inputMethodHints: Qt.ImhNone
                        font.pixelSize: 15
                        onTextEdited: root.state.changeTitle(row.modelData.id, text)
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: 8
                        Chip {
                            glyph: "timer"
                            label: row.modelData.durationText
                            onTapped: durationMenu.popup()
                            Menu {
                                id: durationMenu
                                Repeater {
                                    model: root.state.durationChoices
                                    MenuItem {
                                        required property var modelData
                                        text: modelData.label
                                        onTriggered: root.state.changeDuration(row.modelData.id, modelData.minutes)
                                    }
                                }
                            }
                        }
                        Chip {
                            glyph: row.modelData.typeIcon
                            label: row.modelData.typeLabel
                            onTapped: typeMenu.popup()
                            Menu {
                                id: typeMenu
                                Repeater {
                                    model: root.state.typeChoices
                                    MenuItem {
                                        required property var modelData
                                        text: modelData.label
                                        onTriggered: root.state.changeType(row.modelData.id, modelData.index)
                                    }
                                }
                            }
                        }
                        Chip {
                            glyph: row.modelData.reminderOn ? "notifications_active" : "notifications_off"
                            opacity: row.modelData.reminderOn ? 1 : 0.6
                            onTapped: root.state.toggleReminder(row.modelData.id)
                        }
                        Chip {
                            visible: row.modelData.reminderOn
                            label: row.modelData.reminderText
                            onTapped: root.state.pickReminderTime(row.modelData.id)
                        }
                    }
                }
            }
        }

        // No sessions left.
        ColumnLayout {
            visible: root.state.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12
            Item { Layout.fillHeight: true }
            Text { Layout.alignment: Qt.AlignHCenter; text: "event_busy"; font.family: AppTheme.iconFontFamily; font.pixelSize: 48; color: AppTheme.secondaryText }
            Text { Layout.alignment: Qt.AlignHCenter; text: L10n.studyPlanPreviewNoSessions; font.pixelSize: 16; color: AppTheme.secondaryText }
            KitButton {
                Layout.alignment: Qt.AlignHCenter
                accent: root.accent
                iconName: "add"
                text: L10n.studyPlanPreviewAddSession
                onClicked: root.state.addSession()
            }
            Item { Layout.fillHeight: true }
        }

        // Bottom bar.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            KitButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 52
                role: KitButton.Secondary
                text: L10n.cancel
                onClicked: root.state.cancel()
            }
            KitButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 52
                accent: root.accent
                text: L10n.studyPlanPreviewConfirmPlan
                onClicked: root.state.confirm()
            }
        }
    }
}
