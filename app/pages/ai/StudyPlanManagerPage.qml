import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The study plans in the diary, a card per plan, with delete and the new-plan button.
// StudyPlanManagerPageState decides; this file lays out and forwards taps.
Item {
    id: root
    implicitHeight: 100000
    readonly property StudyPlanManagerPageState state: StudyPlanManagerPageState {
        onCloseRequested: function(result) { Sheet.close(result) }
    }
    readonly property color green: "#FF4CAF50"
    Component.onCompleted: state.start()

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle { anchors.fill: parent; color: AppTheme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12
            RoundIconButton {
                glyph: root.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: Sheet.close()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                // Title and subtitle take more lines where a language needs them.
                Text {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: L10n.onboardingGoalStudyPlanTitle
                    textFormat: Text.PlainText
                    font.family: AppTypography.handwrittenFamily(text)
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    color: AppTheme.text
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "pageSubtitle"
                    Layout.fillWidth: true
                    text: L10n.studyPlanManagerManageSessionsSubtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: AppTheme.secondaryText
                    wrapMode: Text.Wrap
                }
            }
            RoundIconButton {
                glyph: "refresh"
                ToolTip.visible: hovered
                ToolTip.text: L10n.studyPlanManagerRefreshTooltip
                onClicked: root.state.load()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            KitBusyIndicator {
                anchors.centerIn: parent
                running: root.state.loading
                visible: running
            }

            ColumnLayout {
                visible: !root.state.loading && root.state.plans.length === 0
                anchors.centerIn: parent
                width: parent.width - 64
                spacing: 10
                Text { Layout.alignment: Qt.AlignHCenter; text: "event_note"; font.family: AppTheme.iconFontFamily; font.pixelSize: 56; color: "#FFBDBDBD" }
                Text {
                    Layout.fillWidth: true
                    text: L10n.studyPlanManagerNoActivePlansTitle
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: AppTheme.text
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    text: L10n.studyPlanManagerNoActivePlansSubtitle
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 14
                    color: AppTheme.secondaryText
                    wrapMode: Text.WordWrap
                }
            }

            PullToRefresh {
                id: refresher
                anchors.fill: parent
                visible: !root.state.loading && root.state.plans.length > 0
                color: root.green
                onRefreshRequested: {
                    root.state.load()
                    refresher.refreshing = false
                }
            ListView {
                id: list
                anchors.fill: parent
                clip: true
                topMargin: 4
                spacing: 12
                model: root.state.plans
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    width: list.width - 32
                    x: 16
                    implicitHeight: cardColumn.implicitHeight + 32
                    radius: 16
                    color: AppTheme.surface
                    border.color: AppTheme.cardBorder
                    ColumnLayout {
                        id: cardColumn
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                // Two lines before an ellipsis: the end of a title the app
                                // makes ("Test for Science") is the subject that tells two plans
                                // apart.
                                Text {
                                    objectName: "planTitle"
                                    Layout.fillWidth: true
                                    text: card.modelData.title
                                    textFormat: Text.PlainText
                                    font.pixelSize: 17
                                    font.weight: Font.Bold
                                    color: AppTheme.text
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                Text {
                                    visible: card.modelData.dateText !== ""
                                    Layout.fillWidth: true
                                    text: card.modelData.dateText
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    color: AppTheme.secondaryText
                                    elide: Text.ElideRight
                                }
                            }
                            RoundIconButton {
                                glyph: "delete_outline"
                                color: AppTheme.error
                                onClicked: root.state.deletePlan(card.modelData.key)
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.progressText
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.DemiBold
                                color: root.green
                                elide: Text.ElideRight
                            }
                            Text {
                                text: card.modelData.percentText
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                font.weight: Font.Bold
                                color: root.green
                            }
                        }
                        ProgressBar {
                            Layout.fillWidth: true
                            value: card.modelData.fraction
                            Material.accent: root.green
                        }
                        RowLayout {
                            visible: card.modelData.nextText !== ""
                            Layout.fillWidth: true
                            spacing: 6
                            Text {
                                // A clock, not an arrow: the card leads nowhere.
                                text: card.modelData.overdue ? "warning" : "schedule"
                                textFormat: Text.PlainText
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 16
                                color: card.modelData.overdue ? AppTheme.error : AppTheme.secondaryText
                            }
                            Text {
                                Layout.fillWidth: true
                                text: card.modelData.nextText
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: card.modelData.overdue ? AppTheme.error : AppTheme.secondaryText
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
            }
        }

        KitButton {
            id: newPlan
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.preferredHeight: 56
            iconName: "add"
            text: L10n.studyPlanManagerNewPlanButton
            scale: pressed ? 0.97 : 1.0
            Behavior on scale { NumberAnimation { duration: 100 } }
            onClicked: root.state.newPlan()
        }
    }
}
