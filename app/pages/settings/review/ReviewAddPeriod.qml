import QtQuick
import Quillora

// Review page: the periods page with the add-period sheet open on the fixture's current period.
Item {
    id: review
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: ManagePeriodsPage {}
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    function openSheet() {
        SheetHost.open("qrc:/Quillora/pages/settings/AddPeriodBottomSheet.qml",
                       { periodId: ReviewFixture.ids().currentPeriodId }, function() {}, { tall: true })
    }
    Timer { id: sheetLater; interval: 0; onTriggered: openSheet() }
    Component.onCompleted: {
        ReviewFixture.openSchoolWeek()
        loader.active = true
        // Sheets need the window, which the page joins right after it is created.
        sheetLater.start()
    }
}
