import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Draws the toasts above everything else, sheets and dialogs included: bottom centre, at most 400
// wide, 16 from the edges and the safe area, fading in over 600 ms; several toasts stack upwards.
// Sheets and dialogs are popups of the window's overlay, so the layer is one too, stacked above
// them all: an error reported while a sheet is open shows at once. It takes no focus and closes
// nothing; touches outside its banners reach what lies below.
Popup {
    id: toastPopup
    objectName: "toastLayer"
    // Room kept free under the toasts (a bottom bar).
    property real bottomClearance: 0

    z: 1000
    modal: false
    dim: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0
    background: null
    enter: null
    exit: null
    // Only in a window (a page is created before it joins one).
    visible: toasts.count > 0 && parent !== null && parent.Window.window !== null
    width: Math.min(400, (parent ? parent.width : 0) - 32)
    height: list.implicitHeight
    x: ((parent ? parent.width : 0) - width) / 2
    y: (parent ? parent.height : 0) - height - bottomClearance - 16

    ListModel { id: toasts }

    Connections {
        target: ToastHost
        function onShown(kind, title, message, durationMs, accent) {
            toasts.append({ kind: kind, title: title, message: message, durationMs: durationMs, accent: accent.toString() })
        }
    }

    // A column, not a list view: a list view of no height creates no banners at all.
    contentItem: Column {
        id: list
        spacing: 8
        // A popup of the overlay inherits no mirroring from the window's pages: a right-to-left
        // language sets its icon at the right and its close button at the left.
        LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
        LayoutMirroring.childrenInherit: true

        Repeater {
            model: toasts
            delegate: toastBanner
        }
    }

    Component {
        id: toastBanner
        Rectangle {
            id: banner
            required property int index
            required property int kind
            required property string title
            required property string message
            required property int durationMs
            required property string accent
            width: list.width
            opacity: 0
            Component.onCompleted: opacity = 1
            Behavior on opacity { NumberAnimation { duration: 600 } }
            height: row.implicitHeight + 28
            radius: 16
            color: "#FFFFFFFF"
            border.color: Qt.rgba(0, 0, 0, 0.04)

            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 10
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.1)
            }

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12
                Rectangle {
                    objectName: "toastIcon"
                    Layout.alignment: Qt.AlignTop
                    width: 32
                    height: 32
                    radius: 16
                    color: banner.accent
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: banner.kind === ToastHost.Success ? "check" : (banner.kind === ToastHost.Warning ? "priority_high" : "close")
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 20
                        color: "white"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: banner.title
                        font.weight: Font.Bold
                        font.pixelSize: 15
                        color: "#FF1E293B"
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        text: banner.message
                        font.weight: Font.Medium
                        font.pixelSize: 14
                        color: "#FF64748B"
                        wrapMode: Text.WordWrap
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignTop
                    objectName: "closeToast"
                    text: "close"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 18
                    color: "#FF94A3B8"
                    MouseArea { anchors.fill: parent; anchors.margins: -8; onClicked: toasts.remove(banner.index) }
                }
            }
            // The banner's remaining time, as a thin accent line along its bottom.
            Rectangle {
                id: progress
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.leftMargin: 16
                height: 3
                radius: 1.5
                color: banner.accent
                width: parent.width - 32
                // Not a transition to wait for: the student goes on while it runs.
                NumberAnimation on width { objectName: "countdown"; from: banner.width - 32; to: 0; duration: banner.durationMs }
            }
            Timer {
                interval: banner.durationMs
                running: true
                onTriggered: toasts.remove(banner.index)
            }
        }
    }
}
