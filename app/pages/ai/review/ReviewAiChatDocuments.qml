import QtQuick
import Quillora

// Review page: the AI chat (chat-documents).
AiReviewHost {
    scenario: "chat-documents"
    page: AiChatPageNew { args: AiChatReviewFixture.chatArgs }

}
