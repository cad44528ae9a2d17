import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A 24-hour time as two wheels, hours and minutes, around a highlighted band. Hours and minutes
// outside [minimumTime, maximumTime] are faded; a wheel left on one of them snaps back into the
// range (TimePickerModel). Times are "HH:mm" text; empty for none.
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
        if (hours.currentIndex !== time.hour)
            hours.currentIndex = time.hour
        if (minutes.currentIndex !== time.minute)
            minutes.currentIndex = time.minute
    }
    function applyHour(value) {
        time.hour = value
        picker.sync()
    }
    function applyMinute(value) {
        time.minute = value
        picker.sync()
    }

    Connections {
        target: time
        function onSelectedTimeChanged() { picker.sync() }
        function onRangeChanged() { picker.sync() }
    }

    // The band behind the selected row.
    Rectangle {
        anchors.centerIn: parent
        width: parent.width
        height: 48
        radius: 16
        color: Qt.rgba(picker.accent.r, picker.accent.g, picker.accent.b, 0.1)
    }

    Row {
        anchors.centerIn: parent
        // Hours stay left of minutes in every language.
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        spacing: 8

        Tumbler {
            id: hours
            objectName: "hourWheel"
            width: 80
            height: picker.height
            model: 24
            currentIndex: time.hour
            visibleItemCount: 5
            onMovingChanged: {
                if (!moving)
                    picker.applyHour(currentIndex)
            }
            delegate: WheelLabel {
                valueEnabled: time.hourEnabled(index)
                onTapped: picker.applyHour(index)
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: ":"
            font.pixelSize: 30
            font.weight: Font.Bold
            color: AppTheme.text
        }
        Tumbler {
            id: minutes
            objectName: "minuteWheel"
            width: 80
            height: picker.height
            model: 60
            currentIndex: time.minute
            visibleItemCount: 5
            onMovingChanged: {
                if (!moving)
                    picker.applyMinute(currentIndex)
            }
            delegate: WheelLabel {
                valueEnabled: time.minuteEnabled(index)
                onTapped: picker.applyMinute(index)
            }
        }
    }

    component WheelLabel: Text {
        id: label
        required property int index
        property bool valueEnabled: true
        signal tapped()
        readonly property real distance: Math.abs(Tumbler.displacement)
        text: time.twoDigits(index)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: distance < 0.5 ? 30 : 22
        font.weight: distance < 0.5 ? Font.Bold : Font.Normal
        color: distance < 0.5 && valueEnabled ? picker.accent : AppTheme.text
        opacity: (valueEnabled ? 1 : 0.3) * Math.max(0.25, 1 - distance / 2.5)
        TapHandler { onTapped: label.tapped() }
    }
}
