import QtQuick
import Quillora

// Review page: the home page on one tab, on the app's backdrop, with the window's layers, and
// optionally a dialog or the toasts on top. The one-time prompts stay off.
Item {
    id: review
    property int tab: 0
    // "", "mascot", "confirm", "info", "archiveYear", "appDialog" or "toasts".
    property string overlay: ""

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }
    HomePage {
        id: home
        anchors.fill: parent
        runStartUp: false
    }
    SheetLayer {}
    DialogLayer {}
    ToastLayer {
        id: toastLayer
        bottomClearance: 110
    }

    // The dialog of each overlay, loaded by its file on the page that shows it only.
    function overlayDialog() {
        switch (overlay) {
        case "mascot":
            return { file: "MascotDialog.qml", properties: { args: { title: L10n.reviewLikeTitle, message: L10n.reviewLikeMessage,
                confirmText: L10n.reviewLikeConfirm, cancelText: L10n.reviewLikeCancel,
                picture: "qrc:/Quillora/assets/mascotte/happy.png" } } }
        case "confirm":
            return { file: "ConfirmDialog.qml", properties: { args: { title: L10n.accountSyncSignOutTitle,
                message: L10n.accountSyncSignOutDialogMessage, confirmText: L10n.accountSyncSignOutConfirm,
                cancelText: L10n.cancel } } }
        case "info":
            return { file: "InfoDialog.qml", properties: { args: { title: L10n.onboardingWidgetSetupTitle,
                message: L10n.onboardingWidgetSetupDescriptionIOS } } }
        case "archiveYear":
            return { file: "ArchiveYearDialog.qml", properties: {} }
        case "appDialog":
            return { file: "AppDialog.qml", properties: { title: L10n.addPeriodDuplicateTitle,
                message: L10n.addPeriodDuplicateMessage, confirmText: L10n.ok, cancelText: L10n.cancel,
                isDestructive: true } }
        }
        return null
    }

    function showOverlay() {
        const dialog = overlayDialog()
        if (dialog) {
            const component = Qt.createComponent(Qt.resolvedUrl("../../../components/dialogs/" + dialog.file))
            component.createObject(review, dialog.properties).open()
        } else if (overlay === "toasts") {
            AppToast.showSuccess(L10n.periodCreatedSuccess)
            AppToast.showWarning(L10n.addPeriodDuplicateMessage)
            AppToast.showError(L10n.addEventSaveError)
        }
    }

    Timer { id: overlayLater; interval: 0; onTriggered: showOverlay() }
    Component.onCompleted: {
        home.state.goToTabImpl(tab)
        // Popups need the window, which the page joins right after it is created.
        overlayLater.start()
    }
}
