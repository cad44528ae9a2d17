import QtQuick
import Quillora

// Review page: the profile tab of the main profile.
ProfilesReviewPage { page: Component { ProfilePageContent {} } }
