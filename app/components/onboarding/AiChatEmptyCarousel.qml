import QtQuick
import QtQuick.Layouts
import Quillora

// The empty chat's self-running carousel: the three-step demo, then a flashcard that turns over to
// its answer, in an endless loop; the user may swipe between the pages or tap the card.
ColumnLayout {
    id: carousel
    spacing: 12
    // Turns its pages and its card for as long as it is shown: a screen waiting for the student
    // counts as at rest while it does (see UiSettle).
    readonly property bool runsForEver: true
    // The card's turn: 0 question side, 1 answer side.
    property real flipValue: 0
    NumberAnimation {
        id: flipAnimation
        target: carousel
        property: "flipValue"
        duration: 750
        onFinished: loop.flipFinished()
    }

    AiChatEmptyCarouselState {
        id: loop
        onAnimateToPage: (page) => pager.slideTo(page)
        onFlipTo: (target, fromStart) => {
            if (fromStart)
                carousel.flipValue = 0
            flipAnimation.to = target
            flipAnimation.restart()
        }
        onResetCard: {
            flipAnimation.stop()
            carousel.flipValue = 0
        }
    }
    Component.onDestruction: loop.active = false

    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: width / 1.05

        ListView {
            id: pager
            objectName: "carouselPager"
            anchors.fill: parent
            // Page 1 is always the demo and page 2 the card, also for right-to-left languages;
            // the pages' own content mirrors as the carousel does.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: false
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: 350
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: 2
            // The sequence's own moves slide over 350 ms on an ease-out cubic curve; the page
            // counts as shown when the slide starts, as a swipe's page does when it settles.
            property int slideTarget: 0
            function slideTo(page) {
                if (page === currentIndex && !slide.running)
                    return
                slideTarget = page
                if (page !== loop.currentPage)
                    loop.pageShown(page)
                slide.to = page * width
                slide.restart()
            }
            NumberAnimation {
                id: slide
                target: pager
                property: "contentX"
                duration: 350
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
                onFinished: pager.currentIndex = pager.slideTarget
            }
            onCurrentIndexChanged: if (currentIndex !== loop.currentPage) loop.pageShown(currentIndex)

            delegate: Item {
                required property int index
                LayoutMirroring.enabled: carousel.LayoutMirroring.enabled
                LayoutMirroring.childrenInherit: true
                width: pager.width
                height: pager.height
                Item {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 420)
                    height: parent.height
                    opacity: 0.85
                    scale: 0.92
                    Loader {
                        width: parent.width
                        anchors.verticalCenter: parent.verticalCenter
                        active: parent.parent.index === 0
                        // A new run number makes a new demo that starts from its first step.
                        sourceComponent: demoComponent
                        property int run: loop.demoRun
                        onRunChanged: if (active) { active = false; active = true }
                    }
                    Item {
                        id: flipCard
                        visible: parent.parent.index === 1
                        anchors.fill: parent
                        readonly property real angle: loop.flipAngle(carousel.flipValue)
                        FlashcardCardFace {
                            id: demoFace
                            objectName: flipCard.angle < Math.PI / 2 ? "carouselQuestion" : "carouselAnswer"
                            anchors.fill: parent
                            anchors.margins: 8
                            isAnswer: flipCard.angle >= Math.PI / 2
                            text: isAnswer ? L10n.aiEmptyCarouselFlashcardAnswer : L10n.aiEmptyCarouselFlashcardQuestion
                            // Turned with perspective about its centre, a little smaller while
                            // edge-on; the answer side a half turn further, to read right.
                            transform: Matrix4x4 {
                                matrix: CardFlip.matrix(flipCard.angle + (flipCard.angle >= Math.PI / 2 ? Math.PI : 0),
                                                        demoFace.width, demoFace.height,
                                                        1 - 0.035 * Math.abs(Math.sin(flipCard.angle)))
                            }
                        }
                        TapHandler {
                            onTapped: loop.cardTapped(carousel.flipValue, flipAnimation.running)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: demoComponent
        AIDemoAnimation {
            onFinished: loop.demoFinished()
        }
    }

    Row {
        objectName: "carouselDots"
        Layout.alignment: Qt.AlignHCenter
        Repeater {
            model: 2
            Rectangle {
                required property int index
                readonly property bool current: index === loop.currentPage
                width: current ? 20 : 8
                height: 8
                radius: 999
                x: 4
                color: current ? "#667EEA" : "#E0E0E0"
                Behavior on width { NumberAnimation { duration: 250 } }
                Behavior on color { ColorAnimation { duration: 250 } }
            }
        }
        spacing: 8
    }
}
