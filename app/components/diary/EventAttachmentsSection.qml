import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The "Attachments" block of the event sheet: the event's files with their cloud status, an add
// button (a dashed placeholder while there are none) and the remove dialog; the source sheet and
// the file picker are opened by the view-model. The sheet owns the list: every change comes back
// through entriesEdited.
ColumnLayout {
    id: section
    property var entries: []
    property color accentColor: AppTheme.primary
    signal entriesEdited(var entries)

    spacing: 0

    EventAttachmentsSectionState {
        id: attachmentsState
        entries: section.entries
        onEntriesEdited: function(list) { section.entriesEdited(list) }
    }

    Item {
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: title.implicitHeight
        Text {
            id: headerIcon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "attach_file"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 20
            color: section.accentColor
        }
        Text {
            id: title
            anchors.left: headerIcon.right
            anchors.leftMargin: 8
            anchors.right: count.left
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.attachmentsTitle
            elide: Text.ElideRight
            font.family: AppTypography.handwrittenFamily(text)
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "#DD000000"
        }
        Text {
            id: count
            objectName: "attachmentsCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: attachmentsState.countText
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#FF757575"
        }
    }

    Item { Layout.preferredHeight: 8 }

    // No files yet: a dashed placeholder that adds one.
    Item {
        visible: attachmentsState.rows.length === 0
        objectName: "attachmentsPlaceholder"
        Layout.fillWidth: true
        Layout.bottomMargin: 8
        implicitHeight: placeholderRow.implicitHeight + 36
        opacity: attachmentsState.adding ? 0.5 : 1
        DashedBorder {
            anchors.fill: parent
            color: "#FFBDBDBD"
            strokeWidth: 1.5
            radius: 12
        }
        RowLayout {
            id: placeholderRow
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 32)
            spacing: 8
            Text {
                text: "add_circle_outline"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 20
                color: "#FF9E9E9E"
            }
            Text {
                Layout.fillWidth: true
                text: L10n.attachmentsEmpty
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: "#FF757575"
            }
        }
        TapHandler {
            enabled: !attachmentsState.adding
            onTapped: attachmentsState.add()
        }
    }

    Repeater {
        model: attachmentsState.rows
        delegate: Rectangle {
            id: fileRow
            required property var modelData
            readonly property bool busy: modelData.status === "busy"
            Layout.fillWidth: true
            Layout.bottomMargin: 6
            implicitHeight: rowContent.implicitHeight + 20
            radius: 12
            color: tap.pressed && !busy ? Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.16)
                                        : Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.08)

            TapHandler {
                id: tap
                enabled: !fileRow.busy
                onTapped: attachmentsState.open(fileRow.modelData.key)
            }
            RowLayout {
                id: rowContent
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 12
                Text {
                    text: fileRow.modelData.image ? "image" : "description"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: section.accentColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: fileRow.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: AppTheme.text
                    }
                    Text {
                        Layout.fillWidth: true
                        text: fileRow.modelData.subtitle
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 11
                        color: "#FF757575"
                    }
                }
                // The cloud status: a spinner while busy or uploading, a cloud when backed up,
                // nothing for a file not saved yet, the retry button otherwise.
                Item {
                    implicitWidth: 34
                    implicitHeight: 34
                    visible: fileRow.modelData.status !== "staged"
                    KitBusyIndicator {
                        anchors.centerIn: parent
                        visible: fileRow.busy || fileRow.modelData.status === "uploading"
                        running: visible
                        width: 18
                        height: 18
                        padding: 0
                        Material.accent: fileRow.busy ? AppTheme.primary : "#FFBDBDBD"
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: fileRow.modelData.status === "uploaded"
                        text: "cloud_done"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 18
                        color: "#FF9E9E9E"
                    }
                    RoundIconButton {
                        objectName: "retryUploadButton"
                        anchors.fill: parent
                        visible: fileRow.modelData.status === "retry"
                        glyph: "cloud_upload"
                        iconSize: 18
                        color: "#FFFB8C00"
                        ToolTip.text: L10n.attachmentsRetryUpload
                        ToolTip.visible: hovered
                        onClicked: attachmentsState.retry(fileRow.modelData.key)
                    }
                }
                RoundIconButton {
                    objectName: "removeAttachmentButton"
                    implicitWidth: 34
                    implicitHeight: 34
                    enabled: !fileRow.busy
                    opacity: enabled ? 1 : 0.4
                    glyph: "close"
                    iconSize: 18
                    color: "#FF757575"
                    ToolTip.text: L10n.attachmentsRemoveTitle
                    ToolTip.visible: hovered
                    // The name keeps to one line where it fits: a name broken over two lines of a sentence in the
                    // other direction sets its quotes and question mark apart from it.
                    onClicked: removeDialog.createObject(section, { removeKey: fileRow.modelData.key,
                        message: L10n.attachmentsRemoveMessage(String(fileRow.modelData.name).replace(/ /g, "\u00a0")) }).open()
                }
            }
        }
    }

    AbstractButton {
        visible: attachmentsState.rows.length > 0
        objectName: "attachmentsAddButton"
        Layout.alignment: Qt.AlignLeft
        Layout.topMargin: 2
        Layout.bottomMargin: 8
        enabled: !attachmentsState.adding
        opacity: enabled ? 1 : 0.5
        padding: 4
        leftPadding: 8
        rightPadding: 8
        onClicked: attachmentsState.add()
        contentItem: Row {
            spacing: 6
            Text {
                text: "add"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 18
                color: section.accentColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: L10n.attachmentsAdd
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: section.accentColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Component {
        id: removeDialog
        AppDialog {
            property string removeKey: ""
            title: L10n.attachmentsRemoveTitle
            confirmText: L10n.delete_
            cancelText: L10n.cancel
            isDestructive: true
            onAnswered: function(result) {
                if (result === true)
                    attachmentsState.remove(removeKey)
            }
            onClosed: destroy()
        }
    }
}
