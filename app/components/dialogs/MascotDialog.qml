import QtQuick
import QtQuick.Controls
import Quillora

// A card with the mascot in a white circle centred on its top edge, title, message and one or
// two buttons. Answers true (confirm), false (cancel) or nothing (tap outside).
DialogCard {
    id: dialog
    property var args: ({})
    property var answer: undefined
    signal answered(var result)
    cardTop: 60
    onClosed: answered(answer)

    Item { width: 1; height: 60 }
    DialogTexts {
        title: dialog.args.title || ""
        message: dialog.args.message || ""
        topPadding: 60
    }
    DialogButtonStrip {
        cancelText: dialog.args.cancelText || ""
        confirmText: dialog.args.confirmText || ""
        confirmColor: dialog.args.accentColor || AppTheme.primary
        showCancel: dialog.args.showCancelButton !== false
        onCancelled: { dialog.answer = false; dialog.close() }
        onConfirmed: { dialog.answer = true; dialog.close() }
    }

    Rectangle {
        // On the background layer, so the column of texts and buttons does not lay it out; its
        // centre lies on the card's top edge.
        parent: dialog.background
        width: 120
        height: 120
        radius: 60
        x: (dialog.width - width) / 2
        y: 0
        color: "#FFFFFFFF"
        border.color: Qt.rgba(0, 0, 0, 0.06)
        Image {
            anchors.fill: parent
            anchors.margins: 16
            source: dialog.args.picture || "qrc:/Quillora/assets/mascotte.png"
            fillMode: Image.PreserveAspectFit
            smooth: true
            // A pose the app does not ship falls back to the plain mascot, never an empty circle.
            onStatusChanged: if (status === Image.Error) source = "qrc:/Quillora/assets/mascotte.png"
        }
    }
}
