import QtQuick
import Quillora

// Frame of the generated-document review pages: mirrored for right-to-left languages, with the
// sheet, dialog and toast layers.
Item {
    id: review
    default property alias content: holder.data
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    Component.onCompleted: MathText.warmUp()

    Item {
        id: holder
        anchors.fill: parent
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}
}
