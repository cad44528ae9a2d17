import QtQuick
import Quillora

// Review page: the AI chat (history).
AiReviewHost {
    scenario: "history"
    page: AiChatPageNew { args: AiChatReviewFixture.chatArgs }
    afterLoad: function(page) { page.state.openHistory() }
}
