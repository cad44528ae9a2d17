import QtQuick
import Quillora

// Review page: the profile switcher with three profiles.
ProfilesReviewPage {
    page: Component { ProfilePageContent {} }
    onShown: function(item) { item.state.openSwitcher() }
}
