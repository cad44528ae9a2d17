import QtQuick
import Quillora

// Review page: the generation loading page for a science plan.
StudyPlanLoadingPage {
    accentColor: "#FFF44336"
    subjectName: "Science"
}
