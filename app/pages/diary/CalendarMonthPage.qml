import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The month calendar: the month with arrows, its grid, and the selected day's events below with
// a button to add one. Shown as a full page; the back button closes it.
Item {
    id: page
    property string initialDate: ""

    CalendarMonthPageState {
        id: month
        initialDate: page.initialDate
    }
    Component.onCompleted: month.start()

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground {
            anchors.fill: parent
            color: "#FF2196F3"
            gridOpacity: 0.1
            spacing: 26
        }
        PaperTextureOverlay {
            anchors.fill: parent
            textureOpacity: 0.15
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // App bar
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            spacing: 4
            RoundIconButton {
                objectName: "backButton"
                Layout.leftMargin: 4
                glyph: LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                color: "#DD000000"
                onClicked: Sheet.close()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.calendarTitle
                font.family: AppTypography.handwrittenFamily(text)
                font.pixelSize: 24
                font.weight: Font.Bold
                color: "#DD000000"
            }
        }

        // Month row
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            RoundIconButton {
                objectName: "previousMonth"
                implicitWidth: 48
                implicitHeight: 48
                glyph: LayoutMirroring.enabled ? "chevron_right" : "chevron_left"
                iconSize: 32
                color: "#FF2196F3"
                onClicked: month.previousMonth()
            }
            Text {
                objectName: "monthTitle"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: month.monthTitle
                textFormat: Text.PlainText
                // One face and weight for the whole word ("2026年12月" in one CJK face).
                font: AppTypography.textFont(text, Qt.font({ family: AppTypography.handwritten.family,
                                                             pixelSize: 24, weight: Font.Bold }))
                color: "#DD000000"
            }
            RoundIconButton {
                objectName: "nextMonth"
                implicitWidth: 48
                implicitHeight: 48
                glyph: LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
                iconSize: 32
                color: "#FF2196F3"
                onClicked: month.nextMonth()
            }
        }

        MonthCalendarGrid {
            id: calendar
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 16
            weekdayLetters: month.weekdayLetters
            cells: month.cells
            rows: month.rowCount
            // The weeks take what the window's height leaves above the day's events, which keep
            // at least 180 (and a share of any height beyond a phone's).
            availableHeight: page.height - calendar.y - 8 - (180 + Math.max(0, page.height - 640) / 4)
            onDateSelected: function(isoDay) { month.selectIsoDate(isoDay) }
        }

        Item { Layout.preferredHeight: 8 }

        // The selected day's events
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#E6FFFFFF"
            radius: 24
            border.width: 1
            border.color: Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.2)
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 24
                color: "#E6FFFFFF"
            }

            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 20
                    Layout.bottomMargin: 10
                    Text {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                        text: L10n.calendarCommitmentsTitle
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        color: "#FF212121"
                    }
                    Text {
                        objectName: "selectedDateTitle"
                        Layout.alignment: Qt.AlignBaseline
                        text: month.selectedDateTitle
                        textFormat: Text.PlainText
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: "#FF2196F3"
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    KitBusyIndicator {
                        anchors.centerIn: parent
                        visible: month.loading
                        running: visible
                    }
                    Column {
                        visible: !month.loading && month.dayItems.count === 0
                        anchors.centerIn: parent
                        width: parent.width - 80
                        spacing: 16
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "event_busy"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 64
                            color: "#FFBDBDBD"
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: L10n.calendarNoCommitments
                            font.pixelSize: 18
                            font.weight: Font.Medium
                            color: "#FF757575"
                        }
                    }
                    ListView {
                        objectName: "dayList"
                        visible: !month.loading && month.dayItems.count > 0
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        bottomMargin: 96
                        clip: true
                        spacing: 8
                        model: month.dayItems
                        delegate: CalendarEventItem {
                            required property var row
                            required property int index
                            width: ListView.view.width
                            item: row
                            onTapped: month.editItem(index)
                        }
                    }
                }
            }
        }
    }

    // Add an event on the selected day.
    RoundButton {
        objectName: "addButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        Material.background: "#FF2196F3"
        Material.elevation: 4
        onClicked: month.addEvent()
        contentItem: Text {
            text: "add"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 28
            color: "white"
        }
    }
}
