import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The chat try-out of the AI trial, shown full screen: the prefilled question to send or edit,
// then the question bubble and the answer (or a friendly time-out). Closing gives false; the
// bottom button, once there is an answer or a time-out, gives true.
Item {
    id: page
    property var subject: null
    implicitHeight: Window.window ? Window.window.height : 800
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property TrialChatPageState state: TrialChatPageState { subject: page.subject }
    property bool entered: OnboardingMotion.reducedMotion
    Timer { interval: 0; running: !page.entered; onTriggered: page.entered = true }

    // Sending hides the keyboard; the question view gives way to the chat.
    function send() {
        field.focus = false
        Qt.inputMethod.hide()
        page.state.send()
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent; color: "#FF2196F3"; gridOpacity: 0.1; spacing: 25 }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            RoundIconButton {
                objectName: "trialChatClose"
                glyph: "close"
                onClicked: page.Sheet.close(false)
            }
            Text {
                Layout.fillWidth: true
                text: L10n.onboardingTrialChatTitle
                font.pixelSize: 18
                font.bold: true
                color: "#FF2C3E50"
                horizontalAlignment: Text.AlignHCenter
            }
            Item { Layout.preferredWidth: 40 }
        }

        // Before sending: the question, coming in when the page opens.
        EntranceItem {
            id: questionView
            objectName: "trialChatQuestionView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 24
            visible: !page.state.chatShown
            shown: page.entered
            slideFraction: 0.12
            fadeDuration: 500
            slideDuration: 500
            fadeEasing: Easing.OutQuad

        ColumnLayout {
            width: questionView.width
            height: questionView.height
            spacing: 14
            Item { Layout.fillHeight: true }
            Text { Layout.alignment: Qt.AlignHCenter; text: "💬"; font.pixelSize: 56 }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.onboardingTrialChatSearchTitle
                font.pixelSize: 22
                font.bold: true
                color: "#FF2C3E50"
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: L10n.onboardingTrialChatSearchSubtitle
                font.pixelSize: 15
                color: "#FF5D6D7E"
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                TextField {
                    id: field
                    objectName: "trialChatQuestion"
                    Layout.fillWidth: true
                    text: page.state.question
                    onTextEdited: page.state.question = text
                    onAccepted: page.send()
                    placeholderText: L10n.onboardingTrialChatSearchHint
                    font.pixelSize: 15
                    leftPadding: 14
                    rightPadding: 14
                    background: Rectangle {
                        radius: 24
                        color: "white"
                        border.width: field.activeFocus ? 2 : 1
                        border.color: field.activeFocus ? "#FF667EEA" : "#FFD6DCE4"
                    }
                }
                AbstractButton {
                    objectName: "trialChatSend"
                    implicitWidth: 48
                    implicitHeight: 48
                    onClicked: page.send()
                    background: Rectangle { radius: 24; color: "#FF667EEA" }
                    contentItem: Text {
                        text: "send"
                        rotation: page.LayoutMirroring.enabled ? 180 : 0
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 22
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Item { Layout.fillHeight: true }
        }
        }

        // After sending: the bubbles.
        Flickable {
            id: chat
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: page.state.chatShown
            contentWidth: width
            contentHeight: bubbles.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A new answer scrolls to the end of the chat over 400 ms. The content's height
            // changes while the bubbles are laid out: the scroll is only noted there and made
            // once the window's layout pass is over, before the frame is drawn (a timer makes it
            // when no frame comes), so the view is never moved inside that pass.
            property bool toEndPending: false
            onContentHeightChanged: {
                toEndPending = true
                toEndTimer.restart()
            }
            function scrollToEnd() {
                if (!toEndPending)
                    return
                toEndPending = false
                if (contentHeight <= height)
                    return
                if (OnboardingMotion.reducedMotion) {
                    contentY = contentHeight - height
                } else if (!toEnd.running || toEnd.to !== contentHeight - height) {
                    toEnd.to = contentHeight - height
                    toEnd.restart()
                }
            }
            Connections {
                target: chat.Window.window
                function onAfterAnimating() { chat.scrollToEnd() }
            }
            Timer {
                id: toEndTimer
                interval: 0
                onTriggered: chat.scrollToEnd()
            }
            NumberAnimation {
                id: toEnd
                target: chat
                property: "contentY"
                duration: 400
                easing.type: Easing.OutCubic
            }

            ColumnLayout {
                id: bubbles
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 14

                Rectangle {
                    Layout.alignment: Qt.AlignRight
                    Layout.maximumWidth: bubbles.width * 0.8
                    implicitWidth: asked.implicitWidth + 28
                    implicitHeight: asked.implicitHeight + 20
                    radius: 18
                    color: "#FF667EEA"
                    Text {
                        id: asked
                        anchors.centerIn: parent
                        width: Math.min(implicitWidth, bubbles.width * 0.8 - 28)
                        text: page.state.sentQuestion
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: "white"
                        font.pixelSize: 15
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        Layout.alignment: Qt.AlignTop
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: 18
                        color: "#1F667EEA"
                        Text { anchors.centerIn: parent; text: "🤖"; font.pixelSize: 18 }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            text: L10n.onboardingTrialChatAssistantName
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: "#FF7F8C8D"
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: reply.implicitHeight + 24
                            radius: 16
                            color: page.state.timedOut ? "#FFFFF4E5" : "white"
                            border.color: page.state.timedOut ? "#FFFFCC80" : "#FFE3E8EE"
                            ColumnLayout {
                                id: reply
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 8
                                FadingText {
                                    objectName: "trialChatLoadingMessage"
                                    Layout.fillWidth: true
                                    visible: page.state.loading
                                    text: page.state.loadingMessage
                                    textFormat: Text.PlainText
                                    font.italic: true
                                    font.pixelSize: 14
                                    color: "#FF5D6D7E"
                                    wrapMode: Text.WordWrap
                                }
                                MarkdownView {
                                    Layout.fillWidth: true
                                    visible: !page.state.loading && page.state.answer !== ""
                                    markdown: page.state.answer
                                    wrapMode: Text.WordWrap
                                    font.pixelSize: 15
                                    color: "#FF2C3E50"
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: !page.state.loading && page.state.answer !== ""
                                    text: L10n.aiGeneratedDisclaimer
                                    font.pixelSize: 11
                                    font.italic: true
                                    color: "#FF90A4AE"
                                    wrapMode: Text.WordWrap
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: page.state.timedOut
                                    text: L10n.onboardingTrialChatTimeoutMessage
                                    font.pixelSize: 14
                                    color: "#FF8D5A00"
                                    wrapMode: Text.WordWrap
                                }
                            }
                        }
                    }
                }
            }
        }

        PrimaryButton {
            objectName: "trialChatContinue"
            Layout.fillWidth: true
            Layout.margins: 24
            implicitHeight: 56
            visible: page.state.chatShown
            enabled: page.state.canContinue
            opacity: enabled ? 1 : 0.4
            text: page.state.timedOut ? L10n.onboardingTrialChatBtnError : L10n.onboardingTrialChatBtnContinue
            onClicked: page.Sheet.close(true)
        }
    }
}
