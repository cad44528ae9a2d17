import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The closing row of the picker sheets: Cancel (the kit's secondary look) and OK (its primary look,
// filled in the accent colour), both at the trailing edge.
RowLayout {
    id: row
    property color accent: AppTheme.primary
    property string confirmText: L10n.ok
    signal cancelled()
    signal confirmed()
    spacing: 8

    Item { Layout.fillWidth: true }

    KitButton {
        objectName: "cancelButton"
        role: KitButton.Secondary
        text: L10n.cancel
        onClicked: row.cancelled()
    }

    KitButton {
        objectName: "okButton"
        accent: row.accent
        text: row.confirmText
        onClicked: row.confirmed()
    }
}
