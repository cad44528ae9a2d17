import QtQuick
import Quillora

// Review page: an exercise solution with display and inline formulas.
ReviewDocumentPage {
    ReviewDocumentData { id: docs }
    ExercisePage {
        anchors.fill: parent
        documentData: docs.exercise
    }
}
