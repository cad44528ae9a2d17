import QtQuick
import Quillora

// Review page: the profile tab of an added profile.
ProfilesReviewPage {
    activeIndex: 1
    page: Component { ProfilePageContent {} }
}
