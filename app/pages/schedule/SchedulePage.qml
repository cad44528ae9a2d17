import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The timetable tab. Its body is built the first time the tab is shown; the view-model then reads
// (or creates) the active timetable, and the header switches between the day and the week view
// and between the long and the short week.
Item {
    id: page
    readonly property bool shown: SwipeView.isCurrentItem
    readonly property SchedulePageState state: body.item ? body.item.state : null

    onShownChanged: if (shown) body.active = true
    Component.onCompleted: if (shown) body.active = true

    Loader {
        id: body
        anchors.fill: parent
        active: false
        // By its file, so that the body's QML loads when the tab is first shown, not at start.
        source: "SchedulePageBody.qml"
    }
}
