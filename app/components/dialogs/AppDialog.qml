import QtQuick
import QtQuick.Controls
import Quillora

// A general dialog card: title, then either custom content or a message, and cancel/confirm.
// Without an onConfirm handler (handlesConfirm false) confirm closes it with true; with one the
// dialog stays open until the handler closes it.
DialogCard {
    id: dialog
    property string title: ""
    property string message: ""
    property Component content: null
    property string confirmText: ""
    property string cancelText: ""
    property bool isDestructive: false
    property color confirmColor: "#FF2196F3"
    property bool handlesConfirm: false
    property var answer: undefined
    signal confirmRequested()
    signal answered(var result)
    onClosed: answered(answer)

    Column {
        width: dialog.width
        spacing: 12
        Item { width: 1; height: 32 - 12 }
        Text {
            textFormat: Text.PlainText
            x: 24
            width: dialog.width - 48
            text: dialog.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.weight: Font.Bold
            font.letterSpacing: -0.5
            color: "#FF1A1A1A"
        }
        Loader {
            x: 24
            width: dialog.width - 48
            // The content's field marked `focus: true` takes the keyboard when the dialog opens.
            focus: true
            active: dialog.content !== null
            visible: active
            sourceComponent: dialog.content
        }
        Text {
            textFormat: Text.PlainText
            x: 24
            width: dialog.width - 48
            visible: dialog.content === null && dialog.message !== ""
            text: dialog.message
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 15
            lineHeight: 1.5
            color: "#FF666666"
        }
        Item { width: 1; height: 24 - 12 }
    }
    DialogButtonStrip {
        cancelText: dialog.cancelText
        confirmText: dialog.confirmText
        confirmColor: dialog.isDestructive ? "#FFE53935" : dialog.confirmColor
        onCancelled: { dialog.answer = undefined; dialog.close() }
        onConfirmed: {
            if (dialog.handlesConfirm) {
                dialog.confirmRequested()
            } else {
                dialog.answer = true
                dialog.close()
            }
        }
    }
}
