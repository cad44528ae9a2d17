import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A summary: introduction, numbered sections with their icon, key points and conclusion.
DocumentPageFrame {
    id: page
    property var documentData: ({})

    SummaryPageState {
        id: doc
        data: page.documentData
    }
    title: doc.empty ? L10n.aiSummary : (doc.title !== "" ? doc.title : L10n.aiSummary)

    Text {
        objectName: "noDataText"
        visible: doc.empty
        anchors.centerIn: parent
        text: L10n.aiNoDataAvailable
        font: AppTypography.bodyLarge
        color: AppTheme.secondaryText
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
            Repeater {
                model: doc.sections
                delegate: DocumentCard {
                    id: sectionCard
                    required property var modelData
                    objectName: "sectionCard"
                    Layout.fillWidth: true
                    heading: modelData.title !== "" ? modelData.title : L10n.aiSummarySectionNumber(modelData.number)
                    icon: modelData.icon
                    MathEquation {
                        visible: sectionCard.modelData.content !== ""
                        Layout.fillWidth: true
                        text: sectionCard.modelData.content
                        font.pixelSize: 16
                        lineHeight: 1.5
                    }
                }
            }
            DocumentCard {
                visible: doc.keyPoints.length > 0
                Layout.fillWidth: true
                heading: L10n.aiSummaryKeyPoints
                icon: "star"
                accent: "#F59E0B"
                Repeater {
                    model: doc.keyPoints
                    delegate: RowLayout {
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.alignment: Qt.AlignTop
                            text: "•"
                            font.pixelSize: 16
                            color: "#F59E0B"
                        }
                        MathEquation {
                            Layout.fillWidth: true
                            text: parent.modelData
                            font.pixelSize: 15
                        }
                    }
                }
            }
            DocumentCard {
                visible: doc.conclusion !== ""
                Layout.fillWidth: true
                heading: L10n.aiSummaryConclusion
                icon: "check_circle"
                accent: "#43A047"
                MathEquation {
                    Layout.fillWidth: true
                    text: doc.conclusion
                    font.pixelSize: 16
                    lineHeight: 1.5
                }
            }
        }
    }
}
