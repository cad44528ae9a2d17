import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// "Skip for now" at the foot of a trial page.
AbstractButton {
    id: skip
    objectName: "trialSkip"
    Layout.alignment: Qt.AlignHCenter
    implicitHeight: 40
    implicitWidth: label.implicitWidth + 32
    contentItem: Text {
        id: label
        text: L10n.onboardingTrialSkip
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: "#FF757575"
    }
}
