import QtQuick
import Quillora

// Review page: an added profile's name and colour form, as high as its content.
ProfilesReviewPage {
    activeIndex: 1
    page: Component { ProfilePageContent {} }
    onShown: function(item) { item.state.editPressed() }
}
