import QtQuick
import Quillora

// Frame of the profile and settings review pages: the review profiles and school week, then the
// page, then (optionally) an action that opens a sheet on it.
Item {
    id: review
    property int activeIndex: 0
    property Component page: null
    // The page has joined the window: a review may open a sheet on it.
    signal shown(var item)
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: review.page
        onLoaded: shownLater.start()
    }
    Timer { id: shownLater; interval: 0; onTriggered: review.shown(loader.item) }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    Component.onCompleted: {
        ProfilesReviewFixture.openProfiles(review.activeIndex)
        loader.active = true
    }
}
