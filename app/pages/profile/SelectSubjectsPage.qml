import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A new profile's subjects: the catalogue with the current choice; Save closes the page with the
// chosen subjects' rows, the back button without a result.
Item {
    id: page
    implicitHeight: 100000
    readonly property SelectSubjectsPageState state: SelectSubjectsPageState {}
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    function toColor(argb) {
        const hex = Math.round(argb).toString(16).toUpperCase()
        return "#" + ("00000000" + hex).slice(-8)
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }
    PaperTextureOverlay { anchors.fill: parent }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 16
            Layout.topMargin: 12
            spacing: 8
            RoundIconButton {
                glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: Sheet.close()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.onboardingSubjectsSelectionTitle
                font.pixelSize: 20
                font.bold: true
                color: AppTheme.text
                wrapMode: Text.WordWrap
            }
        }
        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 8
            clip: true
            contentHeight: chips.implicitHeight + 16
            Flow {
                id: chips
                x: 16
                width: flick.width - 32
                spacing: 10
                Repeater {
                    model: page.state.catalogue
                    AbstractButton {
                        id: chip
                        required property var modelData
                        readonly property color tone: page.toColor(modelData.color)
                        implicitWidth: chipRow.implicitWidth + 28
                        implicitHeight: 44
                        onClicked: page.state.toggle(modelData.id)
                        background: Rectangle {
                            radius: 22
                            color: chip.modelData.selected ? chip.tone : "white"
                            border.color: chip.modelData.selected ? chip.tone : "#FFE0E0E0"
                        }
                        contentItem: Item {
                            Row {
                                id: chipRow
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    visible: chip.modelData.selected
                                    text: "check"
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 18
                                    color: "white"
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: chip.modelData.name
                                    font.pixelSize: 15
                                    font.weight: Font.DemiBold
                                    color: chip.modelData.selected ? "white" : AppTheme.text
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                        }
                    }
                }
            }
        }
        Button {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.preferredHeight: 52
            highlighted: true
            enabled: page.state.selectedCount > 0
            text: L10n.save + " (" + page.state.selectedCount + ")"
            onClicked: Sheet.close(page.state.selectedRows())
        }
    }
}
