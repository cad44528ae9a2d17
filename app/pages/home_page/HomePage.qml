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
        anchors.fill: parent
        clip: true
        // The view-model owns the index: a swipe reports to it, and it is pushed back here on
        // every change and after a resize (a right-to-left view re-derives its index from its
        // content position when its width changes).
        onCurrentIndexChanged: {
            if (contentItem.moving || contentItem.dragging)
                home.state.currentIndex = currentIndex
        }
        Connections {
            target: tabs.contentItem
            function onMovementEnded() { home.state.currentIndex = tabs.currentIndex }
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
    // After a resize the current page snaps into place at once instead of sliding there.
    function settleTabs() {
        syncTabs()
        tabs.contentItem.positionViewAtIndex(tabs.currentIndex, ListView.Beginning)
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
