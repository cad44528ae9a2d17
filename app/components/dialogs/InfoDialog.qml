import QtQuick
import QtQuick.Controls
import Quillora

// A short explanation with one OK button.
DialogCard {
    id: dialog
    property var args: ({})
    signal answered(var result)
    onClosed: answered(undefined)

    DialogTexts {
        title: dialog.args.title || ""
        message: dialog.args.message || ""
    }
    DialogButtonStrip {
        showCancel: false
        ruleOpacity: 0.06
        confirmText: L10n.ok
        confirmColor: "#FF2196F3"
        onConfirmed: dialog.close()
    }
}
