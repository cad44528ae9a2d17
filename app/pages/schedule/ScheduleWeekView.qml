import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The week grid: one column per shown weekday and one row per hour (at least 8, more when a
// lesson is stored later). Lessons are tinted with their subject's colour; empty cells are dashed.
Item {
    id: view
    property bool active: true
    // The timetable's id as text ("" without one).
    property string timetableId: ""
    property bool longWeek: true
    property int reloadKey: 0
    signal editTapped(int day, int hour)
    signal addTapped(int day, int hour)
    readonly property color blue: "#FF2196F3"
    readonly property int columnCount: weekModel.columns.length
    readonly property real cellWidth: columnCount > 0 ? Math.max(0, (width - 32 - 40 - 4 * columnCount) / columnCount) : 0

    ScheduleWeekViewModel {
        id: weekModel
        timetableId: view.timetableId
        longWeek: view.longWeek
    }
    function reload() {
        if (view.active && view.timetableId !== "")
            weekModel.load()
    }
    onActiveChanged: reload()
    onReloadKeyChanged: reload()
    Connections {
        target: weekModel
        function onInputsChanged() { view.reload() }
    }
    Component.onCompleted: reload()

    KitBusyIndicator {
        anchors.centerIn: parent
        running: weekModel.loading && view.active
        visible: running
    }

    Flickable {
        id: weekGrid
        objectName: "weekGrid"
        anchors.fill: parent
        visible: !weekModel.loading
        clip: true
        contentHeight: grid.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        PlaceKeeper { flickable: weekGrid }

        Column {
            id: grid
            x: 16
            y: 16
            width: view.width - 32
            spacing: 8

            Row {
                id: headerRow
                Item {
                    width: 40
                    height: 40
                    Text {
                        anchors.centerIn: parent
                        text: "calendar_today"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 16
                        color: "#FF9E9E9E"
                    }
                }
                // One form of the weekday names for the whole header, the first whose every name
                // fits its column with room on both sides (the Arabic short names are whole words).
                FontMetrics {
                    id: headerMetrics
                    // The face the names are drawn in (the handwriting face, or their script's).
                    font.family: AppTypography.handwrittenFamily(weekModel.columns.length > 0 ? weekModel.columns[0].shortName : "")
                    font.pixelSize: 14
                    font.bold: true
                }
                readonly property string nameKey: {
                    // Measured in the header's font as it is now (its face follows the names).
                    headerMetrics.font
                    const columns = weekModel.columns
                    const keys = ["shortName", "shorterName", "narrowName"]
                    for (let k = 0; k < keys.length - 1; ++k) {
                        let fits = true
                        for (let i = 0; i < columns.length && fits; ++i)
                            fits = headerMetrics.advanceWidth(columns[i][keys[k]]) <= view.cellWidth - 4
                        if (fits)
                            return keys[k]
                    }
                    return keys[keys.length - 1]
                }
                Repeater {
                    model: weekModel.columns
                    Item {
                        required property var modelData
                        width: view.cellWidth + 4
                        height: 40
                        Text {
                            objectName: "weekHeader_" + parent.modelData.day
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: parent.modelData[headerRow.nameKey]
                            textFormat: Text.PlainText
                            font: headerMetrics.font
                            elide: Text.ElideRight
                            clip: true
                            color: "#FF757575"
                        }
                    }
                }
            }

            // Rows and cells by number, kept across reloads as in the day view.
            Repeater {
                model: weekModel.rows.length
                Row {
                    id: hourRow
                    required property int index
                    readonly property var modelData: weekModel.rows[index] || ({})
                    Text {
                        width: 40
                        topPadding: 25
                        horizontalAlignment: Text.AlignHCenter
                        text: hourRow.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: Font.ExtraBold
                        color: "#FF64B5F6"
                    }
                    Repeater {
                        model: view.columnCount
                        Item {
                            id: slot
                            required property int index
                            readonly property var modelData: (hourRow.modelData.cells || [])[index] || ({})
                            width: view.cellWidth + 4
                            height: 70
                            Loader {
                                x: 2
                                width: view.cellWidth
                                height: 70
                                sourceComponent: slot.modelData.hasLesson ? lessonCell : emptyCell
                                property var entry: slot.modelData
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: emptyCell
        AbstractButton {
            id: cell
            readonly property var entry: parent ? parent.entry : ({})
            objectName: "weekFreeCell_" + cell.entry.day + "_" + cell.entry.hour
            onClicked: view.addTapped(cell.entry.day, cell.entry.hour)
            background: Rectangle {
                radius: 8
                color: Qt.rgba(0.13, 0.59, 0.95, cell.down ? 0.1 : 0.04)
                DashedBorder {
                    anchors.fill: parent
                    color: Qt.rgba(0.13, 0.59, 0.95, 0.2)
                    radius: 8
                }
            }
            contentItem: Text {
                text: "add"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 20
                color: Qt.rgba(0.13, 0.59, 0.95, 0.3)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    Component {
        id: lessonCell
        AbstractButton {
            id: cell
            readonly property var entry: parent ? parent.entry : ({})
            readonly property color tint: entry.color !== undefined ? entry.color : "#FF9E9E9E"
            onClicked: view.editTapped(cell.entry.day, cell.entry.hour)
            background: Rectangle {
                radius: 8
                color: Qt.rgba(cell.tint.r, cell.tint.g, cell.tint.b, cell.down ? 0.25 : 0.15)
                border.width: 1.5
                border.color: Qt.rgba(cell.tint.r, cell.tint.g, cell.tint.b, 0.5)
            }
            contentItem: Item {
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    spacing: 2
                    // The name keeps its size: whole words per line where they fit, a word longer
                    // than the cell breaks, and a third line is cut with an ellipsis.
                    Text {
                        objectName: "weekLessonName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: cell.entry.subject || ""
                        textFormat: Text.PlainText
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        lineHeight: 1.1
                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: AppTheme.text
                    }
                    Rectangle {
                        visible: (cell.entry.room || "") !== ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(parent.width, roomText.implicitWidth + 8)
                        height: roomText.implicitHeight + 2
                        radius: 4
                        color: Qt.rgba(cell.tint.r, cell.tint.g, cell.tint.b, 0.25)
                        Text {
                            id: roomText
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, parent.width - 8)
                            text: cell.entry.room || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 8
                            font.weight: Font.DemiBold
                            elide: Text.ElideRight
                            color: AppTheme.text
                        }
                    }
                }
            }
        }
    }
}
