import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A profile's name and colour (and, for a new profile, its school type). Save closes the sheet
// with { name, color, level }; Cancel without a result.
Item {
    id: sheet
    property string title: ""
    property string name: ""
    property double color: 0
    property var colors: []
    property bool withLevel: false
    property var levels: []
    property string level: "high_school"
    implicitHeight: form.implicitHeight + 40
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    function toColor(argb) {
        const hex = Math.round(argb).toString(16).toUpperCase()
        return "#" + ("00000000" + hex).slice(-8)
    }

    ColumnLayout {
        id: form
        x: 24
        y: 0
        width: sheet.width - 48
        spacing: 0
        Text {
            Layout.fillWidth: true
            text: sheet.title
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            color: AppTheme.text
        }
        TextField {
            id: nameField
            objectName: "profileFormName"
            Layout.topMargin: 16
            Layout.fillWidth: true
            placeholderText: L10n.profileNameHint
            text: sheet.name
            onTextEdited: sheet.name = text
        }
        Text {
            visible: sheet.withLevel
            Layout.topMargin: 16
            text: L10n.profileEditSchoolTypeLabel
            font.pixelSize: 13
            color: "#FF757575"
        }
        ComboBox {
            id: levelBox
            objectName: "profileFormLevel"
            // A modal list that tells its sheet, so it scrolls with a mouse wheel over the sheet.
            popup.modal: true
            popup.dim: false
            popup.onAboutToShow: Sheet.setPopupOpen(true)
            popup.onAboutToHide: Sheet.setPopupOpen(false)
            visible: sheet.withLevel
            Layout.fillWidth: true
            model: sheet.levels
            textRole: "label"
            valueRole: "id"
            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(sheet.level))
            onActivated: sheet.level = currentValue
            delegate: MenuItem {
                required property var modelData
                required property int index
                // The list lies in the window's overlay: it is mirrored here as the sheet is.
                LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
                LayoutMirroring.childrenInherit: true
                width: ListView.view.width
                text: modelData.label
                highlighted: levelBox.highlightedIndex === index
                hoverEnabled: levelBox.hoverEnabled
            }
        }
        Flow {
            Layout.topMargin: 16
            Layout.fillWidth: true
            spacing: 10
            Repeater {
                model: sheet.colors
                AbstractButton {
                    id: swatch
                    required property double modelData
                    required property int index
                    objectName: "colorSwatch_" + index
                    width: 36
                    height: 36
                    onClicked: sheet.color = modelData
                    background: Rectangle {
                        radius: 18
                        color: sheet.toColor(swatch.modelData)
                        border.width: sheet.color === swatch.modelData ? 3 : 0
                        border.color: "#DD000000"
                    }
                }
            }
        }
        RowLayout {
            Layout.topMargin: 24
            Layout.fillWidth: true
            spacing: 12
            Item { Layout.fillWidth: true }
            KitButton {
                role: KitButton.Secondary
                text: L10n.cancel
                onClicked: Sheet.close()
            }
            KitButton {
                text: L10n.save
                onClicked: Sheet.close({ "name": sheet.name, "color": sheet.color, "level": sheet.level })
            }
        }
    }
}
