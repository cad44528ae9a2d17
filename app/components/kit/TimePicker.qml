import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A time of day as wheels around a highlighted band: hours and minutes, and the day period (AM /
// PM) where the locale's clock has twelve hours (TimePickerModel). Values outside [minimumTime,
// maximumTime] are faded; a wheel left on one of them snaps back into the range. The wheels share
// the whole width, so a flick anywhere on the band turns a wheel rather than dragging the sheet
// around the picker; the mouse wheel turns them too. Times are "HH:mm" text; empty for none.
Item {
    id: picker

    property string minimumTime: ""
    property string maximumTime: ""
    property string initialTime: ""
    property color accent: AppTheme.primary
    readonly property TimePickerModel model: time

    implicitWidth: 240
    implicitHeight: 200

    TimePickerModel {
        id: time
        minimumText: picker.minimumTime
        maximumText: picker.maximumTime
        text: picker.initialTime
        localeTag: L10n.localeCode
    }

    function sync() {
        if (hours.currentIndex !== time.hourIndex)
            hours.currentIndex = time.hourIndex
        if (minutes.currentIndex !== time.minute)
            minutes.currentIndex = time.minute
        if (periods.currentIndex !== time.period)
            periods.currentIndex = time.period
    }

    Connections {
        target: time
        function onSelectedTimeChanged() { picker.sync() }
        function onRangeChanged() { picker.sync() }
        function onLocaleTagChanged() { picker.sync() }
    }

    // The band behind the selected row.
    Rectangle {
        anchors.centerIn: parent
        width: parent.width
        height: 48
        radius: 16
        color: Qt.rgba(picker.accent.r, picker.accent.g, picker.accent.b, 0.1)
    }

    // Hours stay left of minutes in every language; the period stands on the side where the time
    // above the wheels shows it (TimePickerModel.periodOnLeft).
    Item {
        id: wheels
        anchors.fill: parent
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        readonly property int count: time.twelveHour ? 3 : 2
        readonly property real slot: width / count
        readonly property int hourSlot: time.periodOnLeft ? 1 : 0

        Wheel {
            id: hours
            objectName: "hourWheel"
            x: wheels.hourSlot * wheels.slot
            model: time.hourCount
            currentIndex: time.hourIndex
            function labelAt(index) { return time.hourLabel(index) }
            function enabledAt(index) { return time.hourIndexEnabled(index) }
            onChosen: (index) => { time.hourIndex = index; picker.sync() }
        }
        Wheel {
            id: minutes
            objectName: "minuteWheel"
            x: (wheels.hourSlot + 1) * wheels.slot
            model: 60
            currentIndex: time.minute
            function labelAt(index) { return time.twoDigits(index) }
            function enabledAt(index) { return time.minuteEnabled(index) }
            onChosen: (index) => { time.minute = index; picker.sync() }
        }
        Wheel {
            id: periods
            objectName: "periodWheel"
            visible: time.twelveHour
            x: (time.periodOnLeft ? 0 : 2) * wheels.slot
            model: 2
            currentIndex: time.period
            function labelAt(index) { return time.periodLabel(index) }
            function enabledAt(index) { return time.periodEnabled(index) }
            onChosen: (index) => { time.period = index; picker.sync() }
        }
        Text {
            // Between hours and minutes; it takes no touch, the wheels under it do.
            x: (wheels.hourSlot + 1) * wheels.slot - width / 2
            anchors.verticalCenter: parent.verticalCenter
            text: ":"
            textFormat: Text.PlainText
            font.pixelSize: 30
            font.weight: Font.Bold
            color: AppTheme.text
        }
    }

    component Wheel: Tumbler {
        id: wheel
        // Reports the value the student settled on (by a flick, a tap or the mouse wheel).
        signal chosen(int index)
        function labelAt(index) { return "" }
        function enabledAt(index) { return true }

        // The value in the band as the student sees it. After a fast flick the wheel's own
        // currentIndex can lag behind what it shows, so the labels report where they stand.
        property int shown: currentIndex

        width: wheels.slot
        height: picker.height
        visibleItemCount: 5
        // A new count (the hour wheel of another clock) resets the wheel: put it back on the time.
        onCountChanged: picker.sync()
        onMovingChanged: {
            if (!moving)
                chosen(shown)
        }
        // Spelled out: inside an inline component a delegate is not wrapped into a Component.
        delegate: Component {
            Text {
                id: label
                required property int index
                readonly property real distance: Math.abs(Tumbler.displacement)
                onDistanceChanged: {
                    if (distance < 0.5)
                        wheel.shown = index
                }
                readonly property bool valueEnabled: wheel.enabledAt(index)
                text: wheel.labelAt(index)
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: distance < 0.5 ? 30 : 22
                font.weight: distance < 0.5 ? Font.Bold : Font.Normal
                color: distance < 0.5 && valueEnabled ? picker.accent : AppTheme.text
                opacity: (valueEnabled ? 1 : 0.3) * Math.max(0.25, 1 - distance / 2.5)
                TapHandler { onTapped: wheel.chosen(label.index) }
            }
        }
        // One notch of the mouse wheel is one value; a touchpad's small steps add up to notches.
        // The handler sits on an item above the wheel's own view, which would take the event first.
        Item {
            anchors.fill: parent
            z: 1
            WheelHandler {
                target: null
                property real pending: 0
                onWheel: (event) => {
                    pending += event.angleDelta.y
                    const steps = Math.trunc(pending / 120)
                    if (steps === 0)
                        return
                    pending -= steps * 120
                    const count = wheel.count
                    const next = wheel.currentIndex - steps
                    wheel.chosen(wheel.wrap ? ((next % count) + count) % count : Math.max(0, Math.min(count - 1, next)))
                }
            }
        }
    }
}
