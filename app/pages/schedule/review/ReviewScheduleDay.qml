import Quillora

// Review page: the timetable's day view on Tuesday of the fixture week.
ReviewSchedule { weekView: false }
