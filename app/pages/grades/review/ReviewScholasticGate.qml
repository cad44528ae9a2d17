import QtQuick
import Quillora

// Review page: the school-year set-up with the defaults of the app language and device country.
Item {
    id: review
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }
    ScholasticConfigGatePage {
        anchors.fill: parent
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}
}
