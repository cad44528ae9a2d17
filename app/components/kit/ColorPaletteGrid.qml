import QtQuick
import Quillora

// The preset colours as a grid of circles, six to a row. The circle equal to the model's colour is
// marked with a black ring, a glow in its colour and a white check. Tapping a circle picks it.
Item {
    id: grid
    property ColorPickerModel model: ownModel
    property int columns: 6
    property real spacing: 12
    // Reports a tapped colour as an ARGB number.
    signal picked(double argb)

    readonly property real cell: Math.max(0, (width - (columns - 1) * spacing) / columns)
    implicitWidth: 6 * 40 + 5 * 12
    implicitHeight: Math.ceil(model.palette.length / columns) * (cell + spacing) - spacing

    ColorPickerModel { id: ownModel }

    Grid {
        anchors.fill: parent
        columns: grid.columns
        spacing: grid.spacing
        Repeater {
            model: grid.model.palette
            Item {
                id: swatch
                required property int index
                required property double modelData
                readonly property bool marked: grid.model.paletteIndex === index
                readonly property color tone: grid.toColor(modelData)
                objectName: "swatch" + index
                width: grid.cell
                height: grid.cell

                Rectangle { // the glow of the marked circle
                    visible: swatch.marked
                    anchors.centerIn: parent
                    anchors.verticalCenterOffset: 2
                    width: parent.width + 6
                    height: width
                    radius: width / 2
                    color: Qt.rgba(swatch.tone.r, swatch.tone.g, swatch.tone.b, 0.25)
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: swatch.tone
                    border.width: 3
                    border.color: swatch.marked ? "black" : "transparent"
                }
                Text {
                    visible: swatch.marked
                    anchors.centerIn: parent
                    text: "check"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 20
                    color: "white"
                }
                TapHandler {
                    onTapped: {
                        grid.model.pickPreset(swatch.index)
                        grid.picked(grid.model.argb)
                    }
                }
            }
        }
    }

    // An ARGB number as a colour ("#AARRGGBB").
    function toColor(argb) {
        const hex = Math.round(argb).toString(16).toUpperCase()
        return "#" + ("00000000" + hex).slice(-8)
    }
}
