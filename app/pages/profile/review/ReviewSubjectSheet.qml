import QtQuick
import Quillora

// Review page: the subject sheet with the palette, editing the first subject.
ProfilesReviewPage {
    page: Component { ManageSubjectsPage {} }
    onShown: function(item) { item.state.editSubject(0) }
}
