import QtQuick
import Quillora

// Review page: the file picker over a folder of documents and pictures with Latin, Arabic and
// Japanese names, their sizes and dates in the page's language.
Item {
    id: review
    Rectangle {
        anchors.fill: parent
        color: AppTheme.surface
    }
    FilePicker {
        id: picker
        anchors.fill: parent
        source: "files"
        title: L10n.attachmentsFromFiles
    }
    // After the picker has opened its start folder.
    Timer {
        id: openLater
        interval: 0
        onTriggered: picker.state.openFolder(FilePickerReviewFixture.folder())
    }
    Component.onCompleted: openLater.start()
}
