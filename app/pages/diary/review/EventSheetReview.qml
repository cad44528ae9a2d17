import QtQuick
import Quillora

// Review page: the add/edit event sheet's content in its sheet frame over the backdrop, on the
// fixture week.
Item {
    id: review
    // "new", "edit" or "study"
    property string kind: "new"
    readonly property DiaryReviewFixture fixture: DiaryReviewFixture {}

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
    // The sheet: white, top corners rounded, 92 % of the height, with its drag handle; at most a
    // phone's width, centred, as sheets are on a wide window.
    Rectangle {
        id: frame
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 480)
        anchors.bottom: parent.bottom
        height: parent.height * 0.92
        radius: 24
        color: AppTheme.surface
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: AppTheme.surface
        }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            width: 40
            height: 4
            radius: 2
            color: "#FFE0E0E0"
        }
        AddEventPage {
            anchors.fill: parent
            anchors.topMargin: 20
            date: review.fixture.dateFor(review.kind)
            initialCategory: review.kind === "new" ? "homework" : ""
            eventToEdit: review.fixture.eventFor(review.kind)
        }
    }
    DialogLayer {}
    ToastLayer {}
}
