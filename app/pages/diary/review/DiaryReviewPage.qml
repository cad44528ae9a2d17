import QtQuick
import Quillora

// The diary tab over the fixture week, on the app's backdrop, with the window's layers.
Item {
    id: review
    property bool emptyDay: false
    readonly property DiaryReviewFixture fixture: DiaryReviewFixture {}

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }
    DiaryPage { anchors.fill: parent }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    Component.onCompleted: {
        if (emptyDay)
            fixture.showEmptyDay()
    }
}
