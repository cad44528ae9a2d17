import Quillora

// Review page: the timetable's week view of the fixture week (one lesson at the 9th hour).
ReviewSchedule { weekView: true }
