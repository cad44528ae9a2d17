import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The grades tab. Its content is created the first time the tab is shown; GradesPageState decides
// everything, this file lays it out and forwards taps.
Item {
    id: page
    // Room kept free for the floating bottom bar.
    property real bottomInset: 100
    property bool everShown: SwipeView.isCurrentItem
    SwipeView.onIsCurrentItemChanged: if (SwipeView.isCurrentItem) everShown = true

    Loader {
        id: content
        anchors.fill: parent
        active: page.everShown
        // By its file, so that the content's QML loads when the tab is first shown, not at start.
        source: "GradesPageContent.qml"
    }
    Binding {
        target: content.item
        property: "bottomInset"
        value: page.bottomInset
        when: content.item !== null
    }
}
