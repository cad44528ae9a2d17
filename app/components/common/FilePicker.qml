import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The app's file picker, over the whole window: the files a source offers in one folder at a
// time, its sub-folders first. A file's row shows a thumbnail (a picture) or a document icon, its
// name, and below the name its size and date; a tap on a folder opens it, a tap on a file closes
// the sheet with the file's path. The folder line on top takes a typed path; the arrow beside it
// goes up one folder. FilePickerState lists the folders, off the UI thread, as rows come in.
Item {
    id: picker
    // "photos", "gallery" or "files" (see FilePickerState.source).
    property string source: "photos"
    property string title: L10n.aiGallery
    readonly property FilePickerState state: FilePickerState { source: picker.source }

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: state.start()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 8
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: picker.title
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
            }
            RoundIconButton {
                objectName: "closeGalleryButton"
                glyph: "close"
                onClicked: Sheet.close()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.topMargin: 4
            Layout.bottomMargin: 8
            spacing: 4
            RoundIconButton {
                objectName: "folderUpButton"
                glyph: "arrow_upward"
                enabled: picker.state.canGoUp
                onClicked: picker.state.goUp()
            }
            TextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                text: picker.state.folder
                font.pixelSize: 14
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onAccepted: {
                    picker.state.openFolder(text)
                    // A path that names no folder leaves the one on show.
                    text = Qt.binding(function() { return picker.state.folder })
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: AppTheme.cardBorder
        }

        ListView {
            id: entries
            objectName: "galleryList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: picker.state
            reuseItems: true
            delegate: ItemDelegate {
                id: entry
                objectName: "galleryEntry"
                required property string name
                required property string path
                required property string url
                required property bool isFolder
                required property bool isPicture
                required property string detail
                width: ListView.view.width
                padding: 12
                leftPadding: 16
                rightPadding: 16
                onClicked: entry.isFolder ? picker.state.openFolder(entry.path) : Sheet.close(entry.path)
                contentItem: RowLayout {
                    spacing: 12
                    Rectangle {
                        Layout.preferredWidth: 48
                        Layout.preferredHeight: 48
                        radius: 8
                        // The box's soft fill shows while a picture loads or where it cannot be read.
                        color: entry.isPicture && thumbnail.status === Image.Ready ? "transparent" : "#FFF2F2F7"
                        // A picture still being read turns an indicator on the fill; the picture
                        // sign is the placeholder of one that will not come.
                        KitBusyIndicator {
                            objectName: "thumbnailLoading"
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            padding: 0
                            running: entry.isPicture && thumbnail.status === Image.Loading
                            visible: running
                            Material.accent: AppTheme.secondaryText
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: !entry.isPicture || thumbnail.status === Image.Error || thumbnail.status === Image.Null
                            text: entry.isFolder ? "folder" : entry.isPicture ? "image" : "description"
                            textFormat: Text.PlainText
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 26
                            color: AppTheme.secondaryText
                        }
                        // Made off the UI thread at the box's size (twice over for sharp
                        // screens), filling it and with the box's rounded corners drawn in.
                        Image {
                            id: thumbnail
                            objectName: "fileThumbnail"
                            anchors.fill: parent
                            visible: entry.isPicture
                            source: entry.isPicture ? "image://thumbnail/" + encodeURIComponent(entry.path) : ""
                            sourceSize: Qt.size(96, 96)
                            fillMode: Image.PreserveAspectCrop
                            smooth: true
                            asynchronous: true
                            cache: false
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        // Both lines align to the page's side (the alignment is mirrored with
                        // the layout), whatever the direction of their own text; each is drawn
                        // in one face, digits beside Chinese, Japanese or Korean letters too.
                        Text {
                            Layout.fillWidth: true
                            text: entry.name
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            font: AppTypography.textFont(text, Qt.font({ pixelSize: 15 }))
                            color: AppTheme.text
                            elide: Text.ElideMiddle
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: text !== ""
                            text: entry.detail
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            font: AppTypography.textFont(text, Qt.font({ pixelSize: 12 }))
                            color: AppTheme.secondaryText
                            elide: Text.ElideRight
                        }
                    }
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }
    }

    KitBusyIndicator {
        anchors.centerIn: parent
        running: picker.state.loading && picker.state.count === 0
        visible: running
    }
}
