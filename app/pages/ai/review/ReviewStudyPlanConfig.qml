import QtQuick
import Quillora

// Review page: the study-plan options sheet in its sheet frame, for an event `days` days away
// (ten: the weekend row shows; one: no weekend in between on a weekday; zero: the refusal).
Item {
    id: review
    property int days: 10
    readonly property StudyPlanReviewFixture fixture: StudyPlanReviewFixture {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.background; GridBackground { anchors.fill: parent } }
    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.5) }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(sheet.implicitHeight + 20, parent.height * 0.92)
        radius: 24
        color: AppTheme.surface
        Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 24; color: AppTheme.surface }
        Rectangle { anchors.horizontalCenter: parent.horizontalCenter; y: 8; width: 40; height: 4; radius: 2; color: "#FFE0E0E0" }
        StudyPlanConfigSheet {
            id: sheet
            anchors.fill: parent
            anchors.topMargin: 20
            eventDate: review.fixture.dayFromToday(review.days)
            initialDescription: "Cells and tissues, chapters 3-4"
            accentColor: "#FFF44336"
            Component.onCompleted: if (review.days > 1) { state.setDifficulty(4); state.setAnxiety(2) }
        }
    }
}
