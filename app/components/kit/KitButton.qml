import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillora

// The app's button where a screen's design gives none of its own: one look per role.
//   KitButton.Primary      the action the screen is for (Save, Continue): filled in `accent`
//                          (the theme's primary unless the screen gives its colour), white label;
//   KitButton.Secondary    the way back (Cancel) and side actions: outlined in grey, dark label;
//   KitButton.Destructive  an action that deletes: filled red, white label;
//   KitButton.Plain        a small action inside a form (Load more, Close): no frame, `accent` label.
// Corners of 12, at least 48 high, the label as the catalog writes it (never upper-cased), an
// optional leading icon, and a spinner in place of the label while `busy`.
AbstractButton {
    id: button

    enum Role { Primary, Secondary, Destructive, Plain }

    property int role: KitButton.Primary
    property color accent: AppTheme.primary
    property string iconName: ""
    property bool busy: false

    readonly property bool filled: role === KitButton.Primary || role === KitButton.Destructive
    readonly property color fill: role === KitButton.Destructive ? "#FFE53935" : accent
    readonly property color labelColor: filled ? "white"
                                               : role === KitButton.Plain ? accent : Qt.rgba(0, 0, 0, 0.87)

    implicitWidth: Math.max(88, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: role === KitButton.Plain ? 12 : 20
    rightPadding: leftPadding
    topPadding: 12
    bottomPadding: 12
    opacity: enabled || busy ? 1 : 0.5

    background: Rectangle {
        radius: 12
        color: button.filled ? (button.down ? Qt.darker(button.fill, 1.1) : button.fill)
                             : (button.down ? Qt.rgba(0, 0, 0, 0.06) : "transparent")
        border.width: button.role === KitButton.Secondary ? 1.5 : 0
        border.color: "#FFBDBDBD"
    }

    contentItem: Item {
        // The label's width on one line (a wrapped label's own implicit width follows its wrapping),
        // so a button sized by its label fits it. It is measured by laying the label out as the
        // label itself is laid out: a font's plain advance falls short of the shaped width in some
        // scripts (Arabic in DemiBold), and a label given that width wraps though it fits.
        implicitWidth: (glyph.visible ? glyph.implicitWidth + labelRow.spacing : 0) + oneLine
        readonly property real oneLine: Math.ceil(natural.implicitWidth) + 1
        Text {
            id: natural
            visible: false
            text: button.text
            textFormat: Text.PlainText
            font: label.font
        }
        implicitHeight: Math.max(glyph.implicitHeight, label.implicitHeight)
        Row {
            id: labelRow
            anchors.centerIn: parent
            visible: !button.busy
            spacing: 8
            Text {
                id: glyph
                visible: button.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: button.iconName
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 20
                color: button.labelColor
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(labelRow.parent.oneLine,
                                labelRow.parent.width - (glyph.visible ? glyph.implicitWidth + labelRow.spacing : 0))
                objectName: "kitButtonLabel"
                text: button.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                // A long label (German, Japanese) takes a second line rather than being cut.
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: button.labelColor
            }
        }
        KitBusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            width: 22
            height: 22
            Material.accent: button.labelColor
        }
    }
}
