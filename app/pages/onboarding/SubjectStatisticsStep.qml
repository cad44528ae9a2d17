import QtQuick
import QtQuick.Layouts
import Quillora

// The figures of each chosen catalogue subject, one card each; custom subjects have none.
// The entrance plays once, the first time the page is active.
Item {
    id: step
    property var selectedSubjects: []
    property bool isActive: false
    property real progress: OnboardingMotion.reducedMotion ? 1 : 0
    property bool played: OnboardingMotion.reducedMotion

    readonly property SubjectStatisticsStepState state: SubjectStatisticsStepState {
        selectedSubjects: step.selectedSubjects
    }

    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1)
    }
    // The part of an interval [from, to] of the entrance reached, eased out.
    function phase(from, to) {
        const t = Math.max(0, Math.min(1, (step.progress - from) / (to - from)))
        return 1 - Math.pow(1 - t, 3)
    }

    NumberAnimation {
        id: entrance
        target: step
        property: "progress"
        from: 0
        to: 1
        duration: 780
    }
    onIsActiveChanged: {
        if (isActive && !played) {
            played = true
            entrance.start()
        }
    }
    Component.onCompleted: {
        if (isActive && !played) {
            played = true
            entrance.start()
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

            OnboardingTitle {
                Layout.fillWidth: true
                opacity: step.phase(0, 0.35)
                title: L10n.onboardingSubjectStatsTitle
                subtitle: L10n.onboardingSubjectStatsSubtitle
                doodleType: DoodlePainter.Highlight
                doodleColor: "#4D43A047"
            }

            Text {
                Layout.fillWidth: true
                Layout.topMargin: 24
                visible: step.state.cards.length === 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.onboardingSubjectStatsEmptyCustomSubjects
                font.pixelSize: 16
                color: "#FF5D6D7E"
            }

            Repeater {
                model: step.state.cards
                Rectangle {
                    id: card
                    objectName: "subjectStatsCard"
                    required property var modelData
                    required property int index
                    readonly property color tone: step.argb(modelData.color)
                    readonly property real shown: step.phase(0.25 + Math.min(index, 4) * 0.05, 0.7 + Math.min(index, 4) * 0.05)
                    Layout.fillWidth: true
                    implicitHeight: body.implicitHeight + 32
                    radius: 20
                    color: "white"
                    border.color: "#FFE3E8EE"
                    opacity: Math.min(shown, step.phase(0.15, 0.55))
                    transform: Translate { y: (1 - card.shown) * card.height * 0.06 }

                    ColumnLayout {
                        id: body
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 12
                        RowLayout {
                            spacing: 12
                            Rectangle {
                                objectName: "subjectStatsIcon"
                                Layout.preferredWidth: 56
                                Layout.preferredHeight: 56
                                radius: 28
                                color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.15)
                                Text {
                                    anchors.centerIn: parent
                                    text: card.modelData.icon
                                    textFormat: Text.PlainText
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 28
                                    color: card.tone
                                }
                            }
                            // The name takes the room between the icon and the check mark, set
                            // smaller where a long name needs it to be read whole; its underline
                            // follows its letters, on the side the name starts from.
                            Item {
                                Layout.fillWidth: true
                                Layout.preferredHeight: nameText.height + 6
                                Text {
                                    id: nameText
                                    objectName: "subjectStatsName"
                                    width: parent.width
                                    text: card.modelData.name
                                    textFormat: Text.PlainText
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 18
                                    elide: Text.ElideRight
                                    font.family: AppTypography.handwrittenFamily(text)
                                    font.pixelSize: 28
                                    font.weight: Font.Bold
                                    color: "#FF2C3E50"
                                }
                                DoodlePainter {
                                    width: Math.min(parent.width, nameText.contentWidth)
                                    height: parent.height
                                    x: nameText.effectiveHorizontalAlignment === Text.AlignRight ? parent.width - width : 0
                                    type: DoodlePainter.Underline
                                    color: card.tone
                                    strokeWidth: 2
                                }
                            }
                            Text {
                                text: "check_circle"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 24
                                color: "#FF43A047"
                            }
                        }
                        RowLayout {
                            spacing: 10
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: trendBox.implicitHeight + 20
                                radius: 14
                                color: "#1443A047"
                                ColumnLayout {
                                    id: trendBox
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    spacing: 2
                                    RowLayout {
                                        spacing: 4
                                        Text { text: "trending_up"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: "#FF43A047" }
                                        Text { text: "TREND"; font.pixelSize: 11; font.bold: true; color: "#FF43A047" }
                                    }
                                    Text { textFormat: Text.PlainText; text: "+" + card.modelData.improvement + "%"; font.pixelSize: 24; font.bold: true; color: "#FF43A047" }
                                    Text {
                                        Layout.fillWidth: true
                                        text: L10n.onboardingSubjectStatsImprovedGradesLabel
                                        wrapMode: Text.WordWrap
                                        font.pixelSize: 12
                                        color: "#FF5D6D7E"
                                    }
                                }
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.fillHeight: true
                                implicitHeight: shareBox.implicitHeight + 20
                                radius: 14
                                color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.1)
                                ColumnLayout {
                                    id: shareBox
                                    anchors.fill: parent
                                    anchors.margins: 10
                                    spacing: 2
                                    Text { text: "groups"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: card.tone }
                                    Text { textFormat: Text.PlainText; text: card.modelData.percentage + "%"; font.pixelSize: 24; font.bold: true; color: "#FF2C3E50" }
                                    Text {
                                        Layout.fillWidth: true
                                        text: L10n.onboardingSubjectStatsStudentsLabel
                                        wrapMode: Text.WordWrap
                                        font.pixelSize: 12
                                        color: "#FF5D6D7E"
                                    }
                                }
                            }
                        }
                        RowLayout {
                            spacing: 8
                            Text {
                                Layout.alignment: Qt.AlignTop
                                text: "format_quote"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 20
                                color: "#FFB0BEC5"
                            }
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.description
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.italic: true
                                font.pixelSize: 14
                                color: "#FF2C3E50"
                            }
                        }
                    }
                }
            }
        }
    }
}
