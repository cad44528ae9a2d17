import QtQuick
import Quillora

// Review page: the new-profile form (name, school type, colour), as high as its content.
ProfilesReviewPage {
    page: Component { ProfilePageContent {} }
    onShown: function(item) { adder.addProfile() }
    ProfileSwitcherSheetState { id: adder }
}
