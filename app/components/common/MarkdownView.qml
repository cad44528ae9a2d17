import QtQuick
import Quillora

// Markdown written by the AI relay: shown without any picture or raw HTML (nothing is fetched while
// it is shown); a tapped link opens only when the app allows its kind. Set `markdown`, not `text`;
// a caller that already holds its rich text (MarkdownContent.richText of the same Markdown, made
// once in C++) hands it in `convertedText` as well, and the view does not convert it again.
Text {
    property string markdown: ""
    property string convertedText: ""
    text: convertedText !== "" ? convertedText : MarkdownContent.toRichText(markdown)
    textFormat: Text.RichText
    onLinkActivated: (link) => MarkdownContent.openLink(link)
}
