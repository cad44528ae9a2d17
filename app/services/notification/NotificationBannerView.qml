import QtQuick
import QtQuick.Controls
import Quillora

// A notification shown inside the window when the desktop has no notification service: a card
// sliding in at the top; a tap opens what the notification points to.
Item {
    id: root
    anchors.left: parent ? parent.left : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.top: parent ? parent.top : undefined
    height: card.height + 24
    z: 1000
    visible: card.opacity > 0

    Rectangle {
        id: card
        x: 12
        width: root.width - 24
        y: NotificationBanner.shown ? 12 : -height
        height: column.implicitHeight + 24
        radius: 14
        color: AppTheme.surface
        border.color: AppTheme.cardBorder
        opacity: NotificationBanner.shown ? 1 : 0

        Behavior on y { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: 250 } }

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 4

            Label {
                width: parent.width
                text: NotificationBanner.title
                // The user's own text, shown as typed.
                textFormat: Text.PlainText
                font: AppTypography.titleSmall
                color: AppTheme.text
                elide: Text.ElideRight
            }
            Label {
                width: parent.width
                text: NotificationBanner.body
                textFormat: Text.PlainText
                font: AppTypography.bodyMedium
                color: AppTheme.secondaryText
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
        }

        TapHandler {
            onTapped: NotificationBanner.tap()
        }
    }
}
