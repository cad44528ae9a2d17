import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The settings page: language, school organisation, notifications and the widget. The view-model
// decides; this file lays out and forwards taps.
Item {
    id: page
    objectName: "settingsPage"
    implicitHeight: 100000
    readonly property SettingsPageState state: SettingsPageState {}

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: "#FFFAF9F6"
    }

    component SectionTitle: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.topMargin: 24
        Layout.bottomMargin: 0
        font.pixelSize: 14
        font.weight: Font.DemiBold
        font.letterSpacing: 0.5
        color: "#FF757575"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 20
            Layout.bottomMargin: 16
            spacing: 16
            AbstractButton {
                id: back
                implicitWidth: 44
                implicitHeight: 44
                onClicked: Sheet.close()
                background: Rectangle {
                    radius: width / 2
                    color: back.down ? "#FFF0F0F0" : "white"
                    border.color: Qt.rgba(0, 0, 0, 0.06)
                }
                contentItem: Text {
                    text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: AppTheme.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Text {
                Layout.fillWidth: true
                text: L10n.settingsTitle
                font.pixelSize: 24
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

            PullToRefresh {
                id: refresher
                anchors.fill: parent
                visible: !page.state.loading
                onRefreshRequested: {
                    page.state.reload()
                    refresher.refreshing = false
                }
                Flickable {
                    id: flick
                    anchors.fill: parent
                    clip: true
                    contentHeight: content.implicitHeight + 8 + 80
                    boundsBehavior: Flickable.DragOverBounds

                    ColumnLayout {
                        id: content
                        x: 16
                        y: 8
                        width: flick.width - 32
                        spacing: 12

                        SectionTitle { Layout.topMargin: 0; text: L10n.settingsSectionGeneral }
                        SettingsTile {
                            objectName: "languageTile"
                            glyph: "language"
                            tone: "#FF00ACC1"
                            title: L10n.settingsLanguageTitle
                            subtitle: page.state.languageSubtitle
                            onClicked: page.state.openLanguageSheet()
                        }

                        SectionTitle { text: L10n.settingsSectionManagement }
                        SettingsTile {
                            objectName: "periodsTile"
                            glyph: "date_range"
                            tone: "#FF4A90E2"
                            title: L10n.settingsSchoolPeriodsTitle
                            subtitle: L10n.settingsSchoolPeriodsSubtitle
                            onClicked: page.state.openPeriods()
                        }
                        SettingsTile {
                            objectName: "subjectsTile"
                            glyph: "menu_book"
                            tone: "#FF9C27B0"
                            title: L10n.settingsSubjectsTitle
                            subtitle: L10n.settingsSubjectsSubtitle
                            onClicked: page.state.openSubjects()
                        }
                        SettingsTile {
                            objectName: "gradeSystemTile"
                            glyph: "grade"
                            tone: "#FF26A69A"
                            title: L10n.onboardingGradeSystemTitle
                            subtitle: page.state.gradeSystemSubtitle
                            onClicked: page.state.openGradeSystemSheet()
                        }
                        SettingsTile {
                            objectName: "deleteTimetablesTile"
                            glyph: "delete_sweep"
                            tone: "#FFF44336"
                            title: L10n.settingsDeleteTimetablesTitle
                            subtitle: L10n.settingsDeleteTimetablesSubtitle
                            onClicked: page.state.deleteAllTimetables()
                        }

                        SectionTitle { text: L10n.settingsSectionNotifications }
                        SettingsTile {
                            glyph: "notifications"
                            tone: "#FFFF9800"
                            title: L10n.settingsSectionNotifications
                            subtitle: page.state.notificationsAllowed ? L10n.notificationsActive : L10n.notificationsInactive
                            onClicked: page.state.openNotificationSettings()
                            trailing: Rectangle {
                                readonly property color chipColor: page.state.notificationsAllowed ? "#FF4CAF50" : "#FFF44336"
                                radius: height / 2
                                implicitWidth: chipRow.implicitWidth + 24
                                implicitHeight: chipRow.implicitHeight + 12
                                color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.15)
                                Row {
                                    id: chipRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    Text {
                                        text: page.state.notificationsAllowed ? "check" : "close"
                                        font.family: AppTheme.iconFontFamily
                                        font.pixelSize: 16
                                        color: parent.parent.chipColor
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                    Text {
                                        text: page.state.notificationsAllowed ? L10n.onLabel : L10n.offLabel
                                        font.pixelSize: 12
                                        font.bold: true
                                        color: parent.parent.chipColor
                                        anchors.verticalCenter: parent.verticalCenter
                                    }
                                }
                            }
                        }
                        SettingsTile {
                            glyph: "notifications_active"
                            tone: "#FFFF9800"
                            title: L10n.notificationDailyHomeworkChannelName
                            onClicked: page.state.setDailyHomeworkCheck(!page.state.dailyHomeworkCheck)
                            trailing: Switch {
                                checked: page.state.dailyHomeworkCheck
                                Material.accent: "#FF4CAF50"
                                onToggled: page.state.setDailyHomeworkCheck(checked)
                            }
                        }

                        SectionTitle { text: L10n.settingsSectionWidgets }
                        SettingsTile {
                            glyph: "widgets"
                            tone: "#FF607D8B"
                            title: L10n.settingsWidgetAddTitle
                            subtitle: L10n.settingsWidgetAddSubtitle
                            onClicked: page.state.addWidget()
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: page.state.reload()
}
