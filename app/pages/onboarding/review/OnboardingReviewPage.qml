import QtQuick
import Quillora

// The wizard opened on one page, for review.
OnboardingFlowPage {
    id: review
    property string step: "school_level"
    OnboardingReviewFixture { id: fixture }
    Component.onCompleted: fixture.prepare(review.state, review.step)
}
