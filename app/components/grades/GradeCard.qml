import QtQuick
import QtQuick.Layouts
import Quillora

// One grade in the detail sheet: accent bar, category icon and name, weight badge, date, notes and
// the value badge. A tap edits it; a swipe from the trailing edge asks to delete it.
SwipeDeleteRow {
    id: row
    // A card of GradeDetailSheetModel.cards.
    property var card: ({})
    signal editRequested()

    swipeEnabled: card.id !== undefined && card.id !== null
    actionRadius: 16
    actionBottomMargin: 12
    implicitHeight: cardBody.implicitHeight + 12

    Rectangle {
        id: cardBody
        implicitHeight: Math.max(content.implicitHeight + 32, 72)
        height: implicitHeight
        radius: 16
        color: "white"
        border.color: Qt.rgba(0.62, 0.62, 0.62, 0.15)
        border.width: 1

        // At the card's start edge: the left one, the right one when the layout is mirrored.
        Rectangle {
            objectName: "gradeAccentBar"
            anchors.left: parent.left
            y: 12
            width: 5
            height: parent.height - 24
            radius: 4
            color: row.card.accent
            Rectangle { // square on the outer side
                anchors.left: parent.left
                width: 2
                height: parent.height
                color: parent.color
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: tap.pressed ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
        }

        RowLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 21
            anchors.rightMargin: 16
            spacing: 16

            Rectangle {
                implicitWidth: 34
                implicitHeight: 34
                radius: 17
                color: Qt.rgba(row.card.accent.r, row.card.accent.g, row.card.accent.b, 0.1)
                Text {
                    anchors.centerIn: parent
                    text: row.card.icon || ""
                    textFormat: Text.PlainText
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 18
                    color: row.card.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text {
                        Layout.fillWidth: implicitWidth > width
                        Layout.maximumWidth: implicitWidth
                        text: row.card.categoryName || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: Qt.rgba(0, 0, 0, 0.87)
                    }
                    Rectangle {
                        visible: (row.card.weightLabel || "") !== ""
                        implicitWidth: weightText.implicitWidth + 12
                        implicitHeight: weightText.implicitHeight + 4
                        radius: 6
                        color: Qt.rgba(0.13, 0.59, 0.95, 0.12)
                        Text {
                            id: weightText
                            anchors.centerIn: parent
                            text: row.card.weightLabel || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Font.Bold
                            color: "#FF1976D2"
                        }
                    }
                    Item { Layout.fillWidth: true }
                }
                Text {
                    text: row.card.dateText || ""
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: "#FF757575"
                }
                Text {
                    Layout.fillWidth: true
                    visible: (row.card.notes || "") !== ""
                    text: row.card.notes || ""
                    textFormat: Text.PlainText
                    // At the start edge whatever script the notes are in (mirrored with the layout).
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    font.italic: true
                    color: "#FF616161"
                }
            }
            Rectangle {
                Layout.leftMargin: -8
                implicitWidth: valueText.implicitWidth + 24
                implicitHeight: valueText.implicitHeight + 12
                radius: 10
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: row.card.badgeColors ? row.card.badgeColors[0] : "#FF2196F3" }
                    GradientStop { position: 1; color: row.card.badgeColors ? row.card.badgeColors[row.card.badgeColors.length - 1] : "#FF1976D2" }
                }
                Text {
                    id: valueText
                    anchors.centerIn: parent
                    text: "\u200E" + (row.card.label || "")
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.weight: Font.Bold
                    color: "white"
                }
            }
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: row.editRequested()
        }
    }
}
