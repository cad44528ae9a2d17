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
            layer.openDialogs[id] = dialog
            dialog.answered.connect(function(result) {
                if (!(id in layer.openDialogs))
                    return
                delete layer.openDialogs[id]
                ModalHost.respond(id, result)
                dialog.destroy()
            })
            dialog.open()
        }
    }

    // Open dialogs by request id.
    property var openDialogs: ({})

    Component.onCompleted: ModalHost.attach()
    // A dialog that goes with its window (the window is rebuilt on a language change) answers
    // nothing, so whoever awaits it goes on.
    Component.onDestruction: {
        const pending = layer.openDialogs
        layer.openDialogs = ({})
        for (const id in pending)
            ModalHost.respond(Number(id), undefined)
        ModalHost.detach()
    }
}
