import QtQuick
import Quillora

// Review page: the sheet of a new subject, as high as its form.
ProfilesReviewPage {
    page: Component { ManageSubjectsPage {} }
    onShown: function(item) { item.state.addSubject() }
}
