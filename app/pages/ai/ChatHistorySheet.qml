import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The student's chats, newest first, with "Load more" and delete. Picking a chat closes the sheet
// with the chat, which the chat page then shows.
Item {
    id: sheet
    implicitHeight: (Window.window ? Window.window.height : 800) * 0.7
    readonly property ChatHistorySheetState state: ChatHistorySheetState {
        onChatSelected: (chat) => Sheet.close(chat)
    }
    readonly property color accent: "#FF667EEA"

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: state.start()

    Rectangle {
        anchors.fill: parent
        color: "#FFFAF9F6"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 4
            Layout.bottomMargin: 12
            spacing: 12
            Text {
                text: "history"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 28
                color: sheet.accent
            }
            Text {
                Layout.fillWidth: true
                text: L10n.aiChatHistoryTitle
                font.family: AppTypography.tutorFamily(text)
                font.pixelSize: 24
                font.bold: true
                color: Qt.rgba(0, 0, 0, 0.87)
                elide: Text.ElideRight
            }
            RoundIconButton {
                objectName: "closeHistoryButton"
                glyph: "close"
                onClicked: Sheet.close()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: "#FFE0E0E0"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                visible: sheet.state.chats.count === 0 && !sheet.state.loading
                spacing: 16
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "forum"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 64
                    color: "#FFBDBDBD"
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: L10n.aiNoPreviousChats
                    font.pixelSize: 16
                    color: "#FF9E9E9E"
                }
            }

            ListView {
                id: chatList
                objectName: "chatList"
                anchors.fill: parent
                anchors.margins: 16
                visible: !(sheet.state.chats.count === 0 && !sheet.state.loading)
                clip: true
                spacing: 12
                model: sheet.state.chats
                delegate: Rectangle {
                    id: chatRow
                    objectName: "chatRow"
                    required property var row
                    width: ListView.view.width
                    height: rowLayout.implicitHeight + 24
                    radius: 16
                    color: "white"
                    border.color: "#FFE0E0E0"
                    TapHandler { onTapped: sheet.state.select(chatRow.row.id) }
                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 16
                        Rectangle {
                            Layout.preferredWidth: 48
                            Layout.preferredHeight: 48
                            radius: 12
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#FF667EEA" }
                                GradientStop { position: 1; color: "#FF764BA2" }
                            }
                            Text {
                                anchors.centerIn: parent
                                text: "chat_bubble_outline"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 24
                                color: "white"
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                Layout.fillWidth: true
                                text: chatRow.row.title
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                font.weight: Font.DemiBold
                                color: Qt.rgba(0, 0, 0, 0.87)
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                Layout.fillWidth: true
                                text: chatRow.row.lastMessage
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: "#FF757575"
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                text: chatRow.row.time
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: "#FFBDBDBD"
                            }
                        }
                        RoundIconButton {
                            objectName: "deleteChatButton"
                            glyph: "delete_outline"
                            iconSize: 20
                            color: "#FFE53935"
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.delete_
                            onClicked: sheet.state.requestDelete(chatRow.row.id)
                        }
                    }
                }
                footer: Item {
                    width: ListView.view.width
                    visible: sheet.state.moreAvailable
                    height: visible ? 64 : 0
                    KitBusyIndicator {
                        anchors.centerIn: parent
                        visible: sheet.state.loading
                        running: visible
                    }
                    KitButton {
                        anchors.centerIn: parent
                        visible: !sheet.state.loading
                        role: KitButton.Plain
                        accent: sheet.accent
                        iconName: "arrow_downward"
                        text: L10n.aiLoadMore
                        onClicked: sheet.state.loadMore()
                    }
                }
            }
        }
    }
}
