import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A month grid of days, weeks starting on the locale's first weekday, with month arrows and a year
// list behind the month title. Days outside [minimumDate, maximumDate] are disabled; the selection
// and the month on show stay inside the range (DatePickerModel). Dates are ISO text ("2024-05-06");
// empty for none.
ColumnLayout {
    id: picker

    property string minimumDate: ""
    property string maximumDate: ""
    property string initialDate: ""
    property color accent: AppTheme.primary
    readonly property DatePickerModel model: days
    readonly property bool mirrored: LayoutMirroring.enabled
    property bool yearMode: false
    // Reports a day the user tapped.
    signal picked(string iso)

    spacing: 4

    DatePickerModel {
        id: days
        localeTag: L10n.localeCode
        minimumIso: picker.minimumDate
        maximumIso: picker.maximumDate
        selectedIso: picker.initialDate
    }

    function weekdayInitial(day) {
        switch (day) {
        case 1: return L10n.weekdayShortMonday
        case 2: return L10n.weekdayShortTuesday
        case 3: return L10n.weekdayShortWednesday
        case 4: return L10n.weekdayShortThursday
        case 5: return L10n.weekdayShortFriday
        case 6: return L10n.weekdayShortSaturday
        default: return L10n.weekdayShortSunday
        }
    }

    // Month title (opens the year list) and the month arrows.
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 4
        spacing: 0

        AbstractButton {
            id: titleButton
            objectName: "monthTitle"
            Layout.fillWidth: true
            implicitHeight: 44
            onClicked: picker.yearMode = !picker.yearMode
            contentItem: RowLayout {
                spacing: 4
                Text {
                    text: days.monthTitle
                    textFormat: Text.PlainText
                    font: AppTypography.titleMedium
                    color: AppTheme.text
                    elide: Text.ElideRight
                    Layout.maximumWidth: titleButton.width - 28
                }
                Text {
                    text: picker.yearMode ? "arrow_drop_up" : "arrow_drop_down"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 24
                    color: AppTheme.text
                }
                Item { Layout.fillWidth: true }
            }
            background: Item {}
        }

        RoundIconButton {
            objectName: "previousMonth"
            visible: !picker.yearMode
            glyph: picker.mirrored ? "chevron_right" : "chevron_left"
            enabled: days.canShowPrevious
            onClicked: days.showPreviousMonth()
        }
        RoundIconButton {
            objectName: "nextMonth"
            visible: !picker.yearMode
            glyph: picker.mirrored ? "chevron_left" : "chevron_right"
            enabled: days.canShowNext
            onClicked: days.showNextMonth()
        }
    }

    // Weekday initials.
    Grid {
        visible: !picker.yearMode
        Layout.fillWidth: true
        columns: 7
        Repeater {
            model: days.weekdays
            Text {
                required property int modelData
                objectName: "weekdayHeader" + modelData
                width: picker.width / 7
                height: 32
                text: picker.weekdayInitial(modelData)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font: AppTypography.bodySmall
                color: AppTheme.secondaryText
            }
        }
    }

    // The 6 x 7 days of the month on show.
    Grid {
        id: dayGrid
        visible: !picker.yearMode
        Layout.fillWidth: true
        columns: 7
        Repeater {
            model: days
            AbstractButton {
                id: cell
                required property int index
                required property string iso
                required property string label
                required property bool inMonth
                required property bool selected
                required property bool today
                required property bool inRange
                objectName: "day_" + iso
                width: picker.width / 7
                height: 44
                // A day of another month keeps its place in the grid (so every day stands under
                // its weekday) but shows nothing and cannot be picked.
                enabled: inRange && inMonth
                onClicked: {
                    if (days.selectCell(index))
                        picker.picked(days.selectedIso)
                }
                background: Rectangle {
                    visible: cell.inMonth
                    anchors.centerIn: parent
                    width: 40
                    height: 40
                    radius: 20
                    color: cell.selected ? picker.accent : (cell.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent")
                    border.width: cell.today && !cell.selected ? 1 : 0
                    border.color: picker.accent
                }
                contentItem: Text {
                    visible: cell.inMonth
                    text: cell.label
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    font.weight: cell.selected || cell.today ? Font.Bold : Font.Normal
                    color: cell.selected ? "white" : (cell.today ? picker.accent : AppTheme.text)
                    opacity: cell.enabled ? 1 : 0.38
                }
            }
        }
    }

    // The years of the range; picking one shows the same month of that year.
    GridView {
        id: years
        objectName: "yearList"
        visible: picker.yearMode
        Layout.fillWidth: true
        Layout.preferredHeight: 6 * 44 + 32
        clip: true
        cellWidth: width / 3
        cellHeight: 52
        model: Math.max(0, days.lastYear - days.firstYear + 1)
        onVisibleChanged: {
            if (visible)
                positionViewAtIndex(days.displayYear - days.firstYear, GridView.Center)
        }
        delegate: AbstractButton {
            id: yearCell
            required property int index
            readonly property int year: days.firstYear + index
            readonly property bool current: year === days.displayYear
            width: years.cellWidth
            height: years.cellHeight
            onClicked: {
                days.showYear(year)
                picker.yearMode = false
            }
            background: Rectangle {
                anchors.centerIn: parent
                width: 72
                height: 36
                radius: 18
                color: yearCell.current ? picker.accent : (yearCell.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent")
            }
            contentItem: Text {
                text: days.yearLabel(yearCell.year)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 16
                font.weight: yearCell.current ? Font.Bold : Font.Normal
                color: yearCell.current ? "white" : AppTheme.text
            }
        }
    }
}
