import QtQuick
import Quillora

// PLACEHOLDER content of the add-grade sheet until the grades' form is built.
PlaceholderSheet {
    title: L10n.navGrades
}
