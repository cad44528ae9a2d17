import QtQuick
import QtQuick.Layouts
import Quillora

// A deck of flip cards swiped through in a loop: a tap turns the card, a swipe either way or the
// next button moves on, the previous button steps back one card.
Item {
    id: view
    // [{question, answer}]
    property var flashcards: []

    FlashcardDeck {
        id: deck
        objectName: "deck"
        count: view.flashcards.length
    }

    Text {
        objectName: "emptyText"
        visible: deck.count === 0
        anchors.centerIn: parent
        text: L10n.flashcardsEmpty
        font: AppTypography.textFont(text, AppTypography.handwritten)
        color: AppTheme.secondaryText
    }

    ColumnLayout {
        visible: deck.count > 0
        anchors.fill: parent
        spacing: 8

        Text {
            objectName: "counter"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 12
            text: L10n.flashcardsCounter(deck.shownIndex + 1, deck.count)
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: AppTheme.secondaryText
        }

        Item {
            id: stack
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The card behind: smaller and lower, as the next one in the stack.
            FlashcardCardFace {
                visible: deck.count > 1
                x: 20 + (stack.width - 40) * 0.05
                y: 25 + 40
                width: stack.width - 40
                height: stack.height - 50
                scale: 0.9
                text: deck.count > 0 ? view.flashcards[(deck.shownIndex + 1) % deck.count].question : ""
            }

            Item {
                id: card
                property real flip: 0
                property real swipeX: 0
                x: 20 + swipeX
                y: 25
                width: stack.width - 40
                height: stack.height - 50
                rotation: Math.max(-30, Math.min(30, swipeX / 12))

                Behavior on flip { NumberAnimation { duration: 500; easing.type: Easing.InOutCubic } }
                Connections {
                    target: deck
                    function onFlippedChanged() { card.flip = deck.flipped ? 1 : 0 }
                    function onShownIndexChanged() { card.swipeX = 0 }
                }

                FlashcardCardFace {
                    objectName: card.flip < 0.5 ? "questionFace" : "answerFace"
                    anchors.fill: parent
                    isAnswer: card.flip >= 0.5
                    text: deck.count > 0
                          ? (card.flip < 0.5 ? view.flashcards[deck.shownIndex].question : view.flashcards[deck.shownIndex].answer)
                          : ""
                    // Turned about its vertical axis with perspective; the answer side, seen
                    // from behind, a half turn further so that it reads the right way round.
                    transform: Matrix4x4 {
                        matrix: CardFlip.matrix(card.flip * Math.PI + (card.flip >= 0.5 ? Math.PI : 0), card.width, card.height)
                    }
                }

                NumberAnimation {
                    id: swipeAway
                    target: card
                    property: "swipeX"
                    duration: 200
                    easing.type: Easing.OutCubic
                    onFinished: deck.completeSwipe()
                }

                TapHandler {
                    onTapped: if (!deck.swipeInProgress) deck.toggleFlip()
                }
                DragHandler {
                    id: drag
                    target: null
                    xAxis.enabled: true
                    yAxis.enabled: false
                    onActiveChanged: {
                        if (active) {
                            deck.beginSwipe()
                        } else if (Math.abs(card.swipeX) > 25) {
                            swipeAway.to = card.swipeX > 0 ? stack.width : -stack.width
                            swipeAway.start()
                        } else {
                            card.swipeX = 0
                            deck.cancelSwipe()
                        }
                    }
                    onTranslationChanged: if (active) card.swipeX = translation.x
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 16
            spacing: 32
            RoundIconButton {
                objectName: "previousButton"
                implicitWidth: 56
                implicitHeight: 56
                glyph: LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                color: "#667EEA"
                Accessible.name: L10n.flashcardsPrevious
                onClicked: if (deck.previous()) { swipeAway.to = -stack.width; swipeAway.start() }
            }
            RoundIconButton {
                objectName: "nextButton"
                implicitWidth: 56
                implicitHeight: 56
                glyph: LayoutMirroring.enabled ? "arrow_back" : "arrow_forward"
                color: "#667EEA"
                Accessible.name: L10n.flashcardsNext
                onClicked: if (deck.next()) { swipeAway.to = stack.width; swipeAway.start() }
            }
        }
    }
}
