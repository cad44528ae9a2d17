import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The first screen until the gate and home page take its place.
Page {
    id: page

    background: Rectangle {
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#FFF8EC" }
            GradientStop { position: 1.0; color: "#F3E9FF" }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 16

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Quillora"
            font.pixelSize: 40
            font.bold: true
            color: "#3D2C8D"
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: L10n.navDiary + " · " + L10n.navSchedule + " · " + L10n.navGrades + " · " + L10n.navProfile
            font.pixelSize: 16
            color: "#5B5670"
        }
    }
}
