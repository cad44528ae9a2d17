import QtQuick
import Quillora

// PLACEHOLDER content of the add-lesson sheet until the timetable's form is built.
PlaceholderSheet {
    title: L10n.navSchedule
}
