import QtQuick

// Title and message of a dialog card. Lines break between words, and inside a word (a long file
// name) only where a line cannot hold it whole.
Column {
    id: texts
    property string title: ""
    property string message: ""
    property real topPadding: 32
    width: parent ? parent.width : 0
    spacing: 12

    Item { width: 1; height: texts.topPadding - texts.spacing }
    Text {
        textFormat: Text.PlainText
        x: 24
        width: texts.width - 48
        text: texts.title
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 22
        font.weight: Font.Bold
        font.letterSpacing: -0.5
        lineHeight: 1.3
        color: "#FF1A1A1A"
    }
    Text {
        textFormat: Text.PlainText
        x: 24
        width: texts.width - 48
        visible: texts.message !== ""
        text: texts.message
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font.pixelSize: 15
        font.letterSpacing: 0.1
        lineHeight: 1.5
        color: "#FF666666"
    }
    Item { width: 1; height: 24 - texts.spacing }
}
