import QtQuick
import Quillora

// Review page: the month calendar over the fixture week.
Item {
    readonly property DiaryReviewFixture fixture: DiaryReviewFixture {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    CalendarMonthPage { anchors.fill: parent }
    SheetLayer {}
    DialogLayer {}
}
