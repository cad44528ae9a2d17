import QtQuick
import Quillora

// Review page: the AI tutor of a test in the school week, with three documents.
AiReviewHost {
    scenario: "tutor"
    page: TutorAiPage { event: AiChatReviewFixture.event }
}
