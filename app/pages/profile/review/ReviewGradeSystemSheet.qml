import QtQuick
import Quillora

// Review page: the grading-scale sheet over the settings page.
ProfilesReviewPage {
    page: Component { SettingsPage {} }
    onShown: function(item) { item.state.openGradeSystemSheet() }
}
