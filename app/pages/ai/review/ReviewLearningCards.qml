import QtQuick
import QtQuick.Controls
import Quillora

// Review page: learning materials on the flashcards tab; `answer` shows the first card turned.
ReviewDocumentPage {
    id: review
    property bool answer: false
    ReviewDocumentData { id: docs }
    LearningPage {
        id: page
        anchors.fill: parent
        documentData: docs.learning
    }
    Timer {
        interval: 50
        running: true
        onTriggered: {
            const tabs = review.findChild(page, "tabs")
            if (tabs)
                tabs.currentIndex = 1
            if (review.answer) {
                const deck = review.findDeck(page)
                if (deck)
                    deck.toggleFlip()
            }
        }
    }
    function findChild(item, name) {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findChild(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    function findDeck(item) {
        for (let i = 0; i < item.resources.length; ++i)
            if (item.resources[i].objectName === "deck")
                return item.resources[i]
        for (let j = 0; j < item.children.length; ++j) {
            const found = findDeck(item.children[j])
            if (found)
                return found
        }
        return null
    }
}
