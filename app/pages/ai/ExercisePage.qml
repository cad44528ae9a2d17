import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// An exercise solution: introduction, numbered steps with their calculation in a framed box, and
// the conclusion. A document that does not parse shows an error and the tutor's plain reply.
DocumentPageFrame {
    id: page
    property var documentData: ({})

    ExercisePageState {
        id: doc
        data: page.documentData
    }
    title: doc.title !== "" ? doc.title : L10n.aiExerciseSolutionTitle

    ColumnLayout {
        objectName: "errorState"
        visible: doc.failed
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: 16
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: "error_outline"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 64
            color: AppTheme.error
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: L10n.aiExerciseSolutionLoadError
            wrapMode: Text.Wrap
            font: AppTypography.titleMedium
            color: AppTheme.text
        }
        MarkdownView {
            visible: doc.reply !== ""
            Layout.fillWidth: true
            markdown: doc.reply
            wrapMode: Text.Wrap
            font: AppTypography.bodyMedium
            color: AppTheme.text
        }
    }

    // Always shown (every card hides itself when it has nothing): math text laid out while hidden
    // would keep a stale height.
    Flickable {
        id: pageFlick
        PlaceKeeper { flickable: pageFlick }
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: parent.width - 32
            spacing: 12

            DocumentCard {
                objectName: "introductionCard"
                visible: doc.introduction !== ""
                Layout.fillWidth: true
                heading: L10n.aiSummaryIntroduction
                icon: "info"
                MathEquation {
                    Layout.fillWidth: true
                    text: doc.introduction
                    font.pixelSize: 16
                    lineHeight: 1.5
                }
            }

            Text {
                objectName: "stepsHeading"
                visible: doc.steps.length > 0
                Layout.topMargin: 4
                text: L10n.aiExerciseSolutionSteps
                font: AppTypography.titleLarge
                color: AppTheme.text
            }

            Repeater {
                model: doc.steps
                delegate: DocumentCard {
                    id: stepCard
                    required property var modelData
                    Layout.fillWidth: true
                    Rectangle {
                        implicitWidth: badge.implicitWidth + 20
                        implicitHeight: 28
                        radius: 14
                        color: "#667EEA"
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: L10n.aiExerciseSolutionStepNumber(stepCard.modelData.number)
                            textFormat: Text.PlainText
                            font: AppTypography.labelLarge
                            color: "white"
                        }
                    }
                    MathEquation {
                        visible: stepCard.modelData.description !== ""
                        Layout.fillWidth: true
                        text: stepCard.modelData.description
                        font.pixelSize: 16
                        lineHeight: 1.5
                    }
                    Rectangle {
                        objectName: "calculationBox"
                        visible: stepCard.modelData.calculation !== ""
                        Layout.fillWidth: true
                        implicitHeight: calc.implicitHeight + 20
                        radius: 10
                        color: "#F5F7FF"
                        border.color: "#C5CAE9"
                        MathEquation {
                            id: calc
                            x: 10
                            y: 10
                            width: parent.width - 20
                            text: stepCard.modelData.calculation
                            font.pixelSize: 16
                        }
                    }
                }
            }

            DocumentCard {
                objectName: "conclusionCard"
                visible: doc.conclusion !== ""
                Layout.fillWidth: true
                heading: L10n.aiSummaryConclusion
                icon: "check_circle"
                accent: "#43A047"
                MathEquation {
                    Layout.fillWidth: true
                    text: doc.conclusion
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    lineHeight: 1.5
                }
            }
        }
    }
}
