import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// Five testimonials as a card stack: swipe a card away either way and the next one shows; after
// the fifth comes the first again. A hint pill rocks to and fro for a moment at first.
Item {
    id: step
    property string schoolLevel: ""
    property bool headerShown: false
    property bool cardsShown: false
    property bool hintShown: false
    property real hint: 0

    readonly property ReviewsStepState state: ReviewsStepState { schoolLevel: step.schoolLevel }
    readonly property var cards: state.testimonials

    function argb(value) {
        return Qt.rgba(((value >> 16) & 255) / 255, ((value >> 8) & 255) / 255, (value & 255) / 255, 1)
    }
    function card(offset) {
        return cards.length > 0 ? cards[(state.currentCard + offset) % cards.length] : null
    }

    SequentialAnimation on hint {
        id: hintAnimation
        running: false
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 900; easing.type: Easing.InOutCubic }
        NumberAnimation { from: 1; to: 0; duration: 900; easing.type: Easing.InOutCubic }
    }
    Timer {
        id: cardsLater
        interval: 140
        onTriggered: {
            step.cardsShown = true
            step.hintShown = true
            hintAnimation.start()
            hintEnd.start()
        }
    }
    Timer {
        id: hintEnd
        interval: 1600
        onTriggered: {
            hintAnimation.stop()
            step.hintShown = false
        }
    }
    Component.onCompleted: {
        state.load()
        if (OnboardingMotion.reducedMotion) {
            headerShown = true
            cardsShown = true
        } else {
            headerShown = true
            cardsLater.start()
        }
    }

    KitBusyIndicator {
        anchors.centerIn: parent
        visible: step.cards.length === 0
        running: visible
        Material.accent: "#FF667EEA"
    }

    component ReviewCard: Rectangle {
        id: reviewCard
        property var review: null
        readonly property color tone: review ? step.argb(review.color) : "#FF667EEA"
        radius: 24
        color: "white"
        border.color: "#FFE3E8EE"
        Rectangle { // soft shadow
            z: -1
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.leftMargin: 2
            anchors.rightMargin: -2
            anchors.bottomMargin: -6
            radius: parent.radius
            color: "#14000000"
        }
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 18
            spacing: 14
            visible: reviewCard.review !== null
            RowLayout {
                spacing: 12
                Rectangle {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 24
                    color: Qt.rgba(reviewCard.tone.r, reviewCard.tone.g, reviewCard.tone.b, 0.18)
                    border.color: reviewCard.tone
                    border.width: 2
                    Text {
                        anchors.centerIn: parent
                        text: reviewCard.review ? reviewCard.review.initials : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.bold: true
                        color: reviewCard.tone
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        text: reviewCard.review ? reviewCard.review.name : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.bold: true
                        color: "#FF2C3E50"
                    }
                    Rectangle {
                        implicitWidth: levelLabel.implicitWidth + 14
                        implicitHeight: 20
                        radius: 10
                        color: Qt.rgba(reviewCard.tone.r, reviewCard.tone.g, reviewCard.tone.b, 0.15)
                        Text {
                            id: levelLabel
                            anchors.centerIn: parent
                            text: reviewCard.review ? reviewCard.review.schoolLevel : ""
                            textFormat: Text.PlainText
                            font.pixelSize: 10
                            font.weight: Font.DemiBold
                            color: reviewCard.tone
                        }
                    }
                }
            }
            Row {
                spacing: 2
                LayoutMirroring.enabled: false
                Repeater {
                    model: 5
                    Text {
                        required property int index
                        text: reviewCard.review && index < reviewCard.review.rating ? "star" : "star_border"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 16
                        color: "#FFFFC107"
                    }
                }
            }
            Flickable {
                contentWidth: width
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: quote.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height
                Text {
                    id: quote
                    width: parent.width
                    text: reviewCard.review ? "\u201C" + reviewCard.review.text + "\u201D" : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.italic: true
                    font.pixelSize: 20
                    lineHeight: 1.45
                    color: "#FF2C3E50"
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 12
        anchors.bottomMargin: 120
        spacing: 16
        visible: step.cards.length > 0

        EntranceItem {
            Layout.fillWidth: true
            implicitHeight: header.implicitHeight
            shown: step.headerShown
            fadeDuration: 220
            slideDuration: 260
            slideFraction: 0.06
            OnboardingTitle {
                id: header
                width: parent.width
                title: L10n.onboardingReviewsTitle
                subtitle: L10n.onboardingReviewsSubtitle
            }
        }

        EntranceItem {
            id: stackArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            shown: step.cardsShown
            fadeDuration: 240
            slideDuration: 280
            slideFraction: 0.06

            Item {
                width: parent.width
                height: Math.min(parent.height, 420)
                anchors.verticalCenter: parent.verticalCenter

                ReviewCard {
                    anchors.fill: parent
                    anchors.margins: 10
                    anchors.topMargin: 22
                    anchors.bottomMargin: 0
                    review: step.card(1)
                    opacity: 0.9
                }
                ReviewCard {
                    id: top
                    objectName: "topReview"
                    width: parent.width
                    height: parent.height - 12
                    review: step.card(0)
                    x: 0
                    rotation: Math.max(-25, Math.min(25, x / Math.max(1, width) * 25))
                    Behavior on x {
                        id: settle
                        enabled: false
                        NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
                    }
                    DragHandler {
                        id: drag
                        yAxis.enabled: false
                        onActiveChanged: {
                            if (active)
                                return
                            settle.enabled = true
                            if (Math.abs(top.x) > top.width * 0.3) {
                                top.x = top.x > 0 ? top.width * 1.5 : -top.width * 1.5
                                swipeDone.start()
                            } else {
                                top.x = 0
                            }
                        }
                    }
                    Timer {
                        id: swipeDone
                        interval: 200
                        onTriggered: {
                            settle.enabled = false
                            step.state.swiped()
                            top.x = 0
                        }
                    }
                }

                // The swipe hint: it ignores touches.
                Rectangle {
                    objectName: "reviewsSwipeHint"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.horizontalCenterOffset: step.hint * 20 - 10
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 28
                    implicitWidth: hintRow.implicitWidth + 24
                    implicitHeight: 36
                    radius: 18
                    color: "white"
                    border.color: "#FFE3E8EE"
                    opacity: step.hintShown ? 1 : 0
                    Behavior on opacity { enabled: !OnboardingMotion.reducedMotion; NumberAnimation { duration: 200 } }
                    Row {
                        id: hintRow
                        anchors.centerIn: parent
                        spacing: 6
                        Repeater {
                            model: ["chevron_left", "swipe", "chevron_right"]
                            Text {
                                required property string modelData
                                text: modelData
                                textFormat: Text.PlainText
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 18
                                color: "#FF667EEA"
                            }
                        }
                    }
                }
            }
        }
    }
}
