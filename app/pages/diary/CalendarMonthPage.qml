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
    // A window wider than high (a turned tablet, a desktop window) sets the chosen day's events
    // beside the grid: under it, a month of six weeks would leave them a row or less.
    readonly property bool sideBySide: width > height
    // A month of six weeks in a short upright window (a small phone), or any month in the
    // lowest ones, tightens the gaps around the grid and the events' header, so that the events
    // still have two rows.
    readonly property bool compact: !sideBySide && (height < 720 && month.rowCount > 5 || height < 640)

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

    // Every part's place follows from the page's size alone and is worked out here, none from
    // its own size: a resize, whatever came before it, lays the page out as a fresh open does.
    // Sides are anchors, so that a right-to-left page mirrors them.
    Item {
        id: body
        anchors.fill: parent
        // Beside the grid, the events take a column of 45% of the width (the grid's cells stay
        // near their shape); under it, the whole width.
        readonly property real eventsWidth: page.sideBySide ? Math.round(page.width * 0.45) : page.width
        readonly property real monthWidth: page.width - (page.sideBySide ? eventsWidth : 0)

        // App bar
        RowLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            y: 0
            height: 56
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
            id: monthRow
            anchors.left: parent.left
            anchors.leftMargin: 16
            y: 56
            width: body.monthWidth - 32
            height: implicitHeight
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
            anchors.left: parent.left
            anchors.leftMargin: 16
            y: monthRow.y + monthRow.height + (page.compact ? 4 : 16)
            width: body.monthWidth - 32
            height: implicitHeight
            compact: page.compact
            weekdayLetters: month.weekdayLetters
            cells: month.cells
            rows: month.rowCount
            // The weeks take what the window's height leaves above the day's events, which keep
            // at least 180 (and a share of any height beyond a phone's); beside the events, the
            // whole height down to a margin at the bottom.
            availableHeight: page.sideBySide ? page.height - calendar.y - 16
                                             : page.height - calendar.y - 8 - (180 + Math.max(0, page.height - 640) / 4)
            onDateSelected: function(isoDay) { month.selectIsoDate(isoDay) }
        }

        // The selected day's events: 8 under the grid, or beside it from the month row down,
        // down to the page's bottom.
        Rectangle {
            anchors.right: parent.right
            y: page.sideBySide ? monthRow.y + 8 : calendar.y + calendar.height + 8
            width: body.eventsWidth
            height: page.height - y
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
                // The title and the chosen date on one line where they fit, else the date
                // under the title.
                GridLayout {
                    id: eventsHeader
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: page.compact ? 10 : 20
                    Layout.bottomMargin: page.compact ? 4 : 10
                    // From the panel's width, not the header's own: the header's size follows
                    // from its columns.
                    columns: eventsTitle.implicitWidth + columnSpacing + dateTitle.implicitWidth <= body.eventsWidth - 40 ? 2 : 1
                    columnSpacing: 12
                    rowSpacing: 0
                    Text {
                        id: eventsTitle
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignBaseline
                        text: L10n.calendarCommitmentsTitle
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        color: "#FF212121"
                    }
                    Text {
                        id: dateTitle
                        objectName: "selectedDateTitle"
                        Layout.alignment: eventsHeader.columns === 2 ? Qt.AlignBaseline : Qt.AlignLeft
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
                        // Room for the last row to scroll up clear of the "+" button, but never
                        // so much that the list, scrolled to its end, shows less than its last
                        // row whole where it is short (six weeks on a small phone).
                        bottomMargin: Math.max(0, Math.min(addButton.height + addButton.anchors.margins + 8, height - rowHeight))
                        readonly property real rowHeight: count > 0 ? (contentHeight - spacing * (count - 1)) / count : 0
                        clip: true
                        spacing: 8
                        model: month.dayItems
                        delegate: CalendarEventItem {
                            id: dayItem
                            required property var row
                            width: ListView.view.width
                            item: row
                            // Names its event by id: its place changes as others come and go.
                            onTapped: month.editItem(dayItem.row.id)
                        }
                    }
                }
            }
        }
    }

    // Add an event on the selected day.
    RoundButton {
        id: addButton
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
