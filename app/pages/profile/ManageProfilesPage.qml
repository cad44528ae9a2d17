import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Renames, recolours and deletes profiles; the main profile has no delete button. Back (its arrow
// or the system's key) closes the page answering whether anything changed.
Item {
    id: page
    implicitHeight: 100000
    readonly property ManageProfilesPageState state: ManageProfilesPageState {}
    // The system's back key answers as the page's own back arrow does.
    readonly property bool dismissAnswer: state.anythingChanged
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 8
            RoundIconButton {
                glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: Sheet.close(page.state.anythingChanged)
            }
            Text {
                Layout.fillWidth: true
                text: L10n.profilesManage
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            KitBusyIndicator {
                anchors.centerIn: parent
                running: page.state.loading
                visible: running
            }
            ListView {
                id: list
                PlaceKeeper { flickable: list }
                anchors.fill: parent
                anchors.margins: 16
                visible: !page.state.loading
                clip: true
                model: page.state.profiles
                delegate: ColumnLayout {
                    id: profileRow
                    required property var row
                    required property int index
                    width: list.width
                    spacing: 0
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 10
                        Layout.bottomMargin: 10
                        spacing: 14
                        ProfileAvatar {
                            size: 40
                            color: toColor(profileRow.row.color)
                            letter: profileRow.row.initial
                        }
                        Text {
                            Layout.fillWidth: true
                            text: profileRow.row.name
                            textFormat: Text.PlainText
                            // At the row's start, also for a left-to-right name in a mirrored row.
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                            color: AppTheme.text
                            elide: Text.ElideRight
                        }
                        RoundIconButton {
                            objectName: "editProfile_" + profileRow.row.id
                            glyph: "edit"
                            color: "#FF667EEA"
                            onClicked: page.state.edit(profileRow.row.id)
                        }
                        RoundIconButton {
                            // The main profile keeps the slot empty so the edit buttons line up.
                            opacity: profileRow.row.root ? 0 : 1
                            enabled: !profileRow.row.root
                            glyph: "delete"
                            color: "#FFE53935"
                            onClicked: page.state.remove(profileRow.row.id)
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        height: 1
                        color: "#FFEEEEEE"
                        visible: index < list.count - 1
                    }
                }
            }
        }
    }

    Component.onCompleted: page.state.load()
}
