import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The list of profiles: a tap switches to one; the two actions add a profile and open the
// management page. It closes with true when a profile was switched, added or changed.
Item {
    id: sheet
    readonly property ProfileSwitcherSheetState state: ProfileSwitcherSheetState {}
    // Closed by a drag, a tap outside or the back key after a change made on the management page:
    // the caller still learns of it.
    readonly property bool dismissAnswer: state.anythingChanged
    readonly property color accent: "#FF667EEA"
    implicitHeight: column.implicitHeight + 24
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Connections {
        target: sheet.state
        function onFinished(changed) { Sheet.close(changed) }
    }

    component Row_: AbstractButton {
        id: rowButton
        property string glyph: ""
        property string label: ""
        property color tone: sheet.accent
        property Component leading: null
        property string trailingGlyph: ""
        Layout.fillWidth: true
        implicitHeight: 56
        background: Rectangle { color: rowButton.down ? "#FFF5F5F5" : "transparent"; radius: 12 }
        contentItem: RowLayout {
            spacing: 14
            Loader {
                Layout.leftMargin: 8
                sourceComponent: rowButton.leading
                visible: rowButton.leading !== null
            }
            Text {
                visible: rowButton.leading === null
                Layout.leftMargin: 8
                text: rowButton.glyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 24
                color: rowButton.enabled ? rowButton.tone : "#FFBDBDBD"
            }
            Text {
                Layout.fillWidth: true
                text: rowButton.label
                textFormat: Text.PlainText
                // At the row's start, also for a left-to-right name in a mirrored row.
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: rowButton.leading === null ? (rowButton.enabled ? rowButton.tone : "#FFBDBDBD") : AppTheme.text
                elide: Text.ElideRight
            }
            Text {
                Layout.rightMargin: 8
                text: rowButton.trailingGlyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                color: rowButton.trailingGlyph === "check_circle" ? "#FF4CAF50" : "#FFBDBDBD"
            }
        }
    }

    ColumnLayout {
        id: column
        x: 16
        width: sheet.width - 32
        spacing: 4
        Text {
            Layout.bottomMargin: 8
            Layout.leftMargin: 8
            text: L10n.profilesSwitcherTitle
            font.pixelSize: 18
            font.bold: true
            color: AppTheme.text
        }
        KitBusyIndicator {
            Layout.alignment: Qt.AlignHCenter
            visible: sheet.state.loading
            running: visible
        }
        Repeater {
            model: sheet.state.profiles
            Row_ {
                id: profileRow
                required property var row
                label: profileRow.row.name
                trailingGlyph: profileRow.row.active ? "check_circle" : (mirrored ? "chevron_left" : "chevron_right")
                leading: ProfileAvatar {
                    size: 40
                    color: toColor(profileRow.row.color)
                    letter: profileRow.row.initial
                }
                // Names its profile by id: its place changes as others come and go.
                onClicked: sheet.state.select(profileRow.row.id)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            height: 1
            color: "#FFEEEEEE"
        }
        Row_ {
            glyph: "person_add"
            label: L10n.profileAdd
            enabled: !sheet.state.switching
            onClicked: sheet.state.addProfile()
        }
        Row_ {
            glyph: "manage_accounts"
            label: L10n.profilesManage
            enabled: !sheet.state.switching
            onClicked: sheet.state.manage()
        }
    }

    Component.onCompleted: sheet.state.load()
}
