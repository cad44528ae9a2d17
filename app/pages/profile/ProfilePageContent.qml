import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The profile tab's content: the active profile's header (tap to switch), this month's homework counts and
// the entries to the settings, sync and feedback. The view-model decides; this file lays out and
// forwards taps.
Item {
    id: page
    readonly property ProfilePageState state: ProfilePageState {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    component StatCard: Rectangle {
        id: stat
        property string label: ""
        property int count: 0
        property color ink: "black"
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 96
        radius: 16
        ColumnLayout {
            anchors.centerIn: parent
            spacing: 4
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: stat.count
                textFormat: Text.PlainText
                font.pixelSize: 28
                font.bold: true
                color: stat.ink
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: stat.label
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: stat.ink
            }
        }
    }

    PullToRefresh {
        id: refresher
        anchors.fill: parent
        onRefreshRequested: {
            page.state.refresh()
            refresher.refreshing = false
        }
        Flickable {
            id: flick
            anchors.fill: parent
            clip: true
            contentHeight: content.implicitHeight + 20 + 100
            boundsBehavior: Flickable.DragOverBounds

            ColumnLayout {
                id: content
                x: 16
                y: 20
                width: flick.width - 32
                spacing: 16

                AbstractButton {
                    id: header
                    objectName: "profileHeader"
                    Layout.fillWidth: true
                    implicitHeight: headerRow.implicitHeight + 32
                    onClicked: page.state.openSwitcher()
                    background: Rectangle {
                        radius: 20
                        color: header.down ? "#FFF7F7F7" : "white"
                        border.color: Qt.rgba(0, 0, 0, 0.05)
                    }
                    contentItem: Item {}
                    RowLayout {
                        id: headerRow
                        x: 16
                        width: header.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 14
                        ProfileAvatar {
                            objectName: "profileAvatar"
                            size: 54
                            color: page.state.avatarColor
                            letter: page.state.initial
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                // The name takes all the room the row has, up to its own width; the
                                // swap icon follows it.
                                Text {
                                    objectName: "profileName"
                                    Layout.fillWidth: true
                                    Layout.maximumWidth: Math.ceil(implicitWidth)
                                    text: page.state.displayName
                                    textFormat: Text.PlainText
                                    font.pixelSize: 18
                                    font.bold: true
                                    color: AppTheme.text
                                    elide: Text.ElideRight
                                }
                                Text {
                                    text: "swap_horiz"
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 20
                                    color: "#FF6B5BCC"
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: page.state.levelLine
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: "#FF616161"
                                elide: Text.ElideRight
                            }
                            // Read whole in every language: a long one goes on a second line.
                            Text {
                                objectName: "profileSwitchHint"
                                Layout.fillWidth: true
                                text: L10n.profileSwitchHint
                                font.pixelSize: 12
                                color: "#FF9E9E9E"
                                wrapMode: Text.Wrap
                            }
                        }
                        RoundIconButton {
                            objectName: "editProfileButton"
                            glyph: "edit"
                            color: "#FF6B5BCC"
                            ToolTip.visible: hovered
                            ToolTip.text: L10n.profileEditTitle
                            onClicked: page.state.editPressed()
                        }
                    }
                }

                KitBusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    visible: page.state.loadingStats
                    running: visible
                }
                Text {
                    visible: !page.state.loadingStats
                    Layout.topMargin: 8
                    Layout.leftMargin: 4
                    text: L10n.profileWeeklyOverviewTitle
                    font.pixelSize: 18
                    font.bold: true
                    color: AppTheme.text
                }
                RowLayout {
                    visible: !page.state.loadingStats
                    Layout.fillWidth: true
                    spacing: 12
                    StatCard {
                        label: L10n.profileToDoLabel
                        count: page.state.pending
                        color: "#FFFFF3E0"
                        ink: "#FFD97706"
                    }
                    StatCard {
                        label: L10n.profileCompletedLabel
                        count: page.state.completed
                        color: "#FFE8F5E9"
                        ink: "#FF2E8B45"
                    }
                }

                SettingsTile {
                    objectName: "settingsTile"
                    Layout.topMargin: 8
                    glyph: "settings"
                    tone: "#FF667EEA"
                    title: L10n.settingsTitle
                    subtitle: L10n.profileSettingsSubtitle
                    onClicked: page.state.openSettings()
                }
                SettingsTile {
                    glyph: "cloud_sync"
                    tone: "#FF2196F3"
                    title: L10n.profileSyncTitle
                    subtitle: L10n.profileSyncSubtitle
                    onClicked: page.state.openSync()
                }
                SettingsTile {
                    glyph: "favorite"
                    tone: "#FFE91E63"
                    title: L10n.profileRateTitle
                    subtitle: L10n.profileRateSubtitle
                    onClicked: page.state.rate()
                }
            }
        }
    }

    Component.onCompleted: page.state.start()
}
