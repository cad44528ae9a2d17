import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The dark card shown while the first cloud import runs: a spinner, the title, what came in so
// far (subjects, periods, events, grades) and a details button.
Item {
    id: banner
    property var counts: ({})
    signal detailsClicked()
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        anchors.fill: card
        anchors.topMargin: 6
        anchors.bottomMargin: -6
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.18)
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.84)
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 10

        KitBusyIndicator {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            running: banner.visible
            Material.accent: "white"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: L10n.syncInProgress
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: L10n.syncDetails(banner.counts.subjects || 0, banner.counts.periods || 0,
                    banner.counts.events || 0, banner.counts.votes || 0)
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.85)
                font.pixelSize: 12
                lineHeight: 1.2
                wrapMode: Text.WordWrap
            }
        }
        AbstractButton {
            implicitWidth: details.implicitWidth + 20
            implicitHeight: details.implicitHeight + 12
            onClicked: banner.detailsClicked()
            contentItem: Text {
                id: details
                text: L10n.btnDetails
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
