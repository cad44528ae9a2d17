import QtQuick
import QtQuick.Controls
import Quillora

// Shows the dialogs that code awaits through ModalHost and hands back their answers.
Item {
    id: layer
    anchors.fill: parent

    readonly property var kinds: ({
        "mascot": mascotComponent,
        "confirm": confirmComponent,
        "info": infoComponent,
        "archiveYear": archiveComponent
    })

    Component { id: mascotComponent; MascotDialog {} }
    Component { id: confirmComponent; ConfirmDialog {} }
    Component { id: infoComponent; InfoDialog {} }
    Component { id: archiveComponent; ArchiveYearDialog {} }

    Connections {
        target: ModalHost
        function onRequested(id, kind, args) {
            const component = layer.kinds[kind]
            if (!component) {
                ModalHost.respond(id, undefined)
                return
            }
            const dialog = component.createObject(layer, { args: args })
            dialog.answered.connect(function(result) {
                ModalHost.respond(id, result)
                dialog.destroy()
            })
            dialog.open()
        }
    }

    Component.onCompleted: ModalHost.attach()
    Component.onDestruction: ModalHost.detach()
}
