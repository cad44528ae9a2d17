import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The study-material try-out of the AI trial, shown full screen: a topic to generate flashcards and
// a mind map on, the wait with its changing messages, then the learning page; a failure shows the
// tired hamster. Closing gives false; the material seen, or the error's button, gives true.
Item {
    id: page
    objectName: "trialMaterialPage"
    property var subject: null
    implicitHeight: Window.window ? Window.window.height : 800
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property TrialMaterialPageState state: TrialMaterialPageState { subject: page.subject }
    readonly property bool loading: state.flowState === "loading"
    readonly property bool failed: state.flowState === "error"
    property bool entered: OnboardingMotion.reducedMotion

    Connections {
        target: page.state
        function onFinished(completed) { page.Sheet.close(completed) }
    }
    Timer { interval: 0; running: !page.entered; onTriggered: page.entered = true }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent; color: "#FF0EA5E9"; gridOpacity: 0.08; spacing: 25 }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            RoundIconButton {
                objectName: "trialMaterialClose"
                glyph: "close"
                onClicked: page.Sheet.close(false)
            }
            Text {
                Layout.fillWidth: true
                text: L10n.onboardingTrialAIMaterialTitle
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.bold: true
                color: "#FF2C3E50"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Item { Layout.preferredWidth: 40 }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, body.implicitHeight + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            EntranceItem {
                id: body
                x: 24
                width: parent.width - 48
                height: Math.max(parent.height, implicitHeight)
                implicitHeight: flowBody.implicitHeight + 48
                shown: page.entered
                slideFraction: 0.12
                fadeDuration: 500
                slideDuration: 500
                fadeEasing: Easing.OutQuad

                ColumnLayout {
                    id: flowBody
                    width: body.width
                    y: Math.max(24, (body.height - implicitHeight) / 2)
                    spacing: 14

                    MascotWidget {
                        Layout.alignment: Qt.AlignHCenter
                        size: page.failed ? 130 : page.loading ? 120 : 110
                        mascotState: page.failed ? MascotPose.Sad : MascotPose.Writing
                    }

                    // Ready: the topic.
                    Text {
                        Layout.fillWidth: true
                        visible: !page.loading && !page.failed
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.onboardingTrialMaterialTitleFallback
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        font.bold: true
                        color: "#FF2C3E50"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: !page.loading && !page.failed
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.onboardingTrialMaterialSubtitleFallback
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#FF5D6D7E"
                    }
                    Text {
                        Layout.topMargin: 8
                        visible: !page.loading && !page.failed
                        text: L10n.onboardingTrialMaterialTopicLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: "#FF2C3E50"
                    }
                    TextField {
                        id: topicField
                        objectName: "trialMaterialTopic"
                        Layout.fillWidth: true
                        visible: !page.loading && !page.failed
                        text: page.state.topic
                        onTextEdited: page.state.topic = text
                        onAccepted: page.state.generate()
                        placeholderText: L10n.onboardingTrialMaterialTopicHint
                        font.pixelSize: 15
                        leftPadding: 14
                        rightPadding: 14
                        background: Rectangle {
                            radius: 14
                            color: "white"
                            border.width: topicField.activeFocus ? 2 : 1
                            border.color: topicField.activeFocus ? "#FF0EA5E9" : "#FFD6DCE4"
                        }
                    }

                    // Loading: the changing message.
                    FadingText {
                        objectName: "trialMaterialLoadingMessage"
                        Layout.fillWidth: true
                        visible: page.loading
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: page.state.loadingMessage
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: "#FF2C3E50"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: page.loading
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.onboardingTrialMaterialLoadingWait
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#FF7F8C8D"
                    }

                    // Error.
                    Text {
                        Layout.fillWidth: true
                        visible: page.failed
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.onboardingTrialMaterialErrorTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.bold: true
                        color: "#FF2C3E50"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: page.failed
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.onboardingTrialMaterialErrorSubtitle
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#FF5D6D7E"
                    }
                }
            }
        }

        AbstractButton {
            id: action
            objectName: "trialMaterialAction"
            Layout.fillWidth: true
            Layout.margins: 24
            implicitHeight: 56
            enabled: !page.loading
            onClicked: {
                if (page.failed)
                    page.Sheet.close(true)
                else {
                    topicField.focus = false
                    Qt.inputMethod.hide()
                    page.state.generate()
                }
            }
            background: Rectangle {
                radius: 16
                color: action.down ? Qt.darker("#FF0EA5E9", 1.1) : "#FF0EA5E9"
                opacity: action.enabled ? 1 : 0.6
            }
            contentItem: RowLayout {
                spacing: 8
                Item { Layout.fillWidth: true }
                KitBusyIndicator {
                    visible: page.loading
                    running: visible
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    Material.accent: "white"
                }
                Text {
                    text: page.loading ? L10n.onboardingTrialMaterialBtnLoading
                        : page.failed ? L10n.onboardingTrialChatBtnError : L10n.onboardingTrialMaterialBtnGenerate
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    color: "white"
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
