import QtQuick
import QtQuick.Controls
import Quillora

// The shared card of the dialogs: a modal popup, white, radius 28, a soft deep shadow, at most
// `maxWidth` wide. closeOnOutsideTap decides whether a tap outside dismisses it; the back key
// closes every dialog, as it leaves any screen (its caller gets no answer).
// An open dialog is the top layer: it takes the keyboard focus (its field marked `focus: true`,
// else itself), so the back key and typing reach it and not the sheet or page under it, and the
// hover tooltip of an item under it goes.
Popup {
    id: popup
    property real maxWidth: 340
    property bool closeOnOutsideTap: true
    default property alias body: column.data
    property real cardTop: 0

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(maxWidth, (parent ? parent.width : maxWidth) - 48)
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: closeOnOutsideTap ? (Popup.CloseOnPressOutside | Popup.CloseOnEscape) : Popup.CloseOnEscape

    onAboutToShow: hideCoveredToolTip()
    // The window's one shared tooltip, shown for a hovered item: it stays only for an item inside
    // this dialog.
    function hideCoveredToolTip() {
        const tip = column.ToolTip.toolTip
        if (!tip || !tip.visible)
            return
        for (let item = tip.parent; item; item = item.parent) {
            if (item === column)
                return
        }
        tip.close()
    }
    Connections {
        target: popup.visible ? column.ToolTip.toolTip : null
        function onOpened() { popup.hideCoveredToolTip() }
    }

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    background: Item {
        Rectangle {
            x: 0
            y: popup.cardTop + 20
            width: parent.width
            height: parent.height - popup.cardTop
            radius: 28
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            y: popup.cardTop
            width: parent.width
            height: parent.height - popup.cardTop
            radius: 28
            color: "#FFFFFFFF"
        }
    }

    contentItem: Column {
        id: column
        width: popup.width
        // Popups live in the window's overlay, outside the page's mirroring: right-to-left
        // languages put the cancel button on the right here too.
        LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
        LayoutMirroring.childrenInherit: true
    }
}
