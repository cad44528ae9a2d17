import QtQuick
import QtQuick.Controls
import Quillora

ApplicationWindow {
    id: window
    width: 412
    height: 915
    visible: true
    title: "Quillora"

    RootPage {
        anchors.fill: parent
    }

    SheetLayer {}
    NotificationBannerView {}
    DialogLayer {}
    ToastLayer {}
}
