import QtQuick
import QtQuick.Layouts
import Quillora

// The week strip of a day page: seven day cells, Monday first, paging sideways a week at a time.
// Page 5000 is the week of the day page; the cells and their marks come from the day's state.
Rectangle {
    id: strip
    property DayDiaryState dayState
    signal dateSelected(string isoDay)

    readonly property int homePage: 5000

    implicitHeight: 100
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    radius: 16
    color: Qt.rgba(1, 1, 1, 0.55)
    border.width: 1
    border.color: Qt.rgba(0, 0, 0, 0.05)

    // Its shadow: black at 5 %, 2 px down, softly blurred.
    Repeater {
        model: 3
        Rectangle {
            required property int index
            z: -1
            x: -index * 2.5
            y: 2 - index * 2.5
            width: strip.width + index * 5
            height: strip.height + index * 5
            radius: strip.radius + index * 2.5
            color: Qt.rgba(0, 0, 0, 0.05 / (index + 1.5))
        }
    }

    // Whether the strip reads from right to left (Monday on the right, later weeks to the left).
    readonly property bool mirrored: LayoutMirroring.enabled

    ListView {
        id: weeks
        // Laid out from left to right in every language: a mirrored list keeps its content's right
        // edge where it was through a resize (a turn of the phone), which at another width lies on
        // another week. Right to left, the weeks run the other way from the home week instead
        // (see `offset`), and each week's row is mirrored.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        preferredHighlightBegin: 0
        preferredHighlightEnd: width
        boundsBehavior: Flickable.StopAtBounds
        highlightMoveDuration: 0
        cacheBuffer: 0
        clip: true
        // No weeks before the strip has a width: zero-wide pages would all be built at once.
        model: width > 0 ? strip.homePage * 2 : 0
        // Stands on the home week as soon as the view is complete and has its weeks, in that same
        // turn, so that no frame ever shows another week (the list starts on page 0, a week about
        // a century back). Before completion the view would put itself back on page 0.
        property bool complete: false
        function standOnHomeWeek() {
            if (complete && count > 0 && currentIndex !== strip.homePage) {
                currentIndex = strip.homePage
                positionViewAtIndex(currentIndex, ListView.Beginning)
            }
        }
        onCountChanged: standOnHomeWeek()
        Component.onCompleted: {
            complete = true
            standOnHomeWeek()
        }

        delegate: Item {
            id: week
            required property int index
            LayoutMirroring.enabled: strip.mirrored
            LayoutMirroring.childrenInherit: true
            width: weeks.width
            height: weeks.height
            // Weeks after the home week: to the right, or to the left when the strip is mirrored.
            readonly property int offset: (index - strip.homePage) * (strip.mirrored ? -1 : 1)
            // The week's dates without reloads: the other weeks' cells, and the names every week
            // measures (the same in every week).
            readonly property var cells: strip.dayState ? strip.dayState.weekCellsAt(offset) : []
            readonly property var metrics: strip.dayState ? strip.dayState.weekCellMetrics(width) : ({ cellSize: 40, numberSize: 16, labelSize: 11 })
            // One form of the weekday names for the whole row, the first whose every name fits its
            // cell with room to spare, so that no two names touch and none stands out: the
            // abbreviated names, else the short ones, else the narrow ones.
            FontMetrics {
                id: labelMetrics
                // The face the names are drawn in (the handwriting face, or their script's).
                font.family: AppTypography.handwrittenFamily(week.cells.length > 0 ? week.cells[0].weekday : "")
                font.pixelSize: week.metrics.labelSize
                font.weight: Font.DemiBold
            }
            readonly property string weekdayKey: {
                // Measured in the names' font as it is now: read here so that a new size or face
                // (the width or the language changed) measures the names again.
                labelMetrics.font
                const room = week.width / 7 - 4 - 8
                const keys = ["weekday", "weekdayShort", "weekdayNarrow"]
                for (let k = 0; k < keys.length - 1; ++k) {
                    let fits = true
                    for (let i = 0; i < cells.length && fits; ++i)
                        fits = labelMetrics.advanceWidth(cells[i][keys[k]]) <= room
                    if (fits)
                        return keys[k]
                }
                return keys[keys.length - 1]
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                // The day's own week follows its loads as a model keyed by date: a day whose marks
                // did not change keeps its cell, and a finger on it its tap, when another day's
                // dots change under it. The other weeks show their dates only and never reload.
                Repeater {
                    model: week.offset === 0 && strip.dayState ? strip.dayState.week : null
                    delegate: DayCell {
                        required property var row
                        day: row
                        width: week.width / 7
                        metrics: week.metrics
                        weekdayKey: week.weekdayKey
                        onTapped: strip.dateSelected(row.iso)
                    }
                }
                Repeater {
                    model: week.offset === 0 ? [] : week.cells
                    delegate: DayCell {
                        required property var modelData
                        day: modelData
                        width: week.width / 7
                        metrics: week.metrics
                        weekdayKey: week.weekdayKey
                        onTapped: strip.dateSelected(modelData.iso)
                    }
                }
            }
        }
    }

    // One day of a week: its number in a circle, its weekday's name and the dots of its events.
    component DayCell: Item {
        id: cell
        // A cell of DayDiaryState.week (or weekCellsAt).
        property var day: ({})
        property var metrics: ({ cellSize: 40, numberSize: 16, labelSize: 11 })
        property string weekdayKey: "weekday"
        signal tapped()
        height: column.implicitHeight
        Column {
            id: column
            objectName: "weekCell_" + cell.day.iso
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 4
            spacing: 0
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: cell.metrics.cellSize
                height: width
                radius: width / 2
                color: cell.day.fillColor
                border.color: cell.day.borderColor
                border.width: cell.day.borderWidth
                Text {
                    anchors.centerIn: parent
                    text: cell.day.day
                    textFormat: Text.PlainText
                    font.pixelSize: cell.metrics.numberSize
                    font.weight: Font.ExtraBold
                    color: cell.day.numberColor
                }
            }
            Item { width: 1; height: 4 }
            Text {
                objectName: "weekdayLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: cell.day[cell.weekdayKey]
                textFormat: Text.PlainText
                clip: true
                maximumLineCount: 1
                font.family: AppTypography.handwrittenFamily(text)
                font.pixelSize: cell.metrics.labelSize
                font.weight: Font.DemiBold
                color: cell.day.labelColor
            }
            Item {
                width: parent.width
                height: cell.day.dots.length > 0 ? 10 : 8
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    Repeater {
                        model: cell.day.dots
                        delegate: Item {
                            required property var modelData
                            objectName: "weekDot"
                            width: 8
                            height: 6
                            Rectangle {
                                anchors.centerIn: parent
                                width: 6
                                height: 6
                                radius: 3
                                color: modelData.ring ? "transparent" : modelData.color
                                border.width: modelData.ring ? 1.2 : 0
                                border.color: modelData.color
                            }
                        }
                    }
                }
            }
        }
        TapHandler { onTapped: cell.tapped() }
    }
}
