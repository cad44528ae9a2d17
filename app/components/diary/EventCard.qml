import QtQuick
import QtQuick.Layouts
import Quillora

// One event of the day view: the accent strip, the done circle, title and notes, the chips
// (duration, reminder, attachments, links) and the delete button. `card` is one entry of
// DayDiaryState.cards.
Item {
    id: eventCard
    property var card: ({})
    signal tapped()
    signal toggleDone()
    signal deleteTapped()

    implicitHeight: box.implicitHeight + 16

    Rectangle {
        id: box
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: row.implicitHeight
        radius: 12
        color: "#FFFEFEFE"
        border.width: 1
        border.color: "#FFE0E0E0"

        TapHandler { onTapped: eventCard.tapped() }

        // The accent strip along the leading edge.
        Item {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 9
            clip: true
            Rectangle {
                width: 24
                height: parent.height
                radius: 12
                color: eventCard.card.accent
                opacity: 0.8
            }
        }

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 8
            spacing: 0

            // Done circle
            Rectangle {
                objectName: "doneCircle"
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 32
                implicitHeight: 32
                radius: 16
                border.width: 2
                border.color: eventCard.card.done ? eventCard.card.accent : "#FFBDBDBD"
                color: eventCard.card.done ? eventCard.card.accent : "transparent"
                Text {
                    visible: eventCard.card.done === true
                    anchors.centerIn: parent
                    text: "check"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 18
                    color: "white"
                }
                // A mouse area takes the press for itself, so the card's own tap (edit) stays out.
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: eventCard.toggleDone()
                }
            }
            Item { implicitWidth: 12 }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 4
                Text {
                    objectName: "cardTitle"
                    Layout.fillWidth: true
                    text: eventCard.card.title || ""
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    font.strikeout: eventCard.card.done === true
                    color: eventCard.card.done ? "#FF9E9E9E" : "#DD000000"
                }
                Text {
                    Layout.fillWidth: true
                    text: eventCard.card.notes || ""
                    // At the card's start, also for notes in Latin letters in a mirrored card.
                    horizontalAlignment: Text.AlignLeft
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    font.pixelSize: 14
                    font.italic: eventCard.card.noNotes === true
                    font.strikeout: eventCard.card.done === true
                    color: eventCard.card.done || eventCard.card.noNotes ? "#FFBDBDBD" : "#FF616161"
                }
                Row {
                    readonly property bool shown: (eventCard.card.durationText || "") !== "" || eventCard.card.hasReminderChip
                                                  || eventCard.card.hasAttachments || eventCard.card.hasLinks
                    visible: shown
                    Layout.topMargin: 4
                    spacing: 12
                    Chip { visible: (eventCard.card.durationText || "") !== ""; glyph: "timer"; label: eventCard.card.durationText || "" }
                    Chip { visible: eventCard.card.hasReminderChip === true; glyph: "notifications_active"; label: eventCard.card.reminderText || "" }
                    Chip { visible: eventCard.card.hasAttachments === true; glyph: "attach_file"; label: "" }
                    Chip { visible: eventCard.card.hasLinks === true; glyph: "link"; label: "" }
                }
            }
            Item { implicitWidth: 8 }
            Rectangle {
                objectName: "deleteButton"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                color: "#FFEEEEEE"
                Text {
                    anchors.centerIn: parent
                    text: "delete"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 20
                    color: "#FF757575"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: eventCard.deleteTapped()
                }
            }
        }
    }

    component Chip: Row {
        id: chip
        property string glyph: ""
        property string label: ""
        spacing: 4
        Text {
            text: chip.glyph
            textFormat: Text.PlainText
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 14
            color: "#FF9E9E9E"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            visible: chip.label !== ""
            text: chip.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            color: "#FF757575"
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
