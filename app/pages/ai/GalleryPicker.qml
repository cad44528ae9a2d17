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
    // The dialog opens once the sheet holding this picker is up, so that it lies above the
    // sheet and its scrim and takes the student's taps and keys; while it is open the sheet is
    // not modal, as under any popup of a sheet's content. (Opened with the picker, the dialog lay
    // under the scrim, and the first tap closed the empty sheet instead of reaching the dialog.)
    Timer {
        interval: 0
        running: true
        onTriggered: {
            picker.Sheet.setPopupOpen(true)
            dialog.open()
        }
    }
}
