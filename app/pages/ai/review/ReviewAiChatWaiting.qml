import QtQuick
import Quillora

// Review page: the AI chat (chat-waiting).
AiReviewHost {
    scenario: "chat-waiting"
    page: AiChatPageNew { args: AiChatReviewFixture.chatArgs }
    afterLoad: function(page) { page.state.send() }
}
