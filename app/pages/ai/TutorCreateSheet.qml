import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Asks the tutor for a document: the topic (required) and optional photos. The page's state checks
// and sends; it asks this sheet to close once the request is under way.
Item {
    id: sheet
    property QtObject pageState
    property int tool: 0
    property string title: ""
    property string initialTopic: ""
    implicitHeight: column.implicitHeight + 32

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Connections {
        target: sheet.pageState
        function onCreateSheetCloseRequested() { Sheet.close() }
    }

    ColumnLayout {
        id: column
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: sheet.title
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
            }
            RoundIconButton {
                glyph: "close"
                onClicked: Sheet.close()
            }
        }
        Text {
            text: L10n.tutorAiTopicLabel
            font.pixelSize: 14
            font.bold: true
            color: AppTheme.text
        }
        TextArea {
            id: topic
            objectName: "topicField"
            Layout.fillWidth: true
            Layout.minimumHeight: 80
            placeholderText: L10n.tutorAiTopicHint
            text: sheet.initialTopic
            wrapMode: TextEdit.Wrap
        }
        Text {
            text: L10n.aiAttachImage
            font.pixelSize: 14
            font.bold: true
            color: AppTheme.text
        }
        Text {
            Layout.fillWidth: true
            text: L10n.tutorAiAttachMultipleImagesHint
            font.pixelSize: 13
            color: AppTheme.secondaryText
            wrapMode: Text.Wrap
        }
        RowLayout {
            spacing: 8
            KitButton {
                role: KitButton.Secondary
                iconName: "photo_camera"
                text: L10n.aiCamera
                onClicked: sheet.pageState.attachDraftFromCamera()
            }
            KitButton {
                role: KitButton.Secondary
                iconName: "photo_library"
                text: L10n.aiGallery
                onClicked: sheet.pageState.attachDraftFromGallery()
            }
        }
        Flickable {
            Layout.fillWidth: true
            visible: sheet.pageState && sheet.pageState.draftImages.length > 0
            implicitHeight: 104
            contentWidth: thumbs.implicitWidth
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: thumbs
                y: 4
                spacing: 8
                Repeater {
                    model: sheet.pageState ? sheet.pageState.draftImages : []
                    delegate: Item {
                        required property string modelData
                        required property int index
                        width: 96
                        height: 96
                        Image {
                            anchors.fill: parent
                            source: parent.modelData
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                            sourceSize.width: 192
                        }
                        Rectangle {
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 2
                            width: 22
                            height: 22
                            radius: 11
                            color: "#FFE53935"
                            Text {
                                anchors.centerIn: parent
                                text: "close"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 14
                                color: "white"
                            }
                            TapHandler { onTapped: sheet.pageState.removeDraftImage(index) }
                        }
                    }
                }
            }
        }
        KitButton {
            Layout.fillWidth: true
            text: L10n.tutorAiCreate
            onClicked: sheet.pageState.submitCreate(sheet.tool, topic.text)
        }
    }
}
