import QtQuick
import QtQuick.Controls
import Quillora

// The start of a new school year: create new periods (archiving the old) or go on without.
// A tap outside does not close it; its two buttons answer, the back key leaves it unanswered.
DialogCard {
    id: dialog
    property var args: ({})
    property var answer: undefined
    signal answered(var result)
    maxWidth: 380
    closeOnOutsideTap: false
    onClosed: answered(answer)

    Column {
        x: 28
        width: dialog.width - 56
        spacing: 0
        Item { width: 1; height: 28 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80
            height: 80
            radius: 40
            color: Qt.rgba(0x21 / 255, 0x96 / 255, 0xF3 / 255, 0.1)
            Text {
                anchors.centerIn: parent
                text: "archive"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 48
                color: "#FF2196F3"
            }
        }
        Item { width: 1; height: 24 }
        Text {
            width: parent.width
            text: L10n.archiveYearDialogTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 24
            font.weight: Font.Bold
            color: AppTheme.text
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            text: L10n.archiveYearDialogMessage
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 16
            lineHeight: 1.5
            color: "#DD000000"
        }
        Item { width: 1; height: 32 }
        Button {
            width: parent.width
            topPadding: 16
            bottomPadding: 16
            text: L10n.archiveYearDialogCtaCreateNewPeriods
            topInset: 0
            bottomInset: 0
            font.pixelSize: 16
            font.weight: Font.DemiBold
            font.capitalization: Font.MixedCase
            background: Rectangle { radius: 16; color: parent.down ? "#FF1E88E5" : "#FF2196F3" }
            contentItem: Text {
                text: parent.text
                textFormat: Text.PlainText
                font: parent.font
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            onClicked: { dialog.answer = "archive"; dialog.close() }
        }
        Item { width: 1; height: 12 }
        Button {
            width: parent.width
            topPadding: 16
            bottomPadding: 16
            text: L10n.archiveYearDialogCtaContinueWithoutArchiving
            topInset: 0
            bottomInset: 0
            font.pixelSize: 16
            font.weight: Font.DemiBold
            font.capitalization: Font.MixedCase
            background: Rectangle {
                radius: 16
                color: parent.down ? Qt.rgba(0, 0, 0, 0.04) : "transparent"
                border.width: 1
                border.color: "#1F000000"
            }
            contentItem: Text {
                text: parent.text
                textFormat: Text.PlainText
                font: parent.font
                color: "#8A000000"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            onClicked: { dialog.answer = "skip"; dialog.close() }
        }
        Item { width: 1; height: 28 }
    }
}
