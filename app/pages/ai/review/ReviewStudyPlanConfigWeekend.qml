import QtQuick
import Quillora

// Review page: the options sheet with the weekend row.
ReviewStudyPlanConfig { days: 10 }
