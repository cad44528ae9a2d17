import QtQuick
import QtQuick.Controls
import Quillora

// Shows the dialogs that code awaits through ModalHost and hands back their answers.
Item {
    id: layer
    anchors.fill: parent

    // The dialog of each kind, by its file: a dialog's QML loads when it first shows, not with
    // the window before the first frame.
    readonly property var kinds: ({
        "mascot": "MascotDialog.qml",
        "confirm": "ConfirmDialog.qml",
        "info": "InfoDialog.qml",
        "archiveYear": "ArchiveYearDialog.qml"
    })
    property var components: ({})

    function componentOf(kind) {
        const file = layer.kinds[kind]
        if (!file)
            return null
        if (!(kind in layer.components))
            layer.components[kind] = Qt.createComponent(file)
        const component = layer.components[kind]
        if (component.status !== Component.Ready) {
            console.warn("dialog does not load: " + component.errorString())
            return null
        }
        return component
    }

    Connections {
        target: ModalHost
        function onRequested(id, kind, args) {
            const component = layer.componentOf(kind)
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
    // A dialog that goes with its window (the window is rebuilt on a language change) is
    // withdrawn unanswered, so whoever awaits it goes on and counts no answer.
    Component.onDestruction: {
        const pending = layer.openDialogs
        layer.openDialogs = ({})
        for (const id in pending)
            ModalHost.withdraw(Number(id))
        ModalHost.detach()
    }
}
