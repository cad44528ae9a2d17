import QtQuick
import Quillora

// Review page: the timetable page over the fixture week, in the day or the week view.
Item {
    id: review
    property bool weekView: false
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: SchedulePageBody {
            Component.onCompleted: {
                if (review.weekView)
                    state.toggleWeekView()
                else
                    state.selectedDay = 2
            }
        }
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    Component.onCompleted: {
        ReviewFixture.openSchoolWeek()
        loader.active = true
    }
}
