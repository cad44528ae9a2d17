import QtQuick
import Quillora

// Review page: the preview of a plan generated for a test ten days away.
Item {
    id: review
    readonly property StudyPlanReviewFixture fixture: StudyPlanReviewFixture {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    StudyPlanPreviewPage {
        anchors.fill: parent
        input: review.fixture.previewInput()
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}
}
