import QtQuick
import Quillora

// Review page: a summary with sections, an inline formula and key points.
ReviewDocumentPage {
    ReviewDocumentData { id: docs }
    SummaryPage {
        anchors.fill: parent
        documentData: docs.summary
    }
}
