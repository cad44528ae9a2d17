import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The subject choice of a trial page: a colour bar and the name per subject; the value is the id.
ComboBox {
    id: box
    property var subjects: []
    property string selectedId: ""
    property color tint: "#FF22C55E"
    signal chosen(string id)

    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1)
    }

    implicitHeight: 56
    model: subjects
    textRole: "name"
    valueRole: "id"
    currentIndex: {
        for (let i = 0; i < subjects.length; ++i)
            if (subjects[i].id === selectedId)
                return i
        return -1
    }
    displayText: currentIndex >= 0 ? subjects[currentIndex].name : L10n.onboardingTrialEventSubjectHint
    onActivated: function(index) { box.chosen(subjects[index].id) }
    leftPadding: 16
    font.pixelSize: 16

    background: Rectangle {
        radius: 14
        color: "white"
        border.width: box.activeFocus ? 2 : 1
        border.color: box.activeFocus ? box.tint : "#FFD6DCE4"
    }
    delegate: ItemDelegate {
        id: item
        // The list lies in the window's overlay: it is mirrored here as the sheet is.
        LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
        LayoutMirroring.childrenInherit: true
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : box.width
        contentItem: RowLayout {
            spacing: 10
            Rectangle { Layout.preferredWidth: 4; Layout.preferredHeight: 18; radius: 2; color: box.argb(item.modelData.color) }
            Text {
                Layout.fillWidth: true
                text: item.modelData.name
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: "#FF2C3E50"
                elide: Text.ElideRight
            }
        }
    }
}
