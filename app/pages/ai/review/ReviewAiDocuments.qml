import QtQuick
import Quillora

// Review page: the AI documents page with one document of each kind.
AiReviewHost {
    scenario: "documents"
    page: AiDocumentsPage {}
}
