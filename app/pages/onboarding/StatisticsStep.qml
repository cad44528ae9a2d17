import QtQuick
import QtQuick.Layouts
import Quillora

// The figures of the chosen school level: the ring chart, then the trend card.
Item {
    id: step
    property string schoolLevel: ""
    property bool firstShown: OnboardingMotion.reducedMotion
    property bool secondShown: OnboardingMotion.reducedMotion

    readonly property StatisticsStepState state: StatisticsStepState { schoolLevel: step.schoolLevel }
    readonly property color tone: Qt.rgba(((state.color >> 16) & 255) / 255, ((state.color >> 8) & 255) / 255,
                                          (state.color & 255) / 255, 1)

    Timer { id: secondLater; interval: 250; onTriggered: step.secondShown = true }
    Component.onCompleted: {
        if (!OnboardingMotion.reducedMotion) {
            firstShown = true
            secondLater.start()
        }
    }

    Flickable {
        contentWidth: width
        anchors.fill: parent
        contentHeight: column.implicitHeight + 24 + 120
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 24
            y: 12
            width: parent.width - 48
            spacing: 16

            EntranceItem {
                Layout.fillWidth: true
                implicitHeight: first.implicitHeight
                shown: step.firstShown
                ColumnLayout {
                    id: first
                    width: parent.width
                    spacing: 16
                    OnboardingTitle {
                        Layout.fillWidth: true
                        title: step.state.title
                        subtitle: L10n.onboardingStatsIntro
                        doodleType: DoodlePainter.Highlight
                        doodleColor: Qt.rgba(step.tone.r, step.tone.g, step.tone.b, 0.25)
                    }
                    AnimatedChartWidget {
                        Layout.fillWidth: true
                        percentage: step.state.percentage
                        description: step.state.description
                        color: step.tone
                    }
                    DoodlePainter {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 40
                        Layout.preferredHeight: 36
                        type: DoodlePainter.Arrow
                        color: "#FF90A4AE"
                        strokeWidth: 2
                        rotation: 90
                    }
                }
            }

            EntranceItem {
                Layout.fillWidth: true
                implicitHeight: trendCard.implicitHeight
                shown: step.secondShown
                Rectangle {
                    id: trendCard
                    width: parent.width
                    implicitHeight: trend.implicitHeight + 36
                    radius: 20
                    color: "white"
                    border.color: "#FFE3E8EE"
                    ColumnLayout {
                        id: trend
                        anchors.fill: parent
                        anchors.margins: 18
                        spacing: 10
                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            implicitWidth: badge.implicitWidth + 24
                            implicitHeight: 30
                            radius: 15
                            color: "#1A43A047"
                            RowLayout {
                                id: badge
                                anchors.centerIn: parent
                                spacing: 6
                                Text { text: "trending_up"; font.family: AppTheme.iconFontFamily; font.pixelSize: 18; color: "#FF43A047" }
                                Text { text: "TREND RECORD"; font.pixelSize: 12; font.bold: true; font.letterSpacing: 1; color: "#FF43A047" }
                            }
                        }
                        DoodleWrapper {
                            Layout.alignment: Qt.AlignHCenter
                            doodleType: DoodlePainter.Circle
                            color: "#FF43A047"
                            leftPadding: 18
                            rightPadding: 18
                            topPadding: 6
                            bottomPadding: 6
                            Text {
                                text: "+" + step.state.improvement + "%"
                                textFormat: Text.PlainText
                                font.pixelSize: 44
                                font.weight: Font.Black
                                color: "#FF2C3E50"
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: L10n.onboardingStatsImprovementLabel
                            font.pixelSize: 15
                            color: "#FF5D6D7E"
                        }
                    }
                }
            }
        }
    }
}
