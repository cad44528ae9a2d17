import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The AI tutor of one diary event: the event's card with the chat button, the documents of its
// chat and the bar that asks for a new document.
Item {
    id: page
    implicitHeight: 100000
    property var event
    readonly property TutorAiPageState state: TutorAiPageState { event: page.event }

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: state.start()

    Rectangle {
        anchors.fill: parent
        color: "#FFFAF9F6"
    }

    component InfoCard: Rectangle {
        property alias text: label.text
        implicitHeight: label.implicitHeight + 32
        radius: 12
        color: "white"
        border.color: AppTheme.cardBorder
        Text {
            id: label
            x: 16
            y: 16
            width: parent.width - 32
            font.pixelSize: 14
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
        }
    }

    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.1

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                spacing: 8
                RoundIconButton {
                    glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                    onClicked: Sheet.close()
                }
                Text {
                    Layout.fillWidth: true
                    text: L10n.tutorAiTitle
                    font.pixelSize: 20
                    font.bold: true
                    color: Qt.rgba(0, 0, 0, 0.87)
                    elide: Text.ElideRight
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                KitBusyIndicator {
                    anchors.centerIn: parent
                    visible: page.state.loading
                    running: visible
                }

                Flickable {
                    id: tutorFlick
                    anchors.fill: parent
                    visible: !page.state.loading
                    contentHeight: body.implicitHeight + 32
                    clip: true
                    PlaceKeeper { flickable: tutorFlick }
                    ColumnLayout {
                        id: body
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 16

                        // The event.
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: header.implicitHeight + 32
                            radius: 16
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#FF667EEA" }
                                GradientStop { position: 1; color: "#FF764BA2" }
                            }
                            RowLayout {
                                id: header
                                x: 16
                                y: 16
                                width: parent.width - 32
                                spacing: 12
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 4
                                    Text {
                                        Layout.fillWidth: true
                                        text: page.state.displayTitle
                                        textFormat: Text.PlainText
                                        font.pixelSize: 20
                                        font.bold: true
                                        color: "white"
                                        wrapMode: Text.Wrap
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        visible: page.state.subjectName !== ""
                                        text: page.state.subjectName
                                        textFormat: Text.PlainText
                                        font.pixelSize: 14
                                        font.bold: true
                                        color: Qt.rgba(1, 1, 1, 0.9)
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: page.state.notes
                                        textFormat: Text.PlainText
                                        font.pixelSize: 14
                                        color: Qt.rgba(1, 1, 1, 0.85)
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 4
                                        elide: Text.ElideRight
                                    }
                                }
                                AbstractButton {
                                    id: chatButton
                                    objectName: "tutorChatButton"
                                    Layout.alignment: Qt.AlignTop
                                    implicitWidth: chatRow.implicitWidth + 24
                                    implicitHeight: 40
                                    ToolTip.visible: hovered
                                    ToolTip.text: L10n.tutorAiGoToChat
                                    background: Rectangle {
                                        radius: 20
                                        color: "white"
                                    }
                                    contentItem: Item {
                                    Row {
                                        id: chatRow
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: "chat"
                                            font.family: AppTheme.iconFontFamily
                                            font.pixelSize: 18
                                            color: "#FF667EEA"
                                        }
                                        Text {
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: L10n.tutorAiChatButton
                                            font.pixelSize: 14
                                            font.bold: true
                                            color: "#FF667EEA"
                                        }
                                    }
                                    }
                                    onClicked: page.state.openChat()
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                text: L10n.tutorAiDocumentsTitle
                                font.pixelSize: 18
                                font.bold: true
                                color: AppTheme.text
                            }
                            KitBusyIndicator {
                                objectName: "waitingSpinner"
                                visible: page.state.waitingForDocument
                                running: visible
                                implicitWidth: 22
                                implicitHeight: 22
                            }
                        }

                        InfoCard {
                            Layout.fillWidth: true
                            visible: !page.state.hasChat
                            text: L10n.tutorAiDocumentsEmptyNoChat
                        }
                        InfoCard {
                            Layout.fillWidth: true
                            visible: page.state.hasChat && !page.state.signedIn
                            text: L10n.tutorAiRequiresLogin
                        }
                        InfoCard {
                            Layout.fillWidth: true
                            visible: page.state.hasChat && page.state.signedIn && !page.state.chatHasId
                            text: L10n.tutorAiDocumentsEmptyHint
                        }
                        KitBusyIndicator {
                            Layout.alignment: Qt.AlignHCenter
                            visible: page.state.hasChat && page.state.chatHasId && page.state.signedIn && page.state.documentsLoading
                            running: visible
                        }
                        InfoCard {
                            Layout.fillWidth: true
                            visible: page.state.hasChat && page.state.chatHasId && page.state.signedIn
                                && !page.state.documentsLoading && page.state.documents.count === 0
                            text: L10n.tutorAiNoDocumentsFound
                        }
                        Repeater {
                            model: page.state.hasChat && page.state.signedIn ? page.state.documents : []
                            delegate: Rectangle {
                                id: card
                                objectName: "tutorDocumentCard"
                                required property var row
                                Layout.fillWidth: true
                                implicitHeight: cardRow.implicitHeight + 24
                                radius: 12
                                color: "white"
                                border.color: AppTheme.cardBorder
                                TapHandler { onTapped: page.state.open(card.row.id) }
                                RowLayout {
                                    id: cardRow
                                    x: 12
                                    y: 12
                                    width: parent.width - 24
                                    spacing: 12
                                    Rectangle {
                                        Layout.preferredWidth: 46
                                        Layout.preferredHeight: 46
                                        radius: 12
                                        gradient: Gradient {
                                            orientation: Gradient.Horizontal
                                            GradientStop { position: 0; color: card.row.from }
                                            GradientStop { position: 1; color: card.row.to }
                                        }
                                        Text {
                                            anchors.centerIn: parent
                                            text: card.row.icon
                                            textFormat: Text.PlainText
                                            font.family: AppTheme.iconFontFamily
                                            font.pixelSize: 24
                                            color: "white"
                                        }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Text {
                                            Layout.fillWidth: true
                                            text: card.row.title
                                            textFormat: Text.PlainText
                                            font.pixelSize: 16
                                            font.bold: true
                                            color: AppTheme.text
                                            elide: Text.ElideRight
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: card.row.time
                                            textFormat: Text.PlainText
                                            font.pixelSize: 12
                                            color: AppTheme.secondaryText
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: card.row.description
                                            textFormat: Text.PlainText
                                            font.pixelSize: 13
                                            color: AppTheme.secondaryText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                    }
                                    RoundIconButton {
                                        glyph: "delete_outline"
                                        iconSize: 20
                                        color: "#FFE53935"
                                        ToolTip.visible: hovered
                                        ToolTip.text: L10n.delete_
                                        onClicked: page.state.requestDelete(card.row.id)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // Create a document.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: createRow.implicitHeight + 24
                color: "white"
                Rectangle {
                    width: parent.width
                    height: 1
                    color: AppTheme.cardBorder
                }
                RowLayout {
                    id: createRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Text {
                        text: L10n.tutorAiCreateLabel
                        font.pixelSize: 14
                        font.bold: true
                        color: AppTheme.text
                    }
                    Repeater {
                        model: page.state.tools
                        delegate: AbstractButton {
                            id: toolButton
                            required property var modelData
                            required property int index
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: toolColumn.implicitHeight + 4
                            background: Rectangle {
                                radius: 12
                                color: Qt.rgba(toolButton.modelData.color.r, toolButton.modelData.color.g,
                                    toolButton.modelData.color.b, toolButton.pressed ? 0.25 : 0.12)
                                border.color: toolButton.modelData.color
                            }
                            contentItem: Column {
                                id: toolColumn
                                spacing: 2
                                topPadding: 4
                                Text {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: toolButton.modelData.icon
                                    textFormat: Text.PlainText
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 20
                                    color: toolButton.modelData.color
                                }
                                // Room for two lines: a label wraps at word boundaries and only
                                // a word too long for the button shrinks ("Zusammenfassung").
                                Text {
                                    width: parent.width
                                    height: 32
                                    leftPadding: 3
                                    rightPadding: 3
                                    text: toolButton.modelData.label
                                    textFormat: Text.PlainText
                                    font.pixelSize: 12
                                    font.bold: true
                                    color: toolButton.modelData.color
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    wrapMode: Text.WordWrap
                                    fontSizeMode: Text.Fit
                                    minimumPixelSize: 9
                                }
                            }
                            onClicked: page.state.openCreateSheet(toolButton.index)
                        }
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: page.state.busy
        color: Qt.rgba(0, 0, 0, 0.3)
        MouseArea { anchors.fill: parent }
        KitBusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
        }
    }
}
