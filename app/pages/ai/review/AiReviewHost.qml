import QtQuick
import Quillora

// Shows one AI screen over the AI review data of a scenario, with the window's layers.
Item {
    id: review
    property string scenario: ""
    property Component page
    // Called with the page once it is shown.
    property var afterLoad: null

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: loader
        anchors.fill: parent
        active: AiChatReviewFixture.ready
        sourceComponent: review.page
        onLoaded: afterLoadTimer.start()
    }
    // Sheets need the window, which the page joins right after it is created.
    Timer {
        id: afterLoadTimer
        interval: 100
        onTriggered: {
            if (review.afterLoad && loader.item)
                review.afterLoad(loader.item)
        }
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    Component.onCompleted: AiChatReviewFixture.prepare(review.scenario)
}
