import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The AI tutor chat: app bar, messages (or the greeting with the demo carousel while the chat is
// empty) and the input panel with the tool chips. AiChatPageState decides; this file lays out.
Item {
    id: page
    implicitHeight: 100000
    property var args
    readonly property AiChatPageState state: AiChatPageState { args: page.args }
    readonly property color accent: "#FF667EEA"

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Component.onCompleted: state.start()

    Rectangle {
        anchors.fill: parent
        color: "#FFFAF9F6"
    }

    component Avatar: Rectangle {
        property bool tutor: true
        width: 32
        height: 32
        radius: 16
        color: tutor ? page.accent : "#FFB3E5FC"
        Text {
            anchors.centerIn: parent
            text: parent.tutor ? "auto_awesome" : "person"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 18
            color: parent.tutor ? "white" : "#FF0277BD"
        }
    }

    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.1

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // App bar.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                Layout.topMargin: 8
                spacing: 0
                RoundIconButton {
                    objectName: "historyButton"
                    glyph: "history"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.aiChatHistoryTitle
                    onClicked: page.state.openHistory()
                }
                RoundIconButton {
                    objectName: "newChatButton"
                    glyph: "add_comment"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.aiNewChatTitle
                    onClicked: page.state.newChat()
                }
                Text {
                    objectName: "chatTitle"
                    Layout.fillWidth: true
                    Layout.leftMargin: 4
                    text: page.state.hasChat ? page.state.chatTitle : ""
                    textFormat: Text.PlainText
                    font.family: AppTypography.tutorFamily(text)
                    font.pixelSize: 18
                    font.bold: true
                    color: Qt.rgba(0, 0, 0, 0.87)
                    elide: Text.ElideRight
                }
                // Kept in the row and collapsed while the chat cannot be renamed: a button that
                // turns visible later is not placed by the row.
                RoundIconButton {
                    objectName: "renameButton"
                    enabled: page.state.canRename
                    opacity: enabled ? 1 : 0
                    Layout.preferredWidth: enabled ? implicitWidth : 0
                    glyph: "edit"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.aiRenameChatTooltip
                    onClicked: renameDialog.openWith(page.state.chatTitle)
                }
                RoundIconButton {
                    objectName: "documentsButton"
                    glyph: "folder_open"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.aiDocumentsTitle
                    onClicked: page.state.openDocuments()
                }
                RoundIconButton {
                    objectName: "closeChatButton"
                    glyph: "close"
                    ToolTip.visible: hovered
                    ToolTip.text: L10n.closeKeyboard
                    onClicked: Sheet.close()
                }
            }

            // Messages, or the greeting of an empty chat.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Flickable {
                    id: emptyState
                    anchors.fill: parent
                    visible: !page.state.hasMessages
                    contentHeight: Math.max(height, emptyColumn.implicitHeight + 48)
                    clip: true
                    ColumnLayout {
                        id: emptyColumn
                        width: Math.min(parent.width - 48, 420)
                        x: (parent.width - width) / 2
                        y: Math.max(24, (emptyState.height - implicitHeight) / 2)
                        spacing: 12
                        Text {
                            Layout.fillWidth: true
                            text: L10n.aiChatGreeting
                            font.family: AppTypography.tutorFamily(text)
                            font.pixelSize: 24
                            font.bold: true
                            color: Qt.rgba(0, 0, 0, 0.87)
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                        Text {
                            Layout.fillWidth: true
                            text: L10n.aiChatStartHint
                            font.pixelSize: 15
                            color: AppTheme.secondaryText
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                        }
                        Loader {
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            active: emptyState.visible
                            sourceComponent: emptyCarousel
                        }
                    }
                }

                // The newest message first, laid out from the bottom up: the list rests with its
                // newest row on its bottom edge whatever the rows above it measure, so a bubble
                // that changes height as it is laid out (a formula typeset, a photo loaded, an
                // answer arriving) grows the list upwards. The list follows its newest row while
                // the student has not scrolled up to read; then a button leads back to it.
                ListView {
                    id: list
                    objectName: "messageList"
                    anchors.fill: parent
                    visible: page.state.hasMessages
                    clip: true
                    verticalLayoutDirection: ListView.BottomToTop
                    topMargin: 12
                    bottomMargin: 12
                    spacing: 12
                    model: page.state.messageModel
                    delegate: Loader {
                        required property int index
                        required property string key
                        required property string kind
                        required property bool isUser
                        required property string content
                        required property string richText
                        required property bool isLatex
                        required property var imagePaths
                        required property string time
                        required property string cardTitle
                        required property string cardColor
                        required property string cardText
                        required property int sourceIndex
                        width: ListView.view.width
                        sourceComponent: kind === "document" ? documentCard : kind === "waiting" ? waitingBubble : bubble
                    }
                    // Where the list rests: its newest row on the bottom edge. Worked out from the
                    // newest row where the list has laid it out, else from the content's extent;
                    // the view is never moved to ask (that would lay the rows out anew).
                    function newestY() {
                        const newest = count > 0 ? itemAtIndex(0) : null
                        if (newest)
                            return newest.y + newest.height + bottomMargin - height
                        return originY + contentHeight + bottomMargin - height
                    }
                    function restAtNewest() {
                        scrollAnimation.stop()
                        positionViewAtBeginning()
                    }
                    // Read from the newest row itself: moving the view to it and back to ask
                    // would lay the rows shown out anew from estimates.
                    function atNewest() {
                        if (count === 0)
                            return true
                        const newest = itemAtIndex(0)
                        return newest !== null && newest.y + newest.height - (contentY + height - bottomMargin) < 24
                    }
                    // Back to the newest row: 300 ms after the change, over 300 ms, easing out.
                    NumberAnimation {
                        id: scrollAnimation
                        target: list
                        property: "contentY"
                        duration: 300
                        easing.type: Easing.OutCubic
                        // Rows measured while it ran may have moved the end: rest on it.
                        onFinished: if (page.state.followNewest && !list.moving) list.positionViewAtBeginning()
                    }
                    Timer {
                        id: scrollTimer
                        interval: 300
                        onTriggered: {
                            if (!page.state.followNewest || list.moving)
                                return
                            const to = list.newestY()
                            if (Math.abs(list.contentY - to) < 1)
                                return
                            scrollAnimation.from = list.contentY
                            scrollAnimation.to = to
                            scrollAnimation.restart()
                        }
                    }

                    // The handlers of the rows' geometry (a row's place, the content's height, the
                    // count) run while the list lays its rows out: a view moved there would lay
                    // them out again inside its own layout pass, releasing rows that pass is still
                    // placing. They only note what the list must do; it is done once the window's
                    // layout pass is over, before the frame is drawn (afterLayout), so no frame
                    // shows the rows moved. A timer does it too when no frame comes.
                    property bool restPending: false
                    property bool keepPending: false
                    function afterLayout() {
                        if (restPending) {
                            restPending = false
                            if (page.state.followNewest && !moving && !scrollAnimation.running)
                                positionViewAtBeginning()
                        }
                        if (keepPending) {
                            keepPending = false
                            keepShownRows()
                        }
                    }
                    Connections {
                        target: list.Window.window
                        function onAfterAnimating() {
                            if (list.restPending || list.keepPending)
                                list.afterLayout()
                        }
                    }
                    Timer {
                        id: afterLayoutTimer
                        interval: 0
                        onTriggered: list.afterLayout()
                    }
                    // Rows that come, go or change height: the list rests on its newest row while
                    // it follows it, and keeps the rows read where they are while it does not.
                    function rowsChanged() {
                        if (page.state.followNewest)
                            restPending = true
                        else
                            keepPending = true
                        afterLayoutTimer.restart()
                    }
                    property int shownCount: 0
                    onCountChanged: {
                        // A list shown anew rests on its newest row from its first frame.
                        if (page.state.followNewest && shownCount === 0 && count > 0)
                            scrollAnimation.stop()
                        shownCount = count
                        rowsChanged()
                    }
                    onContentHeightChanged: rowsChanged()
                    onHeightChanged: rowsChanged()
                    onMovementStarted: scrollAnimation.stop()
                    // The student's own scroll decides whether the list keeps following.
                    onMovementEnded: {
                        page.state.listScrolled(atNewest())
                        noteShownRows()
                    }
                    // Back to following (the way back, a send, another chat): nothing is kept.
                    readonly property bool followNewest: page.state.followNewest
                    onFollowNewestChanged: noteShownRows()

                    // While the student reads further up, the rows on screen stay where they are
                    // whatever happens below or above them: a row removed (the waiting bubble of
                    // an answer that never came), a row inserted (an answer, however late and
                    // long), a row that grows as it is laid out (its formulas typeset, a photo
                    // loaded). The list notes the rows shown, by key, with where each lies in the
                    // view when the student's scroll ends; once the rows have been laid out anew,
                    // it scrolls by as much as the first of them still in the chat has moved.
                    property var shownRows: []
                    // The row the list keeps in place now (the first of shownRows still there).
                    property Item keptRow: null
                    function noteShownRows() {
                        keptRow = null
                        const rows = []
                        if (!page.state.followNewest) {
                            const items = contentItem.children
                            for (let i = 0; i < items.length; ++i) {
                                const item = items[i]
                                if (item.key === undefined || !item.visible || item.height <= 0)
                                    continue
                                // A row still being made (or one let go) is not laid out yet: it
                                // lies at the top of the list whatever its place.
                                if (itemAtIndex(model.indexOf(item.key)) !== item)
                                    continue
                                if (item.y + item.height > contentY && item.y < contentY + height)
                                    rows.push({ key: item.key, offset: item.y - contentY })
                            }
                            rows.sort((a, b) => a.offset - b.offset)
                        }
                        shownRows = rows
                        keepPending = rows.length > 0
                        if (keepPending)
                            afterLayoutTimer.restart()
                    }
                    // Moves the view so that the first of the rows read still in the chat lies
                    // where it lay. Called only from afterLayout, never inside the list's layout.
                    property bool keeping: false
                    function keepShownRows() {
                        if (page.state.followNewest || moving || shownRows.length === 0) {
                            keptRow = null
                            return
                        }
                        if (keeping)
                            return
                        keeping = true
                        let kept = null
                        let offset = 0
                        let firstLeft = -1
                        for (const row of shownRows) {
                            const index = model.indexOf(row.key)
                            if (index < 0)
                                continue
                            kept = itemAtIndex(index)
                            if (kept) {
                                offset = row.offset
                                break
                            }
                            if (firstLeft < 0) {
                                firstLeft = index
                                offset = row.offset
                            }
                        }
                        // The list may lay its rows out anew when rows go or come far from the
                        // view and make none of the rows read: it makes the first of them again.
                        if (!kept && firstLeft >= 0) {
                            positionViewAtIndex(firstLeft, ListView.Contain)
                            kept = itemAtIndex(firstLeft)
                        }
                        if (kept) {
                            // Within the list's bounds, which the list would otherwise restore.
                            const top = originY - topMargin
                            const bottom = Math.max(top, originY + contentHeight + bottomMargin - height)
                            const to = Math.min(Math.max(kept.y - offset, top), bottom)
                            if (Math.abs(contentY - to) >= 0.5)
                                contentY = to
                        }
                        keptRow = kept
                        keeping = false
                    }
                    // The kept row moves as the rows are laid out: noted here, inside the layout
                    // pass, and made up for once it is over, in the same frame.
                    Connections {
                        target: list.keptRow
                        function onYChanged() {
                            if (list.keeping)
                                return
                            list.keepPending = true
                            afterLayoutTimer.restart()
                        }
                    }
                    Connections {
                        target: page.state
                        function onRestAtNewestRequested() {
                            list.restAtNewest()
                            list.rowsChanged()
                        }
                        function onScrollToBottomRequested() { scrollTimer.restart() }
                    }
                }

                // The way back to the newest message, while the student reads further up.
                RoundIconButton {
                    objectName: "newestButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 12
                    visible: list.visible && !page.state.followNewest
                    glyph: "arrow_downward"
                    color: "white"
                    background: Rectangle { radius: width / 2; color: page.accent }
                    onClicked: page.state.returnToNewest()
                }
            }

            // Input panel.
            Rectangle {
                Layout.fillWidth: true
                Layout.margins: 8
                implicitHeight: inputColumn.implicitHeight + 20
                radius: 20
                color: "white"
                border.color: AppTheme.cardBorder
                ColumnLayout {
                    id: inputColumn
                    anchors.fill: parent
                    anchors.margins: 10
                    spacing: 8
                    Flow {
                        id: chips
                        Layout.fillWidth: true
                        spacing: 6
                            Repeater {
                                model: page.state.tools
                                delegate: AbstractButton {
                                    id: chip
                                    required property var modelData
                                    readonly property bool selected: page.state.selectedTool === modelData.tool
                                    implicitWidth: chipLabel.implicitWidth + 24
                                    implicitHeight: 32
                                    background: Rectangle {
                                        radius: 16
                                        color: chip.selected ? page.accent : "#FFF2F2F7"
                                    }
                                    contentItem: Text {
                                        id: chipLabel
                                        text: chip.modelData.label
                                        textFormat: Text.PlainText
                                        font.pixelSize: 13
                                        font.bold: chip.selected
                                        color: chip.selected ? "white" : AppTheme.text
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                    onClicked: page.state.selectedTool = modelData.tool
                                }
                            }
                    }
                    Flickable {
                        Layout.fillWidth: true
                        visible: page.state.selectedImages.length > 0
                        implicitHeight: 104
                        contentWidth: thumbs.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        clip: true
                        Row {
                            id: thumbs
                            y: 4
                            spacing: 8
                            Repeater {
                                model: page.state.selectedImages
                                delegate: Item {
                                    required property string modelData
                                    required property int index
                                    objectName: "selectedImage"
                                    width: 100
                                    height: 100
                                    Image {
                                        anchors.fill: parent
                                        source: parent.modelData
                                        fillMode: Image.PreserveAspectCrop
                                        asynchronous: true
                                        sourceSize.width: 200
                                    }
                                    Rectangle {
                                        anchors.top: parent.top
                                        anchors.right: parent.right
                                        anchors.margins: 2
                                        // The photos of a message being stored are on their way.
                                        visible: !page.state.sending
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
                                        TapHandler { onTapped: page.state.removeImage(index) }
                                    }
                                }
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        RoundIconButton {
                            objectName: "attachButton"
                            glyph: "add_photo_alternate"
                            color: page.accent
                            enabled: !page.state.sending
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.aiAttachImage
                            onClicked: SheetHost.open(attachSheet, {})
                        }
                        TextField {
                            id: input
                            objectName: "chatInput"
                            Layout.fillWidth: true
                            placeholderText: L10n.aiAskSomething
                            text: page.state.inputText
                            // The text of a message being stored stays as sent until it is.
                            readOnly: page.state.sending
                            onTextChanged: page.state.inputText = text
                            onAccepted: page.state.send()
                            EnterKey.type: Qt.EnterKeySend
                            font.pixelSize: 15
                        }
                        AbstractButton {
                            id: sendButton
                            objectName: "sendButton"
                            readonly property bool busy: page.state.loading || page.state.sending
                            enabled: !busy
                            implicitWidth: 44
                            implicitHeight: 44
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.aiSend
                            background: Rectangle {
                                radius: 22
                                color: page.accent
                                opacity: sendButton.enabled ? 1 : 0.6
                            }
                            contentItem: Item {
                                Text {
                                    anchors.centerIn: parent
                                    visible: !sendButton.busy
                                    text: page.LayoutMirroring.enabled ? "arrow_back" : "send"
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 20
                                    color: "white"
                                }
                                KitBusyIndicator {
                                    anchors.centerIn: parent
                                    visible: sendButton.busy
                                    running: visible
                                    width: 26
                                    height: 26
                                    Material.accent: "white"
                                }
                            }
                            onClicked: page.state.send()
                        }
                    }
                }
            }
        }
    }

    Component {
        id: emptyCarousel
        AiChatEmptyCarousel {}
    }

    Component {
        id: waitingBubble
        Item {
            width: parent ? parent.width : 0
            height: waitingRow.height
            Row {
                id: waitingRow
                objectName: "waitingBubble"
                x: 12
                spacing: 8
                Avatar { tutor: true }
                Rectangle {
                    width: waiting.implicitWidth + 28
                    height: waiting.implicitHeight + 20
                    radius: 16
                    color: "white"
                    border.color: AppTheme.cardBorder
                    AiWaitingIndicator {
                        id: waiting
                        anchors.centerIn: parent
                        phrases: page.state.workingStatuses
                    }
                }
            }
        }
    }

    Component {
        id: bubble
        Item {
            id: row
            // The list's row (the Loader): the message's fields.
            readonly property var message: parent
            readonly property bool isUser: message ? message.isUser : false
            readonly property var images: message ? message.imagePaths : []
            readonly property string body: message ? message.content : ""
            readonly property bool isLatex: message ? message.isLatex : false
            readonly property real maxBubble: Math.max(120, width * 0.75)
            width: parent ? parent.width : 0
            height: content.implicitHeight
            Column {
                id: content
                anchors.left: row.isUser ? undefined : parent.left
                anchors.right: row.isUser ? parent.right : undefined
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 4
                Row {
                    anchors.left: row.isUser ? undefined : parent.left
                    anchors.right: row.isUser ? parent.right : undefined
                    spacing: 8
                    layoutDirection: row.isUser ? Qt.RightToLeft : Qt.LeftToRight
                    Avatar { tutor: !row.isUser }
                    Rectangle {
                        id: bubbleRect
                        // A short message gets a narrow bubble.
                        readonly property real naturalWidth: Math.max(
                            row.images.length > 0 ? Math.min(row.images.length, 2) * 156 - 6 : 0,
                            row.body === "" ? 0 : (row.isLatex ? row.maxBubble : measure.implicitWidth + 1))
                        width: Math.min(row.maxBubble, naturalWidth + 24)
                        height: bubbleColumn.implicitHeight + 20
                        radius: 16
                        color: row.isUser ? "#FFE3F2FD" : "white"
                        border.color: row.isUser ? "#FFBBDEFB" : AppTheme.cardBorder
                        // The text unwrapped, measured apart from the shown one (whose implicit
                        // width is measured again each time its width changes).
                        Text {
                            id: measure
                            visible: false
                            text: row.isLatex ? "" : (row.message ? row.message.richText : "")
                            textFormat: Text.RichText
                            font.family: AppTypography.tutorFamily(text)
                            font.pixelSize: 16
                        }
                        Column {
                            id: bubbleColumn
                            x: 12
                            y: 10
                            width: bubbleRect.width - 24
                            spacing: 6
                            Flow {
                                width: parent.width
                                visible: row.images.length > 0
                                spacing: 6
                                Repeater {
                                    model: row.images
                                    delegate: ChatCloudImage {
                                        required property string modelData
                                        width: 150
                                        height: 150
                                        path: modelData
                                        TapHandler { onTapped: imageViewer.show(parent.path) }
                                    }
                                }
                            }
                            Loader {
                                id: textLoader
                                width: parent.width
                                active: row.body !== ""
                                visible: active
                                sourceComponent: row.isLatex ? mathText : markdownText
                                property string body: row.body
                                property string richText: row.message ? row.message.richText : ""
                            }
                        }
                    }
                }
                Text {
                    anchors.left: row.isUser ? undefined : parent.left
                    anchors.right: row.isUser ? parent.right : undefined
                    anchors.leftMargin: 40
                    anchors.rightMargin: 40
                    text: row.message ? row.message.time : ""
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: AppTheme.secondaryText
                }
                Text {
                    visible: !row.isUser
                    anchors.left: parent.left
                    anchors.leftMargin: 40
                    width: Math.min(implicitWidth, row.maxBubble)
                    text: L10n.aiGeneratedDisclaimer
                    font.pixelSize: 10
                    font.italic: true
                    color: AppTheme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Component {
        id: markdownText
        MarkdownView {
            objectName: "messageText"
            width: parent ? parent.width : 0
            markdown: parent ? parent.body : ""
            convertedText: parent ? parent.richText : ""
            font.family: AppTypography.tutorFamily(markdown)
            font.pixelSize: 16
            color: Qt.rgba(0, 0, 0, 0.87)
            wrapMode: Text.Wrap
        }
    }

    Component {
        id: mathText
        MathEquation {
            width: parent ? parent.width : 0
            text: parent ? parent.body : ""
            font.pixelSize: 16
        }
    }

    Component {
        id: documentCard
        Item {
            id: cardRow
            // The list's row (the Loader): the message's fields.
            readonly property var message: parent
            readonly property int messageIndex: message ? message.sourceIndex : -1
            width: parent ? parent.width : 0
            height: Math.max(card.height, 32)
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 12
                spacing: 8
            Avatar {
                tutor: true
            }
            Rectangle {
                id: card
                objectName: "documentCard"
                width: Math.min(cardRow.width * 0.75, cardRow.width - 64)
                height: cardColumn.implicitHeight + 24
                radius: 16
                color: "white"
                border.color: (cardRow.message && cardRow.message.cardColor !== "" ? cardRow.message.cardColor : "#FF9E9E9E")
                border.width: 1.5
                ColumnLayout {
                    id: cardColumn
                    x: 14
                    y: 12
                    width: parent.width - 28
                    spacing: 6
                    RowLayout {
                        spacing: 8
                        Rectangle {
                            width: 28
                            height: 28
                            radius: 8
                            color: (cardRow.message && cardRow.message.cardColor !== "" ? cardRow.message.cardColor : "#FF9E9E9E")
                            Text {
                                anchors.centerIn: parent
                                text: "description"
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 18
                                color: "white"
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: (cardRow.message ? cardRow.message.cardTitle : "")
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.bold: true
                            color: (cardRow.message && cardRow.message.cardColor !== "" ? cardRow.message.cardColor : "#FF9E9E9E")
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: (cardRow.message ? cardRow.message.cardText : "")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: AppTheme.text
                        wrapMode: Text.Wrap
                        maximumLineCount: 4
                        elide: Text.ElideRight
                    }
                    Text {
                        text: L10n.aiOpen + (page.LayoutMirroring.enabled ? " ←" : " →")
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.bold: true
                        color: page.accent
                    }
                }
                TapHandler { onTapped: page.state.openDocument(cardRow.messageIndex) }
            }
            }
        }
    }

    Component {
        id: attachSheet
        ColumnLayout {
            implicitHeight: attachColumn.implicitHeight + 32
            spacing: 0
            ColumnLayout {
                id: attachColumn
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 8
                Text {
                    text: L10n.aiUploadImageTitle
                    font.pixelSize: 18
                    font.bold: true
                    color: AppTheme.text
                }
                ItemDelegate {
                    Layout.fillWidth: true
                    icon.name: ""
                    text: L10n.aiCamera
                    onClicked: {
                        Sheet.close()
                        page.state.attachFromCamera()
                    }
                }
                ItemDelegate {
                    Layout.fillWidth: true
                    text: L10n.aiGallery
                    onClicked: {
                        Sheet.close()
                        page.state.attachFromGallery()
                    }
                }
            }
        }
    }

    // Rename: the title, trimmed; a blank one changes nothing. The kit's dialog card: it takes the
    // keyboard (the title field), the back key and any tooltip of the page under it.
    DialogCard {
        id: renameDialog
        maxWidth: 400
        function openWith(title) {
            titleField.text = title
            open()
        }
        ColumnLayout {
            x: 20
            width: renameDialog.width - 40
            spacing: 12
            Item { implicitHeight: 8 }
            Text {
                text: L10n.aiRenameChatTooltip
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.text
            }
            Text {
                text: L10n.aiTitle
                font.pixelSize: 13
                color: AppTheme.secondaryText
            }
            TextField {
                id: titleField
                objectName: "renameField"
                Layout.fillWidth: true
                focus: true
                placeholderText: L10n.aiEnterTitleHint
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                KitButton {
                    role: KitButton.Secondary
                    text: L10n.cancel
                    onClicked: renameDialog.close()
                }
                KitButton {
                    accent: page.accent
                    text: L10n.save
                    onClicked: {
                        renameDialog.close()
                        page.state.renameTo(titleField.text.trim())
                    }
                }
            }
            Item { implicitHeight: 8 }
        }
    }

    // A photo of a message full screen on black, pinch to zoom.
    Popup {
        id: imageViewer
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        padding: 0
        property string source
        function show(path) {
            source = path
            open()
        }
        background: Rectangle { color: "black" }
        contentItem: Item {
            ChatCloudImage {
                id: zoomed
                anchors.centerIn: parent
                width: parent.width
                height: parent.height
                path: imageViewer.source
                cover: false
                PinchHandler {
                    minimumScale: 1
                    maximumScale: 5
                }
            }
            RoundIconButton {
                x: 12
                y: 12
                glyph: "close"
                color: "white"
                onClicked: imageViewer.close()
            }
        }
    }

    // Fetching a document's missing part: a spinner nobody can dismiss.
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
