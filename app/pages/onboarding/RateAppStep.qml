import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Asks for a store rating after a completed trial: the stars pop in one after another; a star or
// the main button opens the store's rating, "Maybe later" moves on.
Item {
    id: step
    signal continueClicked()
    property bool contentShown: OnboardingMotion.reducedMotion
    // 0 to 1 over the stars' 1.8 s run; complete at once with reduced motion.
    property real run: OnboardingMotion.reducedMotion ? 1 : 0

    readonly property RateAppStepState state: RateAppStepState {
        onContinued: step.continueClicked()
    }

    // Elastic-out with period 0.4, as the stars use it.
    function elasticOut(t) {
        if (t <= 0) return 0
        if (t >= 1) return 1
        const p = 0.4
        return Math.pow(2, -10 * t) * Math.sin((t - p / 4) * (2 * Math.PI) / p) + 1
    }

    NumberAnimation { id: stars; target: step; property: "run"; from: 0; to: 1; duration: 1800 }
    Timer { id: showLater; interval: 150; onTriggered: { step.contentShown = true; starsLater.start() } }
    Timer { id: starsLater; interval: 300; onTriggered: stars.start() }
    Component.onCompleted: if (!OnboardingMotion.reducedMotion) showLater.start()

    SoftBlobs { anchors.fill: parent }

    Flickable {
        contentWidth: width
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 24
            width: parent.width - 48
            y: Math.max(24, (parent.height - implicitHeight) / 2)
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 210
                Layout.preferredHeight: 210
                radius: 105
                color: "#26FFD700"
                MascotWidget { anchors.centerIn: parent; size: 170; mascotState: MascotPose.Happy }
            }

            EntranceItem {
                Layout.fillWidth: true
                Layout.topMargin: -12
                implicitHeight: card.implicitHeight
                shown: step.contentShown
                slideFraction: 0.05
                Rectangle {
                    id: card
                    width: parent.width
                    implicitHeight: body.implicitHeight + 40
                    radius: 24
                    color: "white"
                    border.color: "#FFE3E8EE"
                    ColumnLayout {
                        id: body
                        anchors.fill: parent
                        anchors.margins: 20
                        spacing: 14
                        OnboardingTitle {
                            Layout.fillWidth: true
                            title: L10n.onboardingRateAppTitle
                            subtitle: L10n.onboardingRateAppSubtitle
                            titleSize: 28
                            doodleType: DoodlePainter.Highlight
                            doodleColor: "#40FFD700"
                        }
                        Row {
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 6
                            LayoutMirroring.enabled: false
                            Repeater {
                                model: 5
                                Text {
                                    required property int index
                                    readonly property real t: Math.max(0, Math.min(1, (step.run - index * 0.12) / 0.4))
                                    readonly property real grow: step.elasticOut(t)
                                    objectName: "rateStar" + index
                                    text: "star"
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 40
                                    color: "#FFFFD700"
                                    style: Text.Raised
                                    styleColor: "#40B8860B"
                                    scale: grow
                                    opacity: Math.max(0, Math.min(1, grow))
                                    TapHandler {
                                        enabled: !OnboardingMotion.reducedMotion
                                        onTapped: step.state.rate()
                                    }
                                }
                            }
                        }
                        PrimaryButton {
                            objectName: "rateApp"
                            Layout.fillWidth: true
                            implicitHeight: 56
                            text: "\u2605  " + L10n.onboardingRateAppCta
                            onClicked: step.state.rate()
                        }
                        AbstractButton {
                            objectName: "rateLater"
                            Layout.alignment: Qt.AlignHCenter
                            implicitHeight: 50
                            implicitWidth: later.implicitWidth + 32
                            onClicked: step.continueClicked()
                            contentItem: Text {
                                id: later
                                text: L10n.onboardingRateAppSkip
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: "#FF757575"
                            }
                        }
                    }
                }
            }
        }
    }
}
