import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The school-year form: period count chips, the period cards with their dates, the quick-pick
// grading scales and the button to all scales. `state` decides; this file lays out and forwards.
Item {
    id: content
    required property ScholasticConfigContentState state
    // Room left free at the bottom for the frame's pinned buttons.
    property real bottomInset: 100
    readonly property color accent: "#FF667EEA"
    readonly property color ink: "#FF2C3E50"

    opacity: 0
    NumberAnimation on opacity {
        from: 0
        to: 1
        duration: 600
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
    }

    Component.onCompleted: content.state.applyLocaleDefaults()

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40 + content.bottomInset
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 24
            y: 40
            width: content.width - 48
            spacing: 0

            DoodleWrapper {
                Layout.topMargin: 20
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: column.width
                doodleType: DoodlePainter.Underline
                color: content.accent
                bottomPadding: 10
                Text {
                    width: Math.min(implicitWidth, column.width)
                    text: L10n.onboardingScholasticConfigTitle
                    font.family: AppTypography.handwrittenFamily(text)
                    font.pixelSize: 32
                    font.bold: true
                    color: content.ink
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
            }
            Text {
                Layout.topMargin: 16
                Layout.fillWidth: true
                text: L10n.onboardingScholasticConfigSubtitle
                font.pixelSize: 16
                color: "#FF757575"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            Row {
                Layout.topMargin: 24
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Repeater {
                    model: [1, 2, 3]
                    AbstractButton {
                        id: chip
                        required property int modelData
                        readonly property bool selected: content.state.periodCount === modelData
                        width: 48
                        height: 48
                        onClicked: content.state.selectPeriodCount(modelData)
                        background: Rectangle {
                            radius: width / 2
                            color: chip.selected ? content.accent : "white"
                            border.width: 1
                            border.color: chip.selected ? content.accent : "#FFE0E0E0"
                        }
                        contentItem: Text {
                            text: String(chip.modelData)
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.bold: true
                            color: chip.selected ? "white" : "#FF616161"
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.topMargin: 32
                Layout.fillWidth: true
                spacing: 12
                // One card per period, kept while only the dates change (an opened card stays
                // open after a date is picked); a new period count builds new cards.
                Repeater {
                    model: content.state.periods.length
                    PeriodCard {
                        required property int index
                        Layout.fillWidth: true
                        objectName: "periodCard_" + index
                        period: content.state.periods[index] || ({})
                        periodIndex: index
                    }
                }
            }

            Text {
                Layout.topMargin: 32
                Layout.fillWidth: true
                text: L10n.onboardingGradeSystemTitle
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: content.ink
                horizontalAlignment: Text.AlignHCenter
            }
            Text {
                Layout.topMargin: 16
                Layout.fillWidth: true
                text: L10n.gradeSystemQuickPickLabel
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: "#FF616161"
            }
            ListView {
                id: quickPickRow
                objectName: "quickPicks"
                Layout.topMargin: 10
                Layout.fillWidth: true
                // As tall as the tallest card: Arabic sets the card's lines taller than Latin.
                Layout.preferredHeight: Math.max(96, contentItem.childrenRect.height)
                orientation: ListView.Horizontal
                spacing: 10
                clip: true
                model: content.state.quickPicks
                // The selected scale's card is scrolled into view (one chosen under "Other
                // systems" joins the row at its end).
                readonly property int chosen: content.state.selectedQuickPick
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
                    objectName: "quickPick_" + modelData.system
                    readonly property bool selected: modelData.selected === true
                    width: 170
                    height: Math.max(96, implicitHeight)
                    topPadding: 12
                    bottomPadding: 12
                    onClicked: content.state.selectSystem(modelData.system)
                    background: Rectangle {
                        radius: 16
                        color: card.selected ? Qt.rgba(0.4, 0.494, 0.918, 0.1) : "white"
                        border.width: card.selected ? 2 : 1
                        border.color: card.selected ? content.accent : "#FFE0E0E0"
                    }
                    // A long name or line ("1 - 6 (DE, 1 am besten)") goes on to another line: the
                    // card grows and the row with it, rather than cutting what the scale means.
                    contentItem: ColumnLayout {
                        spacing: 0
                        Text {
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.fillWidth: true
                            text: card.modelData.name
                            // At the card's start, also for a left-to-right name in a mirrored card.
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            font.pixelSize: 15
                            font.bold: true
                            color: card.selected ? content.ink : Qt.rgba(0, 0, 0, 0.87)
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            Layout.topMargin: 6
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.fillWidth: true
                            text: card.modelData.range
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: "#FF616161"
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            Layout.topMargin: 2
                            Layout.leftMargin: 14
                            Layout.rightMargin: 14
                            Layout.fillWidth: true
                            text: card.modelData.passing
                            horizontalAlignment: Text.AlignLeft
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: "#FF616161"
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
            AbstractButton {
                id: others
                Layout.topMargin: 10
                implicitHeight: 36
                implicitWidth: othersRow.implicitWidth
                onClicked: content.state.showAllSystems()
                contentItem: Item {}
                Row {
                    id: othersRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Text { text: "tune"; font.family: AppTheme.iconFontFamily; font.pixelSize: 18; color: content.accent; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: L10n.gradeSystemOtherSystemsButton; font.pixelSize: 14; font.weight: Font.DemiBold; color: content.accent; anchors.verticalCenter: parent.verticalCenter }
                }
            }
        }
    }

    component DateField: AbstractButton {
        id: field
        property string label: ""
        property string value: ""
        property bool editable: true
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        enabled: editable
        implicitHeight: fieldColumn.implicitHeight
        contentItem: Item {}
        ColumnLayout {
            id: fieldColumn
            width: field.width
            spacing: 4
            Text { textFormat: Text.PlainText; text: field.label; font.pixelSize: 12; font.bold: true; color: "#FF9E9E9E" }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: valueRow.implicitHeight + 20
                radius: 8
                color: field.editable ? (field.down ? "#FFEEEEEE" : "#FFFAFAFA") : "#FFF5F5F5"
                border.color: "#FFE0E0E0"
                RowLayout {
                    id: valueRow
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    Text {
                        Layout.fillWidth: true
                        text: field.value
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: field.editable ? "#FF424242" : "#FF9E9E9E"
                        elide: Text.ElideRight
                    }
                    Text { text: "calendar_today"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: field.editable ? "#FF424242" : "#FF9E9E9E" }
                }
            }
        }
    }

    component PeriodCard: Rectangle {
        id: periodCard
        property var period: ({})
        property int periodIndex: 0
        property bool expanded: false
        radius: 16
        color: Qt.rgba(1, 1, 1, 0.8)
        border.color: "#FFEEEEEE"
        implicitHeight: cardColumn.implicitHeight
        ColumnLayout {
            id: cardColumn
            width: periodCard.width
            spacing: 0
            AbstractButton {
                id: tile
                Layout.fillWidth: true
                implicitHeight: tileRow.implicitHeight + 24
                onClicked: periodCard.expanded = !periodCard.expanded
                contentItem: Item {}
                RowLayout {
                    id: tileRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: periodCard.period.name; font.pixelSize: 16; font.bold: true; color: content.ink; elide: Text.ElideRight }
                        Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: periodCard.period.subtitle; font.pixelSize: 14; color: "#FF757575" }
                    }
                    Text {
                        text: periodCard.expanded ? "expand_less" : "expand_more"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 24
                        color: "#FF757575"
                    }
                }
            }
            ColumnLayout {
                visible: periodCard.expanded
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                spacing: 8
                Rectangle { Layout.fillWidth: true; height: 1; color: "#FFEEEEEE" }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 16
                    DateField {
                        label: L10n.from
                        value: periodCard.period.fromText
                        editable: periodCard.period.startEditable === true
                        onClicked: content.state.pickStart(periodCard.periodIndex)
                    }
                    DateField {
                        label: L10n.to
                        value: periodCard.period.toText
                        onClicked: content.state.pickEnd(periodCard.periodIndex)
                    }
                }
            }
        }
    }
}
