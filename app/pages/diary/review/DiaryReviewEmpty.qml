import QtQuick
import Quillora

// Review page: the diary on a day without events.
DiaryReviewPage { emptyDay: true }
