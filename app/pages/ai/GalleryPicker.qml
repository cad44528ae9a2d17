import QtQuick
import QtQuick.Dialogs
import Quillora

// The photo picker: the system's file dialog on pictures. The sheet closes with the chosen file's
// path, or with nothing when the dialog is cancelled.
Item {
    id: picker
    implicitHeight: 1

    FileDialog {
        id: dialog
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.jpg *.jpeg *.png *.heic *.webp *.bmp *.gif)"]
        onAccepted: Sheet.close(dialog.selectedFile)
        onRejected: Sheet.close()
    }
    Component.onCompleted: dialog.open()
}
