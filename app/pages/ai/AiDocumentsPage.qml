import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The documents the AI generated, newest first; a card opens its viewer.
Item {
    id: page
    implicitHeight: 100000
    property string subjectId: ""
    readonly property AiDocumentsPageState state: AiDocumentsPageState { subjectId: page.subjectId }

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: state.start()

    Rectangle {
        anchors.fill: parent
        color: "#FFFAF9F6"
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
                    text: L10n.aiDocumentsTitle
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

                ColumnLayout {
                    anchors.centerIn: parent
                    width: Math.min(parent.width - 48, 360)
                    visible: !page.state.loading && page.state.documents.count === 0
                    spacing: 16
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: 100
                        radius: 24
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#FF667EEA" }
                            GradientStop { position: 1; color: "#FF764BA2" }
                        }
                        Text {
                            anchors.centerIn: parent
                            text: "auto_stories"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 50
                            color: "white"
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.aiNoDocumentsFound
                        font.pixelSize: 20
                        font.bold: true
                        color: AppTheme.text
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Text {
                        Layout.fillWidth: true
                        text: L10n.aiDocumentsHint
                        font.pixelSize: 16
                        color: AppTheme.secondaryText
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                }

                ListView {
                    id: list
                    PlaceKeeper { flickable: list }
                    objectName: "documentList"
                    anchors.fill: parent
                    anchors.margins: 16
                    visible: !page.state.loading && page.state.documents.count > 0
                    clip: true
                    spacing: 12
                    model: page.state.documents
                    delegate: Rectangle {
                        id: card
                        required property var row
                        width: ListView.view.width
                        height: cardRow.implicitHeight + 32
                        radius: 12
                        color: "white"
                        border.color: AppTheme.cardBorder
                        TapHandler { onTapped: page.state.open(card.row.id) }
                        RowLayout {
                            id: cardRow
                            anchors.fill: parent
                            anchors.margins: 16
                            spacing: 16
                            Rectangle {
                                Layout.preferredWidth: 50
                                Layout.preferredHeight: 50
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
                                    font.pixelSize: 26
                                    color: "white"
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 4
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
                                    text: card.row.description
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    color: AppTheme.secondaryText
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                            Text {
                                text: page.LayoutMirroring.enabled ? "arrow_back_ios" : "arrow_forward_ios"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 16
                                color: AppTheme.secondaryText
                            }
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
