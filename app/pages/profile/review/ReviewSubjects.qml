import QtQuick
import Quillora

// Review page: the subjects page.
ProfilesReviewPage { page: Component { ManageSubjectsPage {} } }
