import QtQuick
import Quillora

// Review page: the event sheet for a new homework.
EventSheetReview { kind: "new" }
