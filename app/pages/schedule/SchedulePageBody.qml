import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The timetable page's content: loading, the empty state with its retry, or the header and the
// day or week view. Taps go to the view-model, which opens the lesson sheet.
Item {
    id: body
    readonly property SchedulePageState state: SchedulePageState {}
    readonly property color blue: "#FF2196F3"

    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.15
    }

    KitBusyIndicator {
        anchors.centerIn: parent
        running: body.state.loading
        visible: running
    }

    ColumnLayout {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -50
        width: parent.width - 64
        visible: !body.state.loading && !body.state.hasTimetable
        spacing: 12
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "calendar_month"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 80
            color: "#FFBDBDBD"
        }
        Text {
            Layout.fillWidth: true
            text: L10n.scheduleEmptyTitle
            font.pixelSize: 20
            font.bold: true
            color: AppTheme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            text: L10n.scheduleEmptySubtitle
            font.pixelSize: 14
            color: AppTheme.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        AbstractButton {
            id: createButton
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            implicitHeight: 44
            implicitWidth: createRow.implicitWidth + 32
            onClicked: body.state.initializeData()
            background: Rectangle { radius: 12; color: createButton.down ? Qt.darker(body.blue, 1.1) : body.blue }
            contentItem: Item {
                Row {
                    id: createRow
                    anchors.centerIn: parent
                    spacing: 8
                    Text { text: "add"; font.family: AppTheme.iconFontFamily; font.pixelSize: 20; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: L10n.scheduleCreate; font.pixelSize: 15; font.weight: Font.DemiBold; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }

    component HeaderButton: AbstractButton {
        id: headerButton
        property string glyph: ""
        implicitHeight: 38
        implicitWidth: glyphText.implicitWidth + 6 + Math.ceil(fullLabel.advanceWidth) + 24
        // Its own width where the row has room; where two long labels (Romanian) do not fit
        // side by side, the buttons share the row and their labels get smaller letters, instead
        // of pushing the page wider than the screen.
        Layout.fillWidth: true
        Layout.maximumWidth: implicitWidth
        background: Rectangle {
            radius: 10
            color: headerButton.down ? Qt.rgba(0.13, 0.59, 0.95, 0.08) : "transparent"
            border.width: 1.5
            border.color: body.blue
        }
        TextMetrics {
            id: fullLabel
            font: label.font
            text: headerButton.text
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6
                Text { id: glyphText; textFormat: Text.PlainText; text: headerButton.glyph; font.family: AppTheme.iconFontFamily; font.pixelSize: 18; color: body.blue; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    id: label
                    width: Math.min(Math.ceil(fullLabel.advanceWidth), headerButton.width - 24 - glyphText.implicitWidth - 6)
                    textFormat: Text.PlainText
                    text: headerButton.text
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    elide: Text.ElideRight
                    color: body.blue
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 100
        visible: !body.state.loading && body.state.hasTimetable
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 12
            spacing: 8
            Item { Layout.fillWidth: true }
            HeaderButton {
                objectName: "viewModeButton"
                glyph: body.state.weekView ? "view_day" : "view_week"
                text: body.state.weekView ? L10n.scheduleDayView : L10n.scheduleWeekView
                onClicked: body.state.toggleWeekView()
            }
            HeaderButton {
                objectName: "weekLengthButton"
                glyph: body.state.longWeek ? "date_range" : "calendar_view_week"
                text: body.state.longWeek ? L10n.scheduleShortWeek : L10n.scheduleLongWeek
                onClicked: body.state.toggleLongWeek()
            }
        }

        WeekDaySelector {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: !body.state.weekView
            days: body.state.weekDays
            selectedDay: body.state.selectedDay
            onDayChosen: function(day) { body.state.selectedDay = day }
        }

        ScheduleDayView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !body.state.weekView
            active: !body.state.weekView && body.state.hasTimetable
            timetableId: body.state.timetableId
            day: body.state.selectedDay
            reloadKey: body.state.reloadCounter
            onEditTapped: function(day, hour) { body.state.editLessonAt(day, hour) }
            onAddTapped: function(day, hour) { body.state.addLessonAt(day, hour) }
        }

        ScheduleWeekView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: body.state.weekView
            active: body.state.weekView && body.state.hasTimetable
            timetableId: body.state.timetableId
            longWeek: body.state.longWeek
            reloadKey: body.state.reloadCounter
            onEditTapped: function(day, hour) { body.state.editLessonAt(day, hour) }
            onAddTapped: function(day, hour) { body.state.addLessonAt(day, hour) }
        }
    }
}
