import QtQuick
import Quillora

// Review page: the study plans page over three fixture plans.
Item {
    id: review
    readonly property StudyPlanReviewFixture fixture: StudyPlanReviewFixture {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: StudyPlanManagerPage {}
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}
    Component.onCompleted: {
        review.fixture.openPlans()
        loader.active = true
    }
}
