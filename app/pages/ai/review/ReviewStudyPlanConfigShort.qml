import QtQuick
import Quillora

// Review page: the options sheet for an event tomorrow, no ratings chosen yet.
ReviewStudyPlanConfig { days: 1 }
