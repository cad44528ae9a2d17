import QtQuick
import Quillora

// Review page: the account page, signed in with an e-mail account: the session card.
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

    Component.onCompleted: {
        AccountReviewCloud.open(true)
        loader.active = true
    }
}
