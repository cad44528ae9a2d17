import QtQuick
import Quillora

// Review page: the language sheet over the settings page.
ProfilesReviewPage {
    page: Component { SettingsPage {} }
    onShown: function(item) { item.state.openLanguageSheet() }
}
