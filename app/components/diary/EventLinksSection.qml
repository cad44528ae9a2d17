import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The "Links" block of the event sheet: the event's links, an add button (a dashed placeholder
// while there are none), and the add / edit dialog. The sheet owns the list: every change comes
// back through linksEdited.
ColumnLayout {
    id: section
    property var links: []
    property color accentColor: AppTheme.primary
    signal linksEdited(var links)

    spacing: 8

    EventLinksSectionState {
        id: linksState
        links: section.links
        onLinksEdited: function(list) { section.linksEdited(list) }
    }

    function startAdd() {
        if (linksState.canAdd())
            linkDialog.createObject(section, { editIndex: -1 }).open()
    }

    Item {
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: title.implicitHeight
        Text {
            id: headerIcon
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "link"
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
            text: L10n.linksTitle
            elide: Text.ElideRight
            font.family: AppTypography.handwrittenFamily(text)
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: "#DD000000"
        }
        Text {
            id: count
            objectName: "linksCount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: linksState.countText
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: "#FF757575"
        }
    }

    // No links yet: a dashed placeholder that adds one.
    Item {
        visible: linksState.rows.length === 0
        objectName: "linksPlaceholder"
        Layout.fillWidth: true
        implicitHeight: placeholderRow.implicitHeight + 36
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
                text: L10n.linksEmpty
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                color: "#FF757575"
            }
        }
        TapHandler { onTapped: section.startAdd() }
    }

    Repeater {
        model: linksState.rows
        delegate: Rectangle {
            id: linkRow
            required property var modelData
            required property int index
            Layout.fillWidth: true
            implicitHeight: rowContent.implicitHeight + 20
            radius: 12
            color: Qt.rgba(0x9E / 255, 0x9E / 255, 0x9E / 255, 0.08)

            RowLayout {
                id: rowContent
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 4
                spacing: 12
                Text {
                    text: "link"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: section.accentColor
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: linkRow.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: AppTheme.text
                    }
                    Text {
                        visible: linkRow.modelData.showAddress
                        Layout.fillWidth: true
                        text: linkRow.modelData.displayUrl
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        color: "#FF757575"
                    }
                }
                RoundIconButton {
                    implicitWidth: 34
                    implicitHeight: 34
                    glyph: "edit"
                    iconSize: 18
                    color: "#FF757575"
                    ToolTip.text: L10n.linksEditTitle
                    ToolTip.visible: hovered
                    onClicked: linkDialog.createObject(section, { editIndex: linkRow.index,
                        initialUrl: linkRow.modelData.url, initialTitle: linkRow.modelData.title }).open()
                }
                RoundIconButton {
                    implicitWidth: 34
                    implicitHeight: 34
                    glyph: "close"
                    iconSize: 18
                    color: "#FF757575"
                    ToolTip.text: L10n.linksRemoveTitle
                    ToolTip.visible: hovered
                    // The name keeps to one line where it fits: a name broken over two lines of a sentence in the
                    // other direction sets its quotes and question mark apart from it.
                    onClicked: removeDialog.createObject(section, { removeIndex: linkRow.index,
                        message: L10n.linksRemoveMessage(String(linkRow.modelData.label).replace(/ /g, "\u00a0")) }).open()
                }
            }
            TapHandler {
                onTapped: linksState.open(linkRow.index)
                onLongPressed: linksState.copy(linkRow.index)
            }
        }
    }

    AbstractButton {
        visible: linksState.rows.length > 0
        Layout.alignment: Qt.AlignLeft
        LayoutMirroring.enabled: false
        padding: 4
        leftPadding: 8
        rightPadding: 8
        onClicked: section.startAdd()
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
                text: L10n.linksAdd
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: section.accentColor
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Component {
        id: linkDialog
        AppDialog {
            id: dialog
            property int editIndex: -1
            property string initialUrl: ""
            property string initialTitle: ""
            property string urlError: ""
            title: editIndex < 0 ? L10n.linksAdd : L10n.linksEditTitle
            confirmText: L10n.addEventSave
            cancelText: L10n.cancel
            confirmColor: section.accentColor
            handlesConfirm: true
            onClosed: destroy()

            function submit() {
                const url = fields.urlField.text
                const error = linksState.urlError(url)
                if (error !== "") {
                    dialog.urlError = error
                    // The student goes on typing in the address the save refused.
                    fields.urlField.forceActiveFocus()
                    return
                }
                if (editIndex < 0)
                    linksState.add(url, fields.labelField.text)
                else
                    linksState.replace(editIndex, url, fields.labelField.text)
                dialog.answer = true
                dialog.close()
            }
            onConfirmRequested: submit()

            content: Component {
                ColumnLayout {
                    id: fieldsColumn
                    spacing: 12
                    Component.onCompleted: dialog.fields = fieldsColumn
                    property alias urlField: url
                    property alias labelField: label
                    FieldCaption { text: L10n.linksUrlLabel }
                    TextField {
                        id: url
                        objectName: "linkUrlField"
                        Layout.fillWidth: true
                        text: dialog.initialUrl
                        placeholderText: L10n.linksUrlHint
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText
                        focus: true
                        onTextChanged: dialog.urlError = ""
                        onAccepted: label.forceActiveFocus()
                        leftPadding: 36
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: "link"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 20
                            color: "#FF757575"
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: dialog.urlError !== ""
                        text: dialog.urlError
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: AppTheme.error
                    }
                    FieldCaption { text: L10n.linksLabelLabel }
                    TextField {
                        id: label
                        Layout.fillWidth: true
                        text: dialog.initialTitle
                        placeholderText: L10n.linksLabelHint
                        onAccepted: dialog.submit()
                        leftPadding: 36
                        Text {
                            anchors.left: parent.left
                            anchors.leftMargin: 6
                            anchors.verticalCenter: parent.verticalCenter
                            text: "label"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 20
                            color: "#FF757575"
                        }
                    }
                }
            }
            property var fields: null
        }
    }

    Component {
        id: removeDialog
        AppDialog {
            property int removeIndex: -1
            title: L10n.linksRemoveTitle
            confirmText: L10n.delete_
            cancelText: L10n.cancel
            isDestructive: true
            onAnswered: function(result) {
                if (result === true)
                    linksState.remove(removeIndex)
            }
            onClosed: destroy()
        }
    }

    // The label above a field of the link dialog.
    component FieldCaption: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.bottomMargin: -8
        font.pixelSize: 12
        font.weight: Font.Medium
        color: "#FF757575"
    }
}
