import QtQuick
import Quillora

// Review page: the profile management page.
ProfilesReviewPage { page: Component { ManageProfilesPage {} } }
