import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The grading-scale choice: quick picks for the student's setting, the full list, Cancel and
// Save. Save closes the sheet with the chosen scale's code.
Item {
    id: sheet
    property string selected: ""
    property string schoolLevel: ""
    readonly property GradeSystemSheetState state: GradeSystemSheetState {
        selected: sheet.selected
        schoolLevel: sheet.schoolLevel
    }
    readonly property color teal: "#FF26A69A"
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    implicitHeight: form.implicitHeight + 32

    ColumnLayout {
        id: form
        x: 16
        y: 0
        width: sheet.width - 32
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: L10n.onboardingGradeSystemTitle
                font.pixelSize: 18
                font.bold: true
                color: AppTheme.text
            }
            RoundIconButton {
                glyph: "close"
                onClicked: Sheet.close()
            }
        }
        Text {
            Layout.fillWidth: true
            text: L10n.settingsGradeSystemSheetSubtitle
            font.pixelSize: 13
            color: "#FF757575"
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.topMargin: 16
            text: L10n.gradeSystemQuickPickLabel
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: AppTheme.text
        }
        ListView {
            id: picks
            Layout.topMargin: 8
            Layout.fillWidth: true
            // As tall as the tallest card: Arabic sets the card's lines taller than Latin.
            Layout.preferredHeight: Math.max(96, contentItem.childrenRect.height)
            orientation: ListView.Horizontal
            spacing: 10
            clip: true
            model: sheet.state.quickPicks
            // The chosen scale's card is scrolled into view (one chosen under "Other systems"
            // joins the row at its end, beyond the edge of a phone).
            readonly property int chosen: {
                const list = sheet.state.quickPicks
                for (let i = 0; i < list.length; ++i)
                    if (list[i].selected === true)
                        return i
                return -1
            }
            function showChosen() {
                if (chosen >= 0 && chosen < count)
                    positionViewAtIndex(chosen, ListView.Contain)
            }
            onChosenChanged: showChosen()
            onCountChanged: showChosen()
            onModelChanged: showChosen()
            delegate: AbstractButton {
                id: card
                required property var modelData
                objectName: "scaleCard_" + modelData.system
                width: 170
                height: Math.max(96, implicitHeight)
                topPadding: 12
                bottomPadding: 12
                onClicked: sheet.state.selected = modelData.system
                background: Rectangle {
                    radius: 12
                    border.width: 1
                    border.color: card.modelData.selected ? sheet.teal : "#FFE0E0E0"
                    color: card.modelData.selected ? Qt.rgba(0.149, 0.651, 0.604, 0.1) : "white"
                }
                // A long name or line ("1 - 6 (DE, 1 am besten)") goes on to another line: the
                // card grows and the row with it, rather than cutting what the scale means.
                contentItem: ColumnLayout {
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        text: card.modelData.name
                        // At the card's start, also for a left-to-right name in a mirrored card.
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.bold: true
                        color: AppTheme.text
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        text: card.modelData.range
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#FF757575"
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        Layout.rightMargin: 14
                        text: card.modelData.passing
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: "#FF757575"
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
        KitButton {
            Layout.topMargin: 4
            role: KitButton.Plain
            accent: sheet.teal
            text: L10n.gradeSystemOtherSystemsButton
            onClicked: sheet.state.showAllSystems()
        }
        Text {
            Layout.fillWidth: true
            text: L10n.settingsGradeSystemApplyFromCurrentHint
            font.pixelSize: 12
            color: "#FF757575"
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.topMargin: 16
            Layout.fillWidth: true
            spacing: 12
            KitButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                role: KitButton.Secondary
                text: L10n.cancel
                onClicked: Sheet.close()
            }
            KitButton {
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                accent: sheet.teal
                text: L10n.save
                onClicked: Sheet.close(sheet.state.selected)
            }
        }
    }
}
