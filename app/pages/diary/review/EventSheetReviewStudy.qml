import QtQuick
import Quillora

// Review page: the event sheet editing a planned study session.
EventSheetReview { kind: "study" }
