import QtQuick
import QtQuick.Layouts
import Quillora

// A full-width call to action under a subject card whose average is low: get the subject's
// companion app. Takes no space when the subject has no companion app.
Item {
    id: alert
    property string stableId: ""
    property string subjectName: ""
    property string origin: "grades_list_low_average"

    readonly property color ink: "#FF8A3D0B"
    readonly property bool available: link.available
    visible: available
    implicitHeight: available ? box.implicitHeight : 0

    SubjectAppLinkModel {
        id: link
        stableId: alert.stableId
        subjectName: alert.subjectName
    }

    Accessible.role: Accessible.Link
    Accessible.name: link.callToAction
    Accessible.onPressAction: link.open(alert.origin)

    Rectangle {
        id: box
        width: parent.width
        implicitHeight: row.implicitHeight + 20
        radius: 10
        color: tap.pressed ? "#FFFFE6C7" : "#FFFFF3E0"
        border.color: "#FFFFCC80"
        border.width: 1

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 8
            Text {
                text: "trending_down"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 18
                color: alert.ink
            }
            Text {
                Layout.fillWidth: true
                text: link.callToAction
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                font.weight: Font.Bold
                lineHeight: 1.2
                color: alert.ink
            }
            Text {
                text: "open_in_new"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 14
                color: alert.ink
            }
        }
        MouseArea {
            id: tap
            anchors.fill: parent
            onClicked: link.open(alert.origin)
        }
    }
}
