import QtQuick
import Quillora

// Frame of the profile and settings review pages: the review profiles and school week, then the
// page, then (optionally) an action that opens a sheet on it.
Item {
    id: review
    property int activeIndex: 0
    property Component page: null
    // Called with the created page once it is shown.
    property var action: null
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
        onLoaded: if (review.action) Qt.callLater(function() { review.action(loader.item) })
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    Component.onCompleted: {
        ProfilesReviewFixture.openProfiles(review.activeIndex)
        loader.active = true
    }
}
