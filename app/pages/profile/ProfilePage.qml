import QtQuick
import QtQuick.Controls
import Quillora

// The profile tab. Its content is created the first time the tab is shown.
Item {
    id: page
    property bool everShown: SwipeView.isCurrentItem
    SwipeView.onIsCurrentItemChanged: if (SwipeView.isCurrentItem) everShown = true

    Loader {
        anchors.fill: parent
        active: page.everShown
        // By its file, so that the content's QML loads when the tab is first shown, not at start.
        source: "ProfilePageContent.qml"
    }
}
