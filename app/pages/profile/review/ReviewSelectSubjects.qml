import QtQuick
import Quillora

// Review page: the subject step of a new profile's set-up.
ProfilesReviewPage { page: Component { SelectSubjectsPage {} } }
