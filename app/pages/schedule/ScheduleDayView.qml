import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The numbered hours 1° to 8° of one weekday: a lesson card where a lesson is stored, a dashed
// empty slot elsewhere ("Tap to add" on the first one). Taps are reported with day and hour.
Item {
    id: view
    property bool active: true
    // The timetable's id as text ("" without one).
    property string timetableId: ""
    property int day: 1
    property int reloadKey: 0
    signal editTapped(int day, int hour)
    signal addTapped(int day, int hour)
    readonly property color blue: "#FF2196F3"

    ScheduleDayViewModel {
        id: dayModel
        timetableId: view.timetableId
        day: view.day
    }
    function reload() {
        if (view.active && view.timetableId !== "")
            dayModel.load()
    }
    onActiveChanged: reload()
    onReloadKeyChanged: reload()
    Connections {
        target: dayModel
        function onInputsChanged() { view.reload() }
    }
    Component.onCompleted: reload()

    KitBusyIndicator {
        anchors.centerIn: parent
        running: dayModel.loading && view.active
        visible: running
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: !dayModel.loading
        clip: true
        topMargin: 16
        bottomMargin: 16
        spacing: 12
        // One row per hour, kept across reloads: a reload changes what a row shows, never the
        // row itself, so a finger pressing a slot while sync writes still taps it.
        model: dayModel.rows.length
        PlaceKeeper { flickable: list }
        delegate: RowLayout {
            id: row
            required property int index
            readonly property var modelData: dayModel.rows[index] || ({})
            x: 16
            width: list.width - 32
            spacing: 0
            Text {
                Layout.preferredWidth: 50
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 12
                text: row.modelData.label
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.bold: true
                color: view.blue
            }
            Loader {
                Layout.fillWidth: true
                sourceComponent: row.modelData.hasLesson ? lessonCard : emptySlot
                property var entry: row.modelData
            }
        }
    }

    Component {
        id: emptySlot
        AbstractButton {
            id: slot
            readonly property var entry: parent ? parent.entry : ({})
            implicitHeight: 60
            onClicked: view.addTapped(view.day, slot.entry.hour)
            background: Rectangle {
                radius: 12
                color: Qt.rgba(0.13, 0.59, 0.95, slot.down ? 0.1 : 0.04)
                DashedBorder {
                    anchors.fill: parent
                    color: Qt.rgba(0.13, 0.59, 0.95, 0.3)
                    strokeWidth: 1.5
                    dashWidth: 6
                    dashSpace: 4
                    radius: 12
                }
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        text: "add"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 22
                        color: Qt.rgba(0.13, 0.59, 0.95, slot.entry.highlighted ? 0.6 : 0.35)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        visible: slot.entry.highlighted === true
                        text: L10n.scheduleTapToAdd
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Qt.rgba(0.13, 0.59, 0.95, 0.7)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    Component {
        id: lessonCard
        AbstractButton {
            id: card
            readonly property var entry: parent ? parent.entry : ({})
            readonly property color subjectColor: entry.color !== undefined ? entry.color : "#FF9E9E9E"
            implicitHeight: cardColumn.implicitHeight + 24
            onClicked: view.editTapped(view.day, card.entry.hour)
            background: Rectangle {
                radius: 12
                color: card.down ? "#FFF7F7F7" : "white"
                border.color: "#FFE0E0E0"
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    anchors.topMargin: 2
                    anchors.bottomMargin: -2
                    radius: 12
                    color: Qt.rgba(0, 0, 0, 0.03)
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    anchors.margins: 1
                    width: 6
                    radius: 3
                    color: Qt.rgba(card.subjectColor.r, card.subjectColor.g, card.subjectColor.b, 0.8)
                }
            }
            contentItem: Item {}
            ColumnLayout {
                id: cardColumn
                x: 18
                y: 12
                width: card.width - 30
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        text: card.entry.subject || ""
                        textFormat: Text.PlainText
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 20
                        font.weight: Font.DemiBold
                        color: AppTheme.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text { text: "edit"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: "#FF9E9E9E" }
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 12
                    visible: (card.entry.time || card.entry.room || card.entry.teacher) ? true : false
                    Repeater {
                        model: [
                            { icon: "schedule", text: card.entry.time || "" },
                            { icon: "place", text: card.entry.room || "" },
                            { icon: "person", text: card.entry.teacher || "" }
                        ].filter(function(item) { return item.text !== "" })
                        Row {
                            required property var modelData
                            spacing: 4
                            Text { textFormat: Text.PlainText; text: modelData.icon; font.family: AppTheme.iconFontFamily; font.pixelSize: 14; color: "#FF757575"; anchors.verticalCenter: parent.verticalCenter }
                            Text { textFormat: Text.PlainText; text: modelData.text; font.pixelSize: 13; color: "#FF757575"; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
            }
        }
    }
}
