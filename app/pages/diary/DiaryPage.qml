import QtQuick
import QtQuick.Controls
import Quillora

// The diary tab: a horizontal pager of day pages (page 1100 is today) with the AI and study-plan
// buttons. The pager is built after the tab's first frame, off the start-up path.
Item {
    id: diary

    DiaryPagerState { id: pager }

    Loader {
        id: content
        anchors.fill: parent
        asynchronous: true
        active: true
        sourceComponent: Item {
            ListView {
                id: days
                objectName: "dayPager"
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
                // Set once the pages exist and the view stands on today.
                property bool ready: false
                onCurrentIndexChanged: if (ready) pager.pageChanged(currentIndex)
                function settle() {
                    if (count === 0 || ready)
                        return
                    // With the range enforced, the view moves to the current page (no animation yet).
                    currentIndex = pager.currentPage
                    positionViewAtIndex(currentIndex, ListView.Beginning)
                    ready = currentIndex === pager.currentPage
                    pager.handlePendingRequest()
                }
                // Settled on the next turn by a timer the view owns (it goes with the view).
                Timer {
                    id: settleLater
                    interval: 0
                    onTriggered: days.settle()
                }
                onCountChanged: settleLater.restart()
                Component.onCompleted: settleLater.restart()
                delegate: DayDiary {
                    required property int index
                    width: days.width
                    height: days.height
                    isoDate: pager.dateOfPage(index)
                    onDateSelected: function(isoDay) { pager.navigateToIsoDate(isoDay) }
                    onTodayTapped: pager.goToToday()
                }
                Connections {
                    target: pager
                    function onScrollToPageRequested(page) { days.currentIndex = page }
                }
            }

            // The AI chat.
            Rectangle {
                visible: pager.showsCloudButtons
                objectName: "aiButton"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 110
                width: 56
                height: 56
                radius: 24
                color: "white"
                border.width: 2
                border.color: "#FFEEEEEE"
                Text {
                    anchors.centerIn: parent
                    text: "auto_awesome"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 28
                    color: "#FFAB47BC"
                }
                TapHandler { onTapped: pager.openAiChat() }
            }

            // The study plans.
            Rectangle {
                visible: pager.showsCloudButtons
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
                        font.family: AppTypography.handwritten.family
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

    Component.onCompleted: pager.start()
}
