import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The study-plan options sheet: the refusal panel for an event today or past, else the topic,
// the two ratings, the switches and Generate. StudyPlanConfigSheetState decides everything.
Item {
    id: root
    property var eventDate
    property string initialDescription: ""
    property color accentColor: AppTheme.primary
    readonly property StudyPlanConfigSheetState state: StudyPlanConfigSheetState {
        initialDescription: root.initialDescription
        eventDate: root.eventDate
        onCloseRequested: function(result) { Sheet.close(result) }
    }
    readonly property var labels: state.labels

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    implicitHeight: Math.min(content.implicitHeight + 48, (Window.window ? Window.window.height : 800) * 0.92)

    component StarRow: RowLayout {
        id: starRow
        property int value: 0
        property string valueText: ""
        signal picked(int stars)
        spacing: 4
        Repeater {
            model: 5
            Text {
                required property int index
                objectName: "star" + (index + 1)
                text: "star"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 32
                color: index < starRow.value ? root.accentColor : "#FFBDBDBD"
                scale: index < starRow.value ? 1.08 : 1.0
                Behavior on scale { NumberAnimation { duration: 140 } }
                Behavior on color { ColorAnimation { duration: 140 } }
                TapHandler { onTapped: starRow.picked(index + 1) }
            }
        }
        // Beside the five stars the hint has little room: it goes on to a second line.
        Text {
            objectName: "ratingHint"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            text: starRow.valueText
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: starRow.value > 0 ? AppTheme.text : AppTheme.secondaryText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: AppTheme.text
        wrapMode: Text.WordWrap
    }

    component SwitchRow: RowLayout {
        id: switchRow
        property string title: ""
        property string subtitle: ""
        property bool checked: false
        signal toggledTo(bool on)
        Layout.fillWidth: true
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: switchRow.title; font.pixelSize: 15; font.weight: Font.DemiBold; color: AppTheme.text; wrapMode: Text.WordWrap }
            Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: switchRow.subtitle; font.pixelSize: 12; color: AppTheme.secondaryText; wrapMode: Text.WordWrap }
        }
        Switch {
            checked: switchRow.checked
            Material.accent: root.accentColor
            onToggled: switchRow.toggledTo(checked)
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content
            width: parent.width
            spacing: 14

            // An event today or past: only the refusal.
            ColumnLayout {
                visible: root.state.refused
                objectName: "refusalPanel"
                Layout.fillWidth: true
                spacing: 12
                Text { Layout.alignment: Qt.AlignHCenter; text: "⏰"; font.pixelSize: 48 }
                Text {
                    Layout.fillWidth: true
                    text: root.labels.errorTitle
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.family: AppTypography.handwrittenFamily(text); font.pixelSize: 24; font.weight: Font.DemiBold
                    color: AppTheme.text
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    text: root.labels.errorSubtitle
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 14
                    color: AppTheme.secondaryText
                    wrapMode: Text.WordWrap
                }
                KitButton {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    accent: root.accentColor
                    text: root.labels.close
                    onClicked: root.state.close()
                }
            }

            ColumnLayout {
                visible: !root.state.refused
                Layout.fillWidth: true
                spacing: 14

                Text {
                    Layout.fillWidth: true
                    text: root.labels.title
                    textFormat: Text.PlainText
                    font.family: AppTypography.handwrittenFamily(text)
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    color: AppTheme.text
                    wrapMode: Text.WordWrap
                }
                Text {
                    Layout.fillWidth: true
                    text: root.labels.subtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: AppTheme.secondaryText
                    wrapMode: Text.WordWrap
                }

                SectionLabel { text: root.labels.notes }
                TextArea {
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(implicitHeight, 96)
                    text: root.state.description
                    onTextChanged: root.state.description = text
                    placeholderText: root.labels.notesHint
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 15
                    padding: 14
                    background: Rectangle {
                        radius: 12
                        color: Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.06)
                    }
                }

                SectionLabel { text: root.labels.difficulty }
                StarRow {
                    objectName: "difficultyStars"
                    Layout.fillWidth: true
                    value: root.state.difficulty
                    valueText: root.state.difficultyText
                    onPicked: function(stars) { root.state.setDifficulty(stars) }
                }

                SectionLabel { text: root.labels.anxiety }
                StarRow {
                    objectName: "anxietyStars"
                    Layout.fillWidth: true
                    value: root.state.anxiety
                    valueText: root.state.anxietyText
                    onPicked: function(stars) { root.state.setAnxiety(stars) }
                }

                SwitchRow {
                    title: root.labels.startToday
                    subtitle: root.labels.startTodaySubtitle
                    checked: root.state.startToday
                    onToggledTo: function(on) { root.state.startToday = on }
                }
                SwitchRow {
                    objectName: "weekendRow"
                    visible: root.state.hasWeekendDays
                    title: root.labels.skipWeekend
                    subtitle: root.labels.skipWeekendSubtitle
                    checked: root.state.skipWeekend
                    onToggledTo: function(on) { root.state.skipWeekend = on }
                }

                KitButton {
                    objectName: "generateButton"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 52
                    Layout.topMargin: 8
                    enabled: root.state.canGenerate
                    accent: root.accentColor
                    text: root.state.generateText
                    onClicked: root.state.generate()
                }
                Text {
                    visible: !root.state.canGenerate
                    Layout.fillWidth: true
                    text: root.labels.warning
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    color: AppTheme.error
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
}
