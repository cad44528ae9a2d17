import QtQuick
import Quillora

// A crumpled-paper texture over a whole page or sheet. The texture is stored as dark ink with an
// alpha channel, so drawing it over the page darkens it like a multiply blend.
Item {
    id: root
    property real textureOpacity: 0.15
    default property alias content: holder.data
    clip: true

    Item {
        id: holder
        anchors.fill: parent
    }
    Image {
        anchors.fill: parent
        source: "qrc:/Quillora/assets/crumpled_paper.png"
        fillMode: Image.PreserveAspectCrop
        opacity: root.textureOpacity
        enabled: false
        // Decoded off the UI thread: the first frame does not wait for the texture.
        asynchronous: true
        cache: true
    }
}
