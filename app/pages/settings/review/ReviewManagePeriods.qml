import QtQuick
import Quillora

// Review page: the school periods page over the fixture year, archived periods shown.
Item {
    id: review
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: ManagePeriodsPage {
            Component.onCompleted: state.toggleShowArchived()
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
