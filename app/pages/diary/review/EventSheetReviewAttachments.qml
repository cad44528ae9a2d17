import QtQuick
import Quillora

// Review page: the event sheet editing a reminder whose attachments are backed up, failed to
// back up, and just picked.
Item {
    id: review
    readonly property AttachmentsReviewFixture fixture: AttachmentsReviewFixture {}

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height * 0.92
        radius: 24
        color: AppTheme.surface
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 40
            height: 4
            radius: 2
            color: "#FFE0E0E0"
        }
        AddEventPage {
            id: sheetPage
            anchors.fill: parent
            anchors.topMargin: 20
            date: review.fixture.date
            eventToEdit: review.fixture.event
        }
    }
    Timer {
        id: stageLater
        interval: 0
        onTriggered: sheetPage.sheet.attachments = sheetPage.sheet.attachments.concat([review.fixture.stagedEntry()])
    }
    Component.onCompleted: stageLater.start()
    DialogLayer {}
    ToastLayer {}
}
