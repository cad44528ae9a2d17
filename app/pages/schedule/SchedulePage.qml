import QtQuick
import Quillora

// PLACEHOLDER of the timetable tab until the timetable is built; its state answers the home page.
PlaceholderTabPage {
    readonly property SchedulePageState state: SchedulePageState {}
    title: L10n.navSchedule
    mascotState: MascotPose.Thinking
}
