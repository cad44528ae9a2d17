import QtQuick
import Quillora

// PLACEHOLDER content of the add-event sheet until the diary's form is built.
PlaceholderSheet {
    property var date
    property string initialCategory: ""
    title: L10n.navDiary
}
