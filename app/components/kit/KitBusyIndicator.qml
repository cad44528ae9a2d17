import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl

// The app's busy indicator: Material's spinning arc, faded in when it shows and gone at once when
// it stops or hides. Material's own fade is a Behavior that also fades out, with an Animator: an
// indicator that a reload shows and hides within one turn (a screen following the store's change
// notices) restarts a quarter-second fade each time, drawn or not, and on a slow phone the fades
// of frequent reloads join into one that never ends. Nobody sees the fade out: every indicator
// hides as it stops.
BusyIndicator {
    id: control

    contentItem: BusyIndicatorImpl {
        id: arc

        readonly property bool shown: control.running && control.visible

        implicitWidth: control.Material.touchTarget
        implicitHeight: control.Material.touchTarget
        color: control.Material.accentColor
        running: control.running
        opacity: 0

        function follow() {
            if (shown) {
                fadeIn.restart()
            } else {
                fadeIn.stop()
                opacity = 0
            }
        }

        onShownChanged: follow()
        Component.onCompleted: follow()

        NumberAnimation {
            id: fadeIn
            target: arc
            property: "opacity"
            from: 0
            to: 1
            duration: 250
        }
    }
}
