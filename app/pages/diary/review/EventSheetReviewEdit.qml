import QtQuick
import Quillora

// Review page: the event sheet editing a homework with a reminder and links.
EventSheetReview { kind: "edit" }
