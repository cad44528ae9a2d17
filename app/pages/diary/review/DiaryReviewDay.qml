import QtQuick
import Quillora

// Review page: the diary tab on today of the fixture week.
DiaryReviewPage {}
