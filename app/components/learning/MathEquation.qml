import QtQuick
import QtQuick.Controls
import Quillora

// Text whose formulas are delimited by "$" (inline) and "$$" (display): prose and inline formulas
// wrap together as one paragraph in `font`; display formulas (and inline ones spanning several
// lines) are full-width blocks in the large title style that scroll sideways when too wide.
// Formulas are typeset off the UI thread; until then they show a Unicode approximation.
Item {
    id: root
    property string text: ""
    property font font: AppTypography.bodyLarge
    // Colour of the prose.
    property color textColor: AppTheme.text
    // Colour of the formulas; the theme's text colour when not set.
    property color color: AppTheme.text
    property real lineHeight: 1.0
    property int horizontalAlignment: Text.AlignLeft

    readonly property var segments: MathText.segments(root.text)
    // Prose (a Text) follows the layout's direction by itself; a paragraph with formulas is
    // painted, so it is told: in a right-to-left layout left and right swap, as they do for Text.
    readonly property int paragraphAlignment: !LayoutMirroring.enabled ? horizontalAlignment
        : horizontalAlignment === Text.AlignLeft ? Text.AlignRight
        : horizontalAlignment === Text.AlignRight ? Text.AlignLeft
        : horizontalAlignment
    // The width comes from outside (a layout or an anchor) and the prose wraps to it; the height
    // follows the content.
    implicitWidth: 240
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        Repeater {
            model: root.segments
            delegate: Loader {
                required property var modelData
                width: root.width
                sourceComponent: modelData.kind === "block" ? blockComponent
                                 : (modelData.spans.length === 1 && modelData.spans[0].kind === "plain") ? proseComponent
                                 : paragraphComponent
                property var segment: modelData
            }
        }
    }

    // Prose without formulas.
    Component {
        id: proseComponent
        Text {
            width: parent ? parent.width : 0
            text: parent && parent.segment ? parent.segment.spans[0].text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: root.font
            color: root.textColor
            lineHeight: root.lineHeight
            horizontalAlignment: root.horizontalAlignment
        }
    }

    Component {
        id: paragraphComponent
        MathParagraph {
            width: parent ? parent.width : 0
            spans: parent ? parent.segment.spans : []
            font: root.font
            color: root.textColor
            formulaColor: root.color
            lineHeight: root.lineHeight
            horizontalAlignment: root.paragraphAlignment
        }
    }

    Component {
        id: blockComponent
        Item {
            id: blockItem
            readonly property var segment: parent ? parent.segment : null
            width: parent ? parent.width : 0
            implicitHeight: flick.height
            Flickable {
                id: flick
                width: parent.width
                // Room for the scroll bar below the formula.
                height: formula.implicitHeight + 16
                contentWidth: formula.implicitWidth + 8
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.DragAndOvershootBounds
                clip: true
                MathFormula {
                    id: formula
                    x: 4
                    y: 2
                    width: implicitWidth
                    tex: blockItem.segment ? blockItem.segment.tex : ""
                    raw: blockItem.segment ? blockItem.segment.raw : ""
                    display: true
                    font: AppTypography.titleLarge
                    color: root.color
                }
                ScrollBar.horizontal: ScrollBar {
                    policy: ScrollBar.AlwaysOn
                    height: 4
                    contentItem: Rectangle { implicitHeight: 4; radius: 2; color: "#80000000" }
                    background: Rectangle { implicitHeight: 4; radius: 2; color: "#1A000000" }
                }
            }
        }
    }
}
