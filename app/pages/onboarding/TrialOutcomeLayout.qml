import QtQuick
import QtQuick.Layouts
import Quillora

// The frame of the three trial outcome pages: decorations, the mascot, a handwritten title, the
// subtitle, a tinted note card and one full-width button that lets the wizard go on.
Item {
    id: layout
    property int mascotState: MascotPose.Happy
    property real mascotSize: 200
    property string title: ""
    property string subtitle: ""
    property string noteEmoji: ""
    property string note: ""
    property color noteTint: "#FF667EEA"
    property string buttonText: ""
    property color buttonColor: "#FF667EEA"
    property var decorations: []
    property int fadeDuration: 260
    property int slideDuration: 300
    property real slideFraction: 0.06
    signal continueClicked()
    property bool contentShown: OnboardingMotion.reducedMotion
    default property alias background: backdrop.data

    Timer { id: showLater; interval: 80; onTriggered: layout.contentShown = true }
    Component.onCompleted: if (!OnboardingMotion.reducedMotion) showLater.start()

    Item { id: backdrop; anchors.fill: parent }

    Repeater {
        model: layout.decorations
        Text {
            id: decoration
            required property var modelData
            required property int index
            text: modelData
            textFormat: Text.PlainText
            font.pixelSize: index === 0 ? 140 : 120
            opacity: 0.16
            property real drift: OnboardingMotion.reducedMotion ? 1 : 0
            x: index === 0 ? layout.width - 150 + (1 - drift) * 80 : -30 - (1 - drift) * 80
            y: index === 0 ? 30 - (1 - drift) * 80 : layout.height * 0.55 + (1 - drift) * 80
            rotation: index === 0 ? 14 : -12
            NumberAnimation on drift {
                running: !OnboardingMotion.reducedMotion
                to: 1
                duration: 1000
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
            }
        }
    }

    EntranceItem {
        anchors.fill: parent
        implicitHeight: 0
        shown: layout.contentShown
        fadeDuration: layout.fadeDuration
        slideDuration: layout.slideDuration
        slideFraction: layout.slideFraction

        Flickable {
            objectName: "outcomeBody"
            contentWidth: width
            width: parent.width
            // Ends 16 above the button.
            height: footer.y - 16
            contentHeight: Math.max(height, column.implicitHeight + 40)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: column
                x: 24
                width: parent.width - 48
                y: Math.max(24, (parent.height - implicitHeight) / 2)
                spacing: 18

                MascotWidget {
                    Layout.alignment: Qt.AlignHCenter
                    size: layout.mascotSize
                    mascotState: layout.mascotState
                }
                OnboardingTitle {
                    Layout.fillWidth: true
                    title: layout.title
                    subtitle: layout.subtitle
                    doodleType: DoodlePainter.Highlight
                    doodleColor: Qt.rgba(layout.buttonColor.r, layout.buttonColor.g, layout.buttonColor.b, 0.25)
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: noteRow.implicitHeight + 28
                    radius: 16
                    color: Qt.rgba(layout.noteTint.r, layout.noteTint.g, layout.noteTint.b, 0.1)
                    border.color: Qt.rgba(layout.noteTint.r, layout.noteTint.g, layout.noteTint.b, 0.35)
                    RowLayout {
                        id: noteRow
                        anchors.fill: parent
                        anchors.margins: 14
                        spacing: 10
                        Text { Layout.alignment: Qt.AlignTop; textFormat: Text.PlainText; text: layout.noteEmoji; font.pixelSize: 22 }
                        Text {
                            Layout.fillWidth: true
                            text: layout.note
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: 14
                            color: "#FF2C3E50"
                        }
                    }
                }
            }
        }

        // The button stays at the foot of the page, as the wizard's other steps keep theirs: a
        // column taller than a small phone scrolls above it instead of pushing it off the screen.
        PrimaryButton {
            id: footer
            objectName: "outcomeContinue"
            x: 24
            width: parent.width - 48
            y: parent.height - height - 24
            height: 56
            fill: layout.buttonColor
            text: layout.buttonText
            onClicked: layout.continueClicked()
        }
    }
}
