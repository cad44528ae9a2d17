import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Quillora

// The diary tab: a horizontal pager of day pages (page 1100 is today) with the AI and study-plan
// buttons. The pager is built just after the tab's first frame, off the start-up path. It is built
// in one go rather than incubated in pieces: an incubation that a start-up retranslation (a
// right-to-left language) interrupts never completes, and the diary would stay blank.
Item {
    id: diary

    DiaryPagerState { id: pager }

    Timer {
        interval: 0
        running: true
        onTriggered: content.active = true
    }

    Loader {
        id: content
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            // Under an open sheet or page the diary takes no input: a tap there is meant for the
            // sheet, and a pointer handler here would act on it too.
            enabled: SheetHost.openCount === 0
            ListView {
                id: days
                objectName: "dayPager"
                // Laid out from left to right in every language: a mirrored list keeps its
                // content's right edge where it was through a resize (a turn of the phone), which
                // at another width lies on another day. Right to left, the list's indices run the
                // other way (see viewIndex), and each page is mirrored.
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                readonly property bool mirrored: diary.LayoutMirroring.enabled
                // The list's index of a day page, and the page of a list index: right to left, the
                // later days lie to the left.
                function viewIndex(page) { return mirrored ? pager.pageCount - 1 - page : page }
                anchors.fill: parent
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                preferredHighlightBegin: 0
                preferredHighlightEnd: width
                boundsBehavior: Flickable.StopAtBounds
                cacheBuffer: 0
                clip: true
                // No pages before the view has a width: zero-wide pages would all be built at once.
                model: width > 0 ? pager.pageCount : 0
                // Moves asked for by code take 300 ms once the view stands on its first page.
                highlightMoveDuration: ready ? 300 : 0
                highlightMoveVelocity: -1
                // Set once the pages exist and the view stands on the selected day.
                property bool ready: false
                onCurrentIndexChanged: if (ready) pager.pageChanged(viewIndex(currentIndex))
                // Stands on the selected day's page as soon as the view is complete and has its
                // pages, in that same turn, so that no frame ever shows another page (the list
                // starts on page 0, a day three years back). Before completion the view would put
                // itself back on page 0.
                property bool complete: false
                function standOnSelectedPage() {
                    if (!complete || count === 0 || ready)
                        return
                    // With the range enforced, the view moves to the current page (no animation yet).
                    currentIndex = viewIndex(pager.currentPage)
                    positionViewAtIndex(currentIndex, ListView.Beginning)
                    ready = currentIndex === viewIndex(pager.currentPage)
                    pager.handlePendingRequest()
                }
                onCountChanged: standOnSelectedPage()
                Component.onCompleted: {
                    complete = true
                    standOnSelectedPage()
                }
                delegate: DayDiary {
                    required property int index
                    LayoutMirroring.enabled: days.mirrored
                    LayoutMirroring.childrenInherit: true
                    width: days.width
                    height: days.height
                    isoDate: pager.dateOfPage(days.viewIndex(index), pager.today)
                    onDateSelected: function(isoDay) { pager.navigateToIsoDate(isoDay) }
                    onTodayTapped: pager.goToToday()
                }
                Connections {
                    target: pager
                    function onScrollToPageRequested(page) { days.currentIndex = days.viewIndex(page) }
                    function onPositionAtPageRequested(page) {
                        if (!days.ready)
                            return
                        // Straight there: the pages passed on the way are not selected in turn.
                        days.ready = false
                        days.currentIndex = days.viewIndex(page)
                        days.positionViewAtIndex(days.currentIndex, ListView.Beginning)
                        days.ready = true
                    }
                }
            }

            // The AI chat: rounded 24 except the bottom-left corner (6), on a soft shadow.
            Item {
                id: aiButton
                visible: pager.showsCloudButtons
                objectName: "aiButton"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 110
                width: 56
                height: 56
                SoftShadow { anchors.fill: parent; radius: 20 }
                Shape {
                    anchors.fill: parent
                    ShapePath {
                        fillColor: "white"
                        strokeColor: "#FFEEEEEE"
                        strokeWidth: 2
                        // Drawn inside the box: the stroke's middle runs 1 px in from each edge.
                        startX: 25; startY: 1
                        PathLine { x: aiButton.width - 25; y: 1 }
                        PathArc { x: aiButton.width - 1; y: 25; radiusX: 24; radiusY: 24 }
                        PathLine { x: aiButton.width - 1; y: aiButton.height - 25 }
                        PathArc { x: aiButton.width - 25; y: aiButton.height - 1; radiusX: 24; radiusY: 24 }
                        PathLine { x: 7; y: aiButton.height - 1 }
                        PathArc { x: 1; y: aiButton.height - 7; radiusX: 6; radiusY: 6 }
                        PathLine { x: 1; y: 25 }
                        PathArc { x: 25; y: 1; radiusX: 24; radiusY: 24 }
                    }
                }
                Text {
                    anchors.centerIn: parent
                    text: "auto_awesome"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 28
                    color: "#FFAB47BC"
                }
                TapHandler { onTapped: pager.openAiChat() }
            }

            // The study plans: always there, plans are made on the device.
            Rectangle {
                objectName: "studyPlansButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 110
                width: plansRow.implicitWidth + 32
                height: plansRow.implicitHeight + 24
                rotation: -0.05 * 180 / Math.PI
                radius: 20
                color: "white"
                border.width: 2
                border.color: "#FFEEEEEE"
                SoftShadow { anchors.fill: parent; radius: 20; z: -1 }
                Row {
                    id: plansRow
                    anchors.centerIn: parent
                    spacing: 8
                    Text {
                        text: "event_note"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 24
                        color: "#FF7E57C2"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        text: L10n.onboardingGoalStudyPlanTitle
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        color: "#FF424242"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TapHandler { onTapped: pager.openStudyPlans() }
            }
        }
    }

    // The paper texture lies over the whole diary; it takes no input.
    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.15
        enabled: false
    }

    // The tab view keeps its pages alive, so a return to the diary tab starts it over on today.
    property bool leftTab: false
    SwipeView.onIsCurrentItemChanged: {
        if (!SwipeView.isCurrentItem)
            leftTab = true
        else if (leftTab) {
            leftTab = false
            pager.showAgain()
        }
    }

    Component.onCompleted: pager.start()

    // A soft shadow below a floating button: black at 10 %, 4 px down, blurred about 10 px (a few
    // widening translucent layers).
    component SoftShadow: Item {
        id: shadow
        property real radius: 20
        Repeater {
            model: 4
            Rectangle {
                required property int index
                x: -index * 2.5
                y: 4 - index * 2.5
                width: shadow.width + index * 5
                height: shadow.height + index * 5
                radius: shadow.radius + index * 2.5
                color: Qt.rgba(0, 0, 0, 0.1 / (index + 1.5))
            }
        }
    }
}
