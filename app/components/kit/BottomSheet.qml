import QtQuick
import QtQuick.Controls
import Quillora

// A modal bottom sheet: white, top corners rounded, a drag handle, the paper texture over it and a
// scrim behind. A `plain` one is drawn by its content alone (no handle, paper or white: a picture
// shown as it is); one with a `margin` floats as a card that far from the window's sides and
// bottom, all its corners rounded. On a window wider than a phone a sheet keeps a phone's width,
// centred; a full-screen page (full height, not dismissible) takes the whole window. It slides up on open() and down when it closes. The content (the default property,
// or an item the SheetLayer creates) closes it with done(value), or with Sheet.close(value) from
// anywhere inside it; `finished` then reports the value. A drag down past a third of its height
// (or a fast fling), a tap on the scrim and the back key close it with no value (undefined), or
// with the body's `dismissAnswer` when it has one.
// A sheet with `sizes` (fractions of the window's height) opens at `initialSize` and follows the
// student's drag between the lowest and the highest; where it comes to rest, and when a drag below
// the lowest closes it, SheetHost.restingSize decides.
Popup {
    id: sheet

    property real cornerRadius: 24
    property bool fullHeight: false
    // Fits its body up to the window's height rather than 9/16 of it.
    property bool tall: false
    property bool dismissible: true
    property real textureOpacity: 0.1
    // The rows the paper texture of each rounded corner is laid in (see the corners below).
    readonly property int cornerRows: Math.max(1, Math.ceil(cornerRadius / 2))
    property bool plain: false
    property real margin: 0
    // The widest a sheet gets (a phone's width); full-screen pages are not held to it.
    readonly property real phoneWidth: 480
    readonly property bool fullScreenPage: fullHeight && !dismissible
    default property alias content: holder.data
    readonly property Item contentHolder: holder
    // The first child of the holder is the body: it fills the sheet's width and sizes its height.
    readonly property Item body: holder.children.length > 0 ? holder.children[0] : null

    property var sizes: []
    property real initialSize: 0
    property bool snap: true
    readonly property bool sized: sizes.length > 0
    readonly property real lowestSize: sized ? Math.min.apply(null, sizes) : 0
    readonly property real highestSize: sized ? Math.max.apply(null, sizes) : 0
    // The height on show, as a fraction of the window's, for a sheet with sizes.
    property real size: 0

    property var result: undefined
    // 0 when fully shown, 1 when below the window's bottom edge.
    property real slide: 1
    // How far the user has dragged the sheet down.
    property real dragOffset: 0

    signal finished(var result)

    function done(value) {
        sheet.result = value
        sheet.close()
    }

    readonly property real handleHeight: plain ? 0 : 20
    readonly property real maxHeight: parent ? (fullHeight || tall ? parent.height : parent.height * 9 / 16) - margin : 0
    // A sheet that fits its body whose body is taller than the room it may take: the body scrolls.
    readonly property bool overflowing: !sized && !fullHeight && body !== null
                                        && handleHeight + body.implicitHeight > maxHeight + 0.5

    // Set while another sheet lies above this one. A covered sheet stops being modal: the sheet
    // above blocks it with its own scrim anyway, and Qt 6.4 drops the wheel events meant for a
    // popup that lies above another modal popup (a time picker over the event sheet).
    property bool covered: false

    // How many popups of the content (drop-down lists) are open above the sheet (Sheet.setPopupOpen):
    // while one is, the sheet stops being modal for the same reason as when it is covered, so the
    // list scrolls with a mouse wheel. Those popups are modal themselves.
    property int popupsAbove: 0

    parent: Overlay.overlay
    modal: !covered && popupsAbove === 0
    dim: true
    focus: true
    padding: 0
    width: parent ? Math.min(parent.width - 2 * margin, fullScreenPage ? parent.width : phoneWidth) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    // A full-height sheet takes the window's height whatever its body says (a page that fills
    // the sheet has no implicit height); other sheets fit their body up to 9/16 of the window
    // (a tall one up to the whole window).
    height: sized ? (parent ? parent.height * size : 0)
                  : fullHeight ? maxHeight : Math.min(maxHeight, handleHeight + (body ? body.implicitHeight : 0))
    y: (parent ? parent.height : 0) - margin - height + slide * (height + margin) + dragOffset
    // The back key closes every sheet, full-screen pages too (as their own back arrow does); only
    // a dismissible sheet also closes by a tap on the scrim.
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
                             : (fullHeight ? Popup.CloseOnEscape : Popup.NoAutoClose)

    onBodyChanged: {
        if (body) {
            body.width = Qt.binding(function() { return holder.width })
            body.height = Qt.binding(function() { return holder.height })
        }
    }
    onAboutToShow: {
        result = undefined
        popupsAbove = 0
        dragOffset = 0
        if (sized)
            size = Math.max(lowestSize, Math.min(highestSize, initialSize > 0 ? initialSize : highestSize))
    }
    // Closed without an answer (the back key, a drag, a tap on the scrim, Sheet.close()): the
    // body's `dismissAnswer` when it declares one (a page whose caller must learn whether anything
    // changed while it was shown), else nothing.
    onClosed: finished(result !== undefined ? result
                                            : (body && body.dismissAnswer !== undefined ? body.dismissAnswer : undefined))

    enter: Transition {
        NumberAnimation { property: "slide"; from: 1; to: 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "slide"; to: 1; duration: 200; easing.type: Easing.InCubic }
    }

    // The same scrim whether the sheet is modal or covered; it fades with the slide and the drag
    // (no Behavior: a dimmer made again when the sheet is uncovered must not hold one at exit).
    Overlay.modal: Scrim {}
    Overlay.modeless: Scrim {}
    component Scrim: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.5 * (1 - sheet.slide) * Math.max(0, 1 - sheet.dragOffset / Math.max(1, sheet.height)))
    }

    // White, rounded at the top; it reaches below the window edge so the bottom corners stay square
    // (a floating card's are rounded too).
    background: Rectangle {
        color: sheet.plain ? "transparent" : AppTheme.surface
        radius: sheet.cornerRadius
        height: sheet.height + (sheet.margin > 0 ? 0 : sheet.cornerRadius)
        Rectangle {
            visible: !sheet.plain
            anchors.fill: parent
            anchors.topMargin: -2
            z: -1
            radius: sheet.cornerRadius
            color: Qt.rgba(0, 0, 0, 0.06)
        }
    }

    contentItem: Item {
        id: frame
        // Lets Sheet.close() in the content find this sheet.
        readonly property QtObject bottomSheet: sheet

        // The overlay lies outside the window's mirrored content: a sheet reads from right to left
        // in a right-to-left language as the pages do.
        LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
        LayoutMirroring.childrenInherit: true

        // The field of this sheet being typed in, if any (the back key reaches the sheet from it).
        function typingField() {
            const item = frame.Window.activeFocusItem
            return item && item.cursorRectangle !== undefined && item.readOnly === false ? item : null
        }
        function isBackKey(event) {
            return event.key === Qt.Key_Escape || event.key === Qt.Key_Back
        }
        // As on a phone, the back key first puts the keyboard away: while a field is typed in, it
        // only ends the typing and the sheet stays open with everything typed; the next one closes it.
        Keys.onShortcutOverride: function(event) {
            if (isBackKey(event) && typingField())
                event.accepted = true
        }
        Keys.onPressed: function(event) {
            const field = isBackKey(event) ? typingField() : null
            if (!field)
                return
            field.focus = false
            Qt.inputMethod.hide()
            event.accepted = true
        }

        // Whether a stroke that starts at this point of the window starts on a view that has more
        // to show than fits and scrolls up and down: the sheet's own body when it overflows, or a
        // list inside the body.
        function startsOnScrollingView(scenePoint) {
            let item = scroller
            let point = scroller.mapFromItem(null, scenePoint.x, scenePoint.y)
            if (!scroller.contains(point))
                return false
            while (item) {
                if (item.flickableDirection !== undefined && item.interactive
                        && item.flickableDirection !== Flickable.HorizontalFlick
                        && item.contentHeight > item.height + 0.5)
                    return true
                const child = item.childAt(point.x, point.y)
                if (!child)
                    return false
                point = item.mapToItem(child, point.x, point.y)
                item = child
            }
            return false
        }

        DragHandler {
            id: drag
            // A covered sheet, or one under a drop-down of its own, is not dragged: a stroke on the
            // sheet or list above also reaches this handler, which would take it over.
            enabled: (sheet.dismissible || sheet.sized) && !sheet.covered && sheet.popupsAbove === 0
            target: null
            xAxis.enabled: false
            // A stroke that starts on a view that scrolls (the overflowing body, or a list inside
            // it) scrolls it, also from one of its rows or buttons, rather than pulling the sheet
            // down; from anywhere else (the handle, the header, a form's buttons) it pulls the sheet,
            // taking the stroke over from the item that took the press (the sheet's own item takes
            // a touch).
            property bool startedOnView: false
            onGrabChanged: function(transition, point) {
                if (transition === PointerDevice.GrabPassive)
                    startedOnView = frame.startsOnScrollingView(point.scenePosition)
            }
            grabPermissions: drag.startedOnView
                             ? PointerHandler.CanTakeOverFromHandlersOfDifferentType | PointerHandler.ApprovesTakeOverByAnything
                             : PointerHandler.CanTakeOverFromItems | PointerHandler.CanTakeOverFromHandlersOfDifferentType
                               | PointerHandler.ApprovesTakeOverByAnything
            property real startSize: 0
            onTranslationChanged: {
                if (!active)
                    return
                if (!sheet.sized) {
                    sheet.dragOffset = Math.max(0, translation.y)
                    return
                }
                // The sheet's top follows the finger between the lowest and the highest size;
                // below the lowest the whole sheet moves down (a dismissible one).
                const windowHeight = Math.max(1, sheet.parent ? sheet.parent.height : 1)
                const wanted = startSize - translation.y / windowHeight
                sheet.size = Math.max(sheet.lowestSize, Math.min(sheet.highestSize, wanted))
                sheet.dragOffset = sheet.dismissible ? Math.max(0, sheet.lowestSize - wanted) * windowHeight : 0
            }
            onActiveChanged: {
                if (active) {
                    snapBack.stop()
                    resize.stop()
                    startSize = sheet.size
                    return
                }
                const velocity = centroid.velocity.y
                if (sheet.sized) {
                    const windowHeight = Math.max(1, sheet.parent ? sheet.parent.height : 1)
                    const rest = SheetHost.restingSize(sheet.sizes, sheet.size, sheet.dragOffset / windowHeight,
                                                       velocity, sheet.snap, sheet.dismissible)
                    if (rest <= 0) {
                        sheet.close()
                        return
                    }
                    resize.to = rest
                    resize.start()
                    snapBack.start()
                    return
                }
                if (sheet.dragOffset > sheet.height / 3 || (velocity > 800 && sheet.dragOffset > 0))
                    sheet.close()
                else
                    snapBack.start()
            }
        }
        NumberAnimation {
            id: snapBack
            target: sheet
            property: "dragOffset"
            to: 0
            duration: 200
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: resize
            target: sheet
            property: "size"
            duration: 200
            easing.type: Easing.OutCubic
        }

        Rectangle {
            id: handle
            visible: !sheet.plain
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 40
            height: 4
            radius: 2
            color: "#FFE0E0E0"
        }

        // A body taller than the room a sheet has (a small phone) scrolls under the handle instead
        // of losing its lower part, buttons included, below the window's edge.
        // A covered sheet's content takes no pointer input: the sheet is not modal (see `covered`),
        // and a tap on the sheet above would also reach the tap handlers of what lies under it
        // here (a document card of the chat under a flashcard being turned over). An item that
        // clips and contains no point is passed over with all its children; unlike disabling it,
        // this leaves the content's look and focus as they are.
        Flickable {
            id: scroller
            anchors.fill: parent
            anchors.topMargin: sheet.handleHeight
            interactive: sheet.overflowing && !sheet.covered
            clip: sheet.overflowing || sheet.covered
            containmentMask: sheet.covered ? noPoint : null
            contentWidth: width
            contentHeight: holder.height
            boundsBehavior: Flickable.StopAtBounds
            Item {
                id: holder
                width: scroller.width
                height: sheet.overflowing ? sheet.body.implicitHeight : scroller.height
            }
        }
        // Of no size: contains no point (the mask above).
        Item {
            id: noPoint
        }

        // The paper texture lies over the whole sheet. Clipping is rectangular, so it is shown in
        // aligned pieces: the body, the bands between the corners and the corners' rows.
        Item {
            visible: !sheet.plain
            anchors.fill: parent
            anchors.topMargin: sheet.cornerRadius
            anchors.bottomMargin: sheet.margin > 0 ? sheet.cornerRadius : 0
            clip: true
            PaperTextureOverlay {
                y: -sheet.cornerRadius
                width: frame.width
                height: frame.height
                textureOpacity: sheet.textureOpacity
            }
        }
        Repeater {
            model: sheet.plain ? [] : sheet.margin > 0 ? [0, 1] : [0]
            Item {
                required property int modelData
                x: sheet.cornerRadius
                y: modelData === 0 ? 0 : Math.max(0, frame.height - sheet.cornerRadius)
                width: Math.max(0, frame.width - 2 * sheet.cornerRadius)
                height: Math.min(sheet.cornerRadius, frame.height)
                clip: true
                PaperTextureOverlay {
                    x: -sheet.cornerRadius
                    y: -parent.y
                    width: frame.width
                    height: frame.height
                    textureOpacity: sheet.textureOpacity
                }
            }
        }
        // The rounded corners themselves, in thin rows as wide as the rounded edge leaves room for,
        // so that no untextured (whiter) square shows inside a corner: the top two on every sheet,
        // the bottom two as well on a floating card. Row 0 lies at the sheet's top or bottom edge.
        Repeater {
            model: sheet.plain ? 0 : (sheet.margin > 0 ? 4 : 2) * sheet.cornerRows
            Item {
                required property int index
                readonly property int corner: Math.floor(index / sheet.cornerRows) // top left, top right, bottom left, bottom right
                readonly property int row: index % sheet.cornerRows
                readonly property real step: sheet.cornerRadius / sheet.cornerRows
                // The row's edge farthest from the corner's centre decides how far in it starts.
                readonly property real rise: sheet.cornerRadius - row * step
                readonly property real inset: sheet.cornerRadius
                                              - Math.sqrt(Math.max(0, sheet.cornerRadius * sheet.cornerRadius - rise * rise))
                x: corner % 2 === 0 ? Math.ceil(inset) : frame.width - sheet.cornerRadius
                y: corner < 2 ? row * step : frame.height - (row + 1) * step
                width: Math.max(0, sheet.cornerRadius - Math.ceil(inset))
                height: step
                clip: true
                PaperTextureOverlay {
                    x: -parent.x
                    y: -parent.y
                    width: frame.width
                    height: frame.height
                    textureOpacity: sheet.textureOpacity
                }
            }
        }
    }
}
