import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// One day of the diary: the header with the month, the calendar button and the day, the week
// strip, "Back to today" on other days, and the day's events as cards.
Item {
    id: day
    property string isoDate: ""
    signal dateSelected(string isoDay)
    signal todayTapped()

    DayDiaryState {
        id: diaryDay
        isoDate: day.isoDate
    }
    Component.onCompleted: diaryDay.start()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.preferredHeight: 8 }

        // Share
        Item {
            Layout.fillWidth: true
            Layout.leftMargin: 25
            Layout.rightMargin: 25
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            implicitHeight: 36
            Rectangle {
                id: shareButton
                anchors.right: parent.right
                width: 36
                height: 36
                radius: 18
                color: Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.1)
                Text {
                    anchors.centerIn: parent
                    text: "share"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 18
                    color: "#FF1976D2"
                }
                ToolTip.text: L10n.diaryShareAppTitle
                ToolTip.visible: shareHover.hovered || shareTap.pressed
                HoverHandler { id: shareHover }
                TapHandler { id: shareTap; onTapped: AppShare.share(shareButton) }
            }
        }

        // Month, calendar button, day number and weekday
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 25
            Layout.rightMargin: 25
            spacing: 12
            Text {
                objectName: "monthTitle"
                text: diaryDay.monthTitle
                textFormat: Text.PlainText
                // One face and weight for the whole word ("12月" in one CJK face).
                font: AppTypography.textFont(text, Qt.font({ family: AppTypography.handwritten.family,
                                                             pixelSize: 32, weight: Font.Bold }))
                color: "#FF2196F3"
                Layout.alignment: Qt.AlignVCenter
                // Its own width where the row has room; where a long name in a wider face meets a
                // long weekday, it gives way (smaller letters) instead of pushing the page wider
                // than the screen.
                Layout.fillWidth: true
                Layout.maximumWidth: implicitWidth
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 20
                elide: Text.ElideRight
            }
            Rectangle {
                objectName: "calendarButton"
                implicitWidth: 44
                implicitHeight: 44
                radius: 22
                color: Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.1)
                Layout.alignment: Qt.AlignVCenter
                Text {
                    anchors.centerIn: parent
                    text: "calendar_month"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 24
                    color: "#FF2196F3"
                }
                TapHandler { onTapped: diaryDay.openMonth() }
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignRight
                    objectName: "dayNumberTitle"
                    text: diaryDay.dayNumber
                    textFormat: Text.PlainText
                    // One face and weight for the whole word ("15日" in one CJK face).
                    font: AppTypography.textFont(text, Qt.font({ pixelSize: 64, weight: Font.ExtraBold }))
                    lineHeight: 1.0
                    color: "#DD000000"
                }
                Text {
                    objectName: "weekdayTitle"
                    Layout.alignment: Qt.AlignRight
                    // Gives way like the month's name.
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    horizontalAlignment: Text.AlignRight
                    text: diaryDay.weekdayName
                    textFormat: Text.PlainText
                    font.family: AppTypography.handwrittenFamily(text)
                    font.pixelSize: 24
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 16
                    elide: Text.ElideRight
                    color: "#FF757575"
                }
            }
        }

        WeekDayCalendar {
            Layout.fillWidth: true
            Layout.topMargin: 8
            dayState: diaryDay
            onDateSelected: function(picked) { day.dateSelected(picked) }
        }

        AbstractButton {
            visible: !diaryDay.isToday
            objectName: "backToToday"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            leftPadding: 16
            rightPadding: 16
            topPadding: 10
            bottomPadding: 10
            onClicked: day.todayTapped()
            background: Rectangle {
                radius: 12
                color: "transparent"
                border.width: 1.5
                border.color: "#FF2196F3"
            }
            contentItem: Row {
                spacing: 8
                Text {
                    text: "today"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 18
                    color: "#FF2196F3"
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: L10n.backToToday
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: "#FF2196F3"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: diaryDay.isToday ? 8 : 0

            KitBusyIndicator {
                anchors.centerIn: parent
                visible: diaryDay.loading
                running: visible
            }

            // No events. The texts keep above the AI button and the study plans' pill that float
            // over the page's lower part (the list keeps its last card above them the same way):
            // 40 above them where the room allows, less on a small phone, and without the icon
            // where even that is short.
            Item {
                id: emptyArea
                anchors.fill: parent
                anchors.bottomMargin: 180
                readonly property real textsHeight: noEventsText.height + emptyColumn.spacing + hintText.height
                readonly property bool iconFits: height >= textsHeight + 64 + 2 * emptyColumn.spacing + 8 + 8
                Column {
                    id: emptyColumn
                    visible: !diaryDay.loading && diaryDay.cards.count === 0
                    objectName: "emptyState"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.leftMargin: 40
                    anchors.rightMargin: 40
                    anchors.topMargin: Math.max(8, Math.min(40, emptyArea.height - implicitHeight))
                    spacing: 8
                    Text {
                        visible: emptyArea.iconFits
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "event_busy"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 64
                        color: "#FFBDBDBD"
                    }
                    Item { visible: emptyArea.iconFits; width: 1; height: 8 }
                    Text {
                        id: noEventsText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.noEventsToday
                        font.pixelSize: 18
                        font.weight: Font.Medium
                        color: "#FF757575"
                    }
                    Text {
                        id: hintText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.tapToAddEvent
                        font.pixelSize: 14
                        color: "#FF9E9E9E"
                    }
                }
            }

            ListView {
                id: list
                objectName: "eventList"
                visible: !diaryDay.loading && diaryDay.cards.count > 0
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                topMargin: 8
                bottomMargin: 180
                clip: true
                spacing: 0
                model: diaryDay.cards
                PlaceKeeper { flickable: list }
                delegate: RowLayout {
                    id: tile
                    required property var row
                    width: list.width
                    spacing: 10
                    // The card's actions name its event by id: its place in the list changes as
                    // others come and go.
                    EventCard {
                        Layout.fillWidth: true
                        card: tile.row
                        onTapped: diaryDay.edit(tile.row.id)
                        onToggleDone: diaryDay.toggleDone(tile.row.id)
                        onDeleteTapped: diaryDay.requestDelete(tile.row.id)
                    }
                    TutorFolderButton {
                        visible: diaryDay.showsTutorColumn
                        Layout.bottomMargin: 16
                        opacity: tile.row.hasSubject ? 1 : 0
                        enabled: tile.row.hasSubject
                        hasDocuments: tile.row.hasDocuments
                        onTapped: diaryDay.openTutor(tile.row.id)
                    }
                }
            }
        }
    }
}
