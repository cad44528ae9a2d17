import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The period choice of the grades page: a white box with a calendar icon and a drop-down whose
// entries show the period's name above its date range.
Rectangle {
    id: box
    // { id, name, range } per period.
    property var periods: []
    property int currentIndex: -1
    signal periodChosen(int index)

    implicitHeight: layout.implicitHeight + 16
    radius: 12
    color: "white"
    border.color: "#FFE0E0E0"
    border.width: 1.5

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 12
        Text {
            text: "calendar_month"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 20
            color: "#FF1976D2"
        }
        ComboBox {
            id: combo
            Layout.fillWidth: true
            flat: true
            model: box.periods
            currentIndex: box.currentIndex
            textRole: "name"
            onActivated: function(index) { box.periodChosen(index) }
            // A new list of periods (a reload, another profile) puts the combo's own index back to
            // the first entry while the page's choice may keep its index: the page's choice is put
            // back, and the box always names the period whose grades the page lists.
            function followChoice() {
                if (combo.currentIndex !== box.currentIndex)
                    combo.currentIndex = Qt.binding(function() { return box.currentIndex })
            }
            onModelChanged: followChoice()
            onCountChanged: followChoice()
            contentItem: Text {
                leftPadding: 0
                text: box.currentIndex >= 0 && box.currentIndex < box.periods.length ? box.periods[box.currentIndex].name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // At the box's start, also for a left-to-right name in a mirrored box.
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 15
                font.weight: Font.Medium
                color: Qt.rgba(0, 0, 0, 0.87)
            }
            indicator: Text {
                x: combo.mirrored ? 0 : combo.width - width
                anchors.verticalCenter: parent.verticalCenter
                text: "arrow_drop_down"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 24
                color: "#FF757575"
            }
            background: Item {}
            delegate: ItemDelegate {
                id: entry
                // The list lies in the window's overlay: it is mirrored here as the sheet is.
                LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                LayoutMirroring.childrenInherit: true
                required property var modelData
                required property int index
                width: combo.width
                highlighted: combo.highlightedIndex === index
                contentItem: Column {
                    spacing: 2
                    Text {
                        width: parent.width
                        text: entry.modelData.name
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Qt.rgba(0, 0, 0, 0.87)
                    }
                    Text {
                        width: parent.width
                        text: entry.modelData.range
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 12
                        color: "#FF9E9E9E"
                    }
                }
            }
        }
    }
}
