import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The main screen after onboarding: the four tabs, swipeable, the banner of the first cloud import
// at the top and the floating paper bottom bar with the add button. The view-model decides; this
// file lays out and forwards taps and swipes.
Item {
    id: home
    // False on review pages: the one-time prompts and the outside entry points stay off.
    property bool runStartUp: true
    readonly property HomePageState state: HomePageState {}

    SwipeView {
        id: tabs
        objectName: "homeTabs"
        anchors.fill: parent
        clip: true
        // The view-model owns the index: a swipe reports to it, and it is pushed back here on
        // every change. The view is put back on its page whenever what places it changes: its
        // width (a right-to-left view keeps its right edge, not its page, when its width changes),
        // its pages' extent, and the current page's place and size (the pages follow the view's
        // size, a height too, in a later pass, and a right-to-left view lays them out anew).
        // The settle runs from a timer, never inside the view's own layout pass.
        onCurrentIndexChanged: {
            if (contentItem.moving || contentItem.dragging)
                home.state.currentIndex = currentIndex
        }
        Connections {
            target: tabs.contentItem
            function onMovementEnded() {
                home.state.currentIndex = tabs.currentIndex
                settleTabsLater.restart()
            }
            function onWidthChanged() { settleTabsLater.restart() }
            function onContentWidthChanged() { settleTabsLater.restart() }
            function onOriginXChanged() { settleTabsLater.restart() }
        }
        Connections {
            target: tabs.contentItem ? tabs.contentItem.currentItem : null
            function onXChanged() { settleTabsLater.restart() }
            function onWidthChanged() { settleTabsLater.restart() }
        }
        // Deferred by a timer the page owns, so it never outlives the page.
        Timer {
            id: settleTabsLater
            interval: 0
            onTriggered: home.settleTabs()
        }
        onWidthChanged: settleTabsLater.restart()
        Binding {
            target: tabs.contentItem
            property: "highlightMoveDuration"
            value: home.state.animateTabChange ? 250 : 0
            when: tabs.contentItem !== null
        }

        DiaryPage {}
        SchedulePage {}
        GradesPage {}
        ProfilePage {}
    }

    SyncImportBanner {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 8
        width: Math.min(implicitWidth, parent.width - 24)
        visible: home.state.importBannerVisible
        counts: home.state.importedCounts
        onDetailsClicked: home.state.openSyncDetails()
    }

    PaperBottomBar {
        objectName: "bottomBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        currentIndex: home.state.currentIndex
        showExtraButton: home.state.showExtraButton
        tabs: home.state.tabs.map(function(tab) { return { icon: tab.icon, label: L10n[tab.labelKey] } })
        onTabTapped: function(index) { home.state.tapTab(index) }
        onExtraButtonTapped: home.state.addTapped()
    }

    function syncTabs() {
        if (tabs.currentIndex !== home.state.currentIndex)
            tabs.setCurrentIndex(home.state.currentIndex)
    }
    // A finger or a flick moves the view: the movement's end puts it in place.
    function tabsMoving() {
        const view = tabs.contentItem
        return !view || view.moving || view.dragging || view.flicking
    }
    // The view at rest shows the page of the view-model's index, snapped into place at once
    // (after a resize it does not slide there). Its layout is brought up to date first, so the
    // place is worked out from the pages' present sizes, not from those before the resize.
    function settleTabs() {
        if (home.tabsMoving())
            return
        const view = tabs.contentItem
        view.forceLayout()
        syncTabs()
        const page = view.currentItem
        if (page === null || Math.abs(view.contentX - page.x) > 0.5)
            view.positionViewAtIndex(view.currentIndex, ListView.Beginning)
    }
    Connections {
        target: home.state
        function onCurrentIndexChanged() { home.syncTabs() }
    }

    Timer {
        id: startUpLater
        interval: 0
        onTriggered: home.state.startAfterFirstFrame()
    }
    Component.onCompleted: {
        home.syncTabs()
        if (home.runStartUp)
            startUpLater.start()
    }
}
