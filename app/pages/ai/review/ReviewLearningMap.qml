import QtQuick
import Quillora

// Review page: learning materials on the mind-map tab.
ReviewDocumentPage {
    ReviewDocumentData { id: docs }
    LearningPage {
        anchors.fill: parent
        documentData: docs.learning
    }
}
