import QtQuick
import Quillora

// Review page: the settings page.
ProfilesReviewPage { page: Component { SettingsPage {} } }
