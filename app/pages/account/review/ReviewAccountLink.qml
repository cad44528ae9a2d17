import QtQuick
import Quillora

// Review page: the account page, link mode, the e-mail typed belongs to another account, so linking fails with its toast.
Item {
    id: review
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: AccountSyncPage { initialMode: 0 }
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    // The tap comes once the window shows, so that its toast is seen whole.
    Timer {
        id: tap
        interval: 300
        onTriggered: {
            const item = loader.item
            item.state.email = AccountReviewCloud.email()
            item.state.password = "review-pass-1"
            item.state.submit()
        }
    }

    Component.onCompleted: {
        AccountReviewCloud.open(false)
        loader.active = true
        tap.start()
    }
}
