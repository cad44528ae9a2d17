import QtQuick
import Quillora

// Markdown written by the AI relay: shown without any picture or raw HTML (nothing is fetched while
// it is shown); a tapped link opens only when the app allows its kind. Set `markdown`, not `text`.
Text {
    property string markdown: ""
    text: MarkdownContent.toRichText(markdown)
    textFormat: Text.RichText
    onLinkActivated: (link) => MarkdownContent.openLink(link)
}
