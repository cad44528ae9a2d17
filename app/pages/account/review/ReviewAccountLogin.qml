import QtQuick
import Quillora

// Review page: the account page, sign-in mode, a wrong password typed, so the check fails with its toast.
Item {
    id: review
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: AccountSyncPage { initialMode: 1 }
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {}

    Component.onCompleted: {
        AccountReviewCloud.open(false)
        loader.active = true
        const item = loader.item
        item.state.email = AccountReviewCloud.email()
        item.state.password = "wrong-pass"
        item.state.submit()
    }
}
