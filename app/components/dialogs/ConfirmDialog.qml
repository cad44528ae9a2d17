import QtQuick
import QtQuick.Controls
import Quillora

// Confirm or cancel before deleting or replacing data; the confirm label is red.
DialogCard {
    id: dialog
    property var args: ({})
    property var answer: undefined
    signal answered(var result)
    onClosed: answered(answer)

    DialogTexts {
        title: dialog.args.title || ""
        message: dialog.args.message || ""
    }
    DialogButtonStrip {
        cancelText: dialog.args.cancelText || ""
        confirmText: dialog.args.confirmText || ""
        confirmColor: "#FFE53935"
        onCancelled: { dialog.answer = false; dialog.close() }
        onConfirmed: { dialog.answer = true; dialog.close() }
    }
}
