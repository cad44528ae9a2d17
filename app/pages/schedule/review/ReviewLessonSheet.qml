import QtQuick
import Quillora

// Review page: the timetable with the lesson sheet open on a fixture lesson.
ReviewSchedule {
    id: review
    function openSheet() {
        SheetHost.open("qrc:/Quillora/pages/schedule/AddScheduleSlotBottomSheet.qml",
                       { timetableId: ReviewFixture.ids().timetableId, existingHour: ReviewFixture.sampleLesson() },
                       function() {}, { fullHeight: true })
    }
    Timer { id: sheetLater; interval: 0; onTriggered: openSheet() }
    Component.onCompleted: sheetLater.start()
}
