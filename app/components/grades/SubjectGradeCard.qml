import QtQuick
import QtQuick.Layouts
import Quillora

// One subject on the grades page: colour strip, name with the companion-app button, the grade
// description and the average badge; under it the companion-app alert when the average is low.
Rectangle {
    id: card
    // A card of GradesPageState.subjectCards.
    property var subject: ({})
    signal tapped()

    implicitHeight: column.implicitHeight
    radius: 12
    color: "#FFFEFEFE"
    border.color: "#FFE0E0E0"
    border.width: 1
    clip: true

    Rectangle {
        id: strip
        width: 6
        height: parent.height
        color: card.subject.color
        radius: 12
        anchors.left: parent.left
        Rectangle { // squares the strip's inner side
            anchors.right: parent.right
            width: 3
            height: parent.height
            color: parent.color
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: tap.pressed ? Qt.rgba(0, 0, 0, 0.05) : "transparent"
    }
    // Under the content, so that the link button and the alert take their own taps.
    MouseArea {
        id: tap
        anchors.fill: parent
        onClicked: card.tapped()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.minimumHeight: 80
            Layout.leftMargin: 22
            spacing: 0
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 12
                spacing: 2
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: implicitWidth > width
                        Layout.maximumWidth: implicitWidth
                        text: card.subject.name || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 17
                        font.weight: Font.Bold
                        color: Qt.rgba(0, 0, 0, 0.87)
                    }
                    SubjectAppLinkButton {
                        id: linkButton
                        visible: !card.subject.low && available
                        stableId: card.subject.stableId || ""
                        subjectName: card.subject.name || ""
                        iconColor: card.subject.color
                        origin: "grades_list"
                        iconSize: 14
                    }
                    Item { Layout.fillWidth: true }
                }
                Text {
                    Layout.fillWidth: true
                    visible: card.subject.hasAverage === true
                    text: card.subject.description || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    color: "#FF757575"
                }
            }
            Rectangle {
                visible: card.subject.showBadge === true
                Layout.leftMargin: 8
                implicitWidth: badgeText.implicitWidth + 32
                implicitHeight: badgeText.implicitHeight + 20
                radius: 12
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: card.subject.badgeColors ? card.subject.badgeColors[0] : "#FF2196F3" }
                    GradientStop { position: 1; color: card.subject.badgeColors ? card.subject.badgeColors[card.subject.badgeColors.length - 1] : "#FF1976D2" }
                }
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "\u200E" + (card.subject.averageLabel || "-")
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            Text {
                Layout.leftMargin: 12
                Layout.rightMargin: 8
                text: card.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 24
                color: "#FFBDBDBD"
            }
        }
        SubjectAppLinkAlert {
            id: linkAlert
            visible: card.subject.low === true && available
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 12
            Layout.bottomMargin: visible ? 12 : 0
            stableId: card.subject.stableId || ""
            subjectName: card.subject.name || ""
        }
    }

}
