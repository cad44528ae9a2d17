import QtQuick

// Keeps the place a vertical view was scrolled to through changes of its size or of its content's
// (a window made larger and smaller again, a phone turned, rows laid out anew). The place is the
// one chosen: where the student's own drag, flick or wheel left the view, or where the app moved
// it. When the view cannot show that place any more (it is now taller than its content, say), it
// clamps its position to its bounds; that clamp is not a choice, so the place is kept and, as soon
// as the view can show it again, the view goes back to it, within its bounds.
// The view is never moved while it lays itself out: a change of size only notes that the place
// must be looked at, and the view is moved once that pass is over (a timer of no delay).
QtObject {
    id: keeper

    property Flickable flickable: null
    // The content position chosen (contentY); NaN while none is.
    property real place: NaN

    // The view's bounds now: its content's top and the furthest it can scroll down.
    function top() {
        return flickable.originY - flickable.topMargin
    }
    function bottom() {
        return Math.max(top(), flickable.originY + flickable.contentHeight + flickable.bottomMargin - flickable.height)
    }
    // True when the view rests on one of its bounds with the place beyond it: the view was
    // clamped, not scrolled.
    function clamped() {
        if (isNaN(place))
            return false
        const y = flickable.contentY
        return (Math.abs(y - top()) < 0.5 && place < y - 0.5) || (Math.abs(y - bottom()) < 0.5 && place > y + 0.5)
    }
    function inUse() {
        return flickable !== null
    }
    function note() {
        if (inUse())
            place = flickable.contentY
    }
    // Once the layout pass is over: back to the place, as far as the bounds allow.
    property bool restoring: false
    function settle() {
        if (!inUse() || isNaN(place) || flickable.moving || flickable.dragging)
            return
        const to = Math.min(Math.max(place, top()), bottom())
        if (Math.abs(flickable.contentY - to) < 0.5)
            return
        restoring = true
        flickable.contentY = to
        restoring = false
    }
    function later() {
        if (inUse())
            settleTimer.restart()
    }
    // A timer of the keeper's own rather than Qt.callLater: it goes with the keeper, so a page torn
    // down right after a resize (a change of language rebuilds every page) is never settled.
    readonly property Timer settleTimer: Timer {
        id: settleTimer
        interval: 0
        onTriggered: keeper.settle()
    }

    onFlickableChanged: {
        place = NaN
        note()
    }

    readonly property Connections watch: Connections {
        target: keeper.flickable
        function onMovementEnded() { keeper.note() }
        function onContentYChanged() {
            if (keeper.restoring || !keeper.inUse() || keeper.flickable.moving || keeper.flickable.dragging)
                return
            if (keeper.clamped())
                keeper.later()
            else
                keeper.note()
        }
        function onHeightChanged() { keeper.later() }
        function onContentHeightChanged() { keeper.later() }
        function onOriginYChanged() { keeper.later() }
        function onTopMarginChanged() { keeper.later() }
        function onBottomMarginChanged() { keeper.later() }
    }
}
