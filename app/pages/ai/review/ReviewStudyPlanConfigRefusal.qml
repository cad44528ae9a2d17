import QtQuick
import Quillora

// Review page: the options sheet refusing an event today.
ReviewStudyPlanConfig { days: 0 }
