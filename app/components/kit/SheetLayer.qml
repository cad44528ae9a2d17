import QtQuick
import QtQuick.Controls
import Quillora

// Shows the bottom sheets requested through SheetHost and hands back their results. The window
// holds one; while several layers exist only the newest shows sheets.
Item {
    id: layer
    anchors.fill: parent

    // Open sheets by request id, and in the order they opened.
    property var sheets: ({})
    property var stack: []

    // Every open sheet but the newest lies under another one.
    function restack() {
        for (let i = 0; i < layer.stack.length; ++i)
            layer.stack[i].covered = i < layer.stack.length - 1
        layer.hideCoveredToolTip()
    }

    // A tooltip belongs to what lies on top. The one of an item under the newest sheet (the button
    // that opened it, still counted as hovered under the scrim, which keeps its hover) goes when
    // the sheet opens and is not shown again while the sheet is up.
    function hideCoveredToolTip() {
        const tip = layer.ToolTip.toolTip
        if (!tip || !tip.visible || layer.stack.length === 0)
            return
        const top = layer.stack[layer.stack.length - 1].contentItem
        for (let item = tip.parent; item; item = item.parent) {
            if (item === top)
                return
        }
        tip.close()
    }
    Connections {
        target: layer.ToolTip.toolTip
        function onOpened() { layer.hideCoveredToolTip() }
    }

    // The sheet's frame, loaded by its file when the first sheet opens rather than with the
    // window before the first frame.
    property Component sheetComponent: null

    function contentComponent(content) {
        if (content && typeof content === "object" && typeof content.createObject === "function")
            return content
        return Qt.createComponent(String(content))
    }

    function show(id, content, properties, options) {
        const component = layer.contentComponent(content)
        if (component.status !== Component.Ready) {
            console.warn("sheet content does not load: " + (component.status === Component.Error ? component.errorString() : String(content)))
            SheetHost.respond(id, undefined)
            return
        }
        if (!layer.sheetComponent)
            layer.sheetComponent = Qt.createComponent("BottomSheet.qml")
        const opts = options || {}
        const sheet = layer.sheetComponent.createObject(layer, {
            cornerRadius: opts.cornerRadius !== undefined ? opts.cornerRadius : 24,
            fullHeight: opts.fullHeight === true,
            tall: opts.tall === true,
            dismissible: opts.dismissible !== false,
            plain: opts.plain === true,
            margin: opts.margin || 0,
            sizes: opts.sizes || [],
            initialSize: opts.initialSize || 0,
            snap: opts.snap !== false
        })
        const body = component.createObject(sheet.contentHolder, properties || {})
        if (!body) {
            console.warn("sheet content cannot be created: " + component.errorString())
            sheet.destroy()
            SheetHost.respond(id, undefined)
            return
        }
        layer.sheets[id] = sheet
        layer.stack.push(sheet)
        layer.restack()
        sheet.finished.connect(function(result) {
            delete layer.sheets[id]
            layer.stack.splice(layer.stack.indexOf(sheet), 1)
            layer.restack()
            SheetHost.respond(id, result)
            sheet.destroy()
        })
        sheet.open()
    }

    Connections {
        target: SheetHost
        function onRequested(id, content, properties, options) {
            if (SheetHost.activeLayer === layer)
                layer.show(id, content, properties, options)
        }
        function onCloseRequested(id, result) {
            const sheet = layer.sheets[id]
            if (sheet)
                sheet.done(result)
        }
    }

    Component.onCompleted: SheetHost.attach(layer)
    Component.onDestruction: {
        for (const id in layer.sheets)
            SheetHost.respond(Number(id), undefined)
        SheetHost.detach(layer)
    }
}
