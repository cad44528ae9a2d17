import QtQuick
import Quillora

// Review page of the grades screens on a fixture built in code: the home page on its grades tab,
// with the add-grade sheet or a subject's detail sheet open on top when asked.
Item {
    id: review
    property string fixture: "page"
    // "", "add" or "detail".
    property string sheet: ""

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    GradesReviewFixture { id: data }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }
    Loader {
        id: home
        anchors.fill: parent
        active: false
        sourceComponent: HomePage {
            runStartUp: false
            Component.onCompleted: state.goToTabImpl(2)
        }
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer { bottomInset: 110 }

    function openSheet() {
        if (sheet === "add")
            SheetHost.open("qrc:/Quillora/pages/grades/AddGradeBottomSheet.qml", {}, null, { fullHeight: true })
        else if (sheet === "detail")
            SheetHost.open("qrc:/Quillora/pages/grades/GradeDetailBottomSheet.qml", data.mathDetail(), null, { fullHeight: true })
    }

    Timer { id: sheetLater; interval: 0; onTriggered: openSheet() }
    Component.onCompleted: {
        data.load(fixture)
        home.active = true
        // Popups need the window, which the page joins right after it is created.
        sheetLater.start()
    }
}
