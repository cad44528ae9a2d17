import QtQuick
import QtQuick.Layouts
import Quillora

// The month grid: the weekday letters, then whole weeks Monday to Sunday with the days of the
// neighbouring months greyed. The cells and their dots come from CalendarMonthPageState.
ColumnLayout {
    id: grid
    property var weekdayLetters: []
    // The cells: a list model with one row per day (its `row` role).
    property var cells: []
    property int rows: 5
    // The most height the whole grid may take, weekday letters included: a wide window's cells,
    // a seventh of its width, would otherwise push the last weeks below the window.
    property real availableHeight: Number.POSITIVE_INFINITY
    // Tighter gaps for a short window: 4 under the weekday letters, and cells down to 44 high
    // (the circle, 2 and the dots) where the height runs short; lower still (six weeks in the
    // lowest window), the circles shrink with the cells, down to 30.
    property bool compact: false
    signal dateSelected(string isoDay)

    spacing: compact ? 4 : 12

    Row {
        id: letters
        objectName: "weekdayLetters"
        Layout.fillWidth: true
        // Set, not left to the layout: it would keep a height measured before the letters came.
        Layout.minimumHeight: implicitHeight
        Layout.preferredHeight: implicitHeight
        Repeater {
            model: grid.weekdayLetters
            delegate: Text {
                required property string modelData
                width: grid.width / 7
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                textFormat: Text.PlainText
                font.family: AppTypography.handwrittenFamily(text)
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: "#FF757575"
            }
        }
    }

    Grid {
        id: cellsGrid
        objectName: "monthGrid"
        Layout.fillWidth: true
        Layout.preferredHeight: cellHeight * grid.rows
        columns: 7
        readonly property real cellWidth: width / 7
        // A cell is 0.8 as wide as high where the height allows, never lower than its circle and
        // dots (36 + 4 + 8; in a compact grid 2 + 6 under a circle of 30 to 36).
        readonly property real minCellHeight: grid.compact ? 38 : 48
        readonly property real cellHeight: Math.min(cellWidth / 0.8,
                                                    Math.max(minCellHeight, (grid.availableHeight - letters.implicitHeight - grid.spacing)
                                                                            / Math.max(1, grid.rows)))
        readonly property real circle: Math.max(30, Math.min(36, cellHeight - (grid.compact ? 8 : 12)))
        Repeater {
            model: grid.cells
            delegate: Item {
                id: cell
                required property var row
                width: cellsGrid.cellWidth
                height: cellsGrid.cellHeight
                Column {
                    anchors.centerIn: parent
                    spacing: grid.compact ? 2 : 4
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: cellsGrid.circle
                        height: cellsGrid.circle
                        radius: width / 2
                        color: "transparent"
                        border.width: cell.row.selected ? 2.5 : cell.row.today ? 2 : 0
                        border.color: cell.row.selected ? "#FF2196F3" : "#4D2196F3"
                        Text {
                            anchors.centerIn: parent
                            text: cell.row.day
                            textFormat: Text.PlainText
                            font.pixelSize: cellsGrid.circle < 34 ? 14 : 15
                            font.weight: Font.ExtraBold
                            color: cell.row.selected || cell.row.today ? "#FF2196F3"
                                 : cell.row.inMonth ? "#DD000000" : "#FFBDBDBD"
                        }
                    }
                    Item {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: dots.implicitWidth
                        height: cell.row.dots.length > 0 ? 5 : grid.compact ? 6 : 8
                        Row {
                            id: dots
                            Repeater {
                                model: cell.row.dots
                                delegate: Item {
                                    required property color modelData
                                    width: 7
                                    height: 5
                                    Rectangle {
                                        anchors.centerIn: parent
                                        width: 5
                                        height: 5
                                        radius: 2.5
                                        color: modelData
                                    }
                                }
                            }
                        }
                    }
                    TapHandler { onTapped: grid.dateSelected(cell.row.iso) }
                }
            }
        }
    }
}
