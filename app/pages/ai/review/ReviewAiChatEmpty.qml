import QtQuick
import Quillora

// Review page: the AI chat (chat-empty).
AiReviewHost {
    scenario: "chat-empty"
    page: AiChatPageNew { args: AiChatReviewFixture.chatArgs }

}
