import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Picks subjects: a search field, "Select all" / "Deselect all" over what the search shows, a
// button that makes a custom subject, then one tile per subject (tap toggles). The owner passes
// the catalogue and the selection (subjects in their JSON form) and receives every new selection
// through `selectionEdited`. The list scrolls by itself and keeps `bottomInset` free at its end.
Item {
    id: widget
    property var allSubjects: []
    property var selectedSubjects: []
    property bool reducedMotion: false
    property real bottomInset: 0
    signal selectionEdited(var subjects)

    readonly property SubjectSelectorWidgetState state: SubjectSelectorWidgetState {
        allSubjects: widget.allSubjects
        selectedSubjects: widget.selectedSubjects
        onSelectionChanged: function(subjects) { widget.selectionEdited(subjects) }
        onPulse: if (!widget.reducedMotion) flash.restart()
    }

    implicitHeight: 480

    component SmallAction: AbstractButton {
        id: action
        property string glyph: ""
        property color tint: "#FF4A90E2"
        implicitHeight: 36
        leftPadding: 12
        rightPadding: 12
        background: Rectangle {
            radius: 18
            color: action.down ? Qt.rgba(action.tint.r, action.tint.g, action.tint.b, 0.2)
                               : Qt.rgba(action.tint.r, action.tint.g, action.tint.b, 0.1)
        }
        contentItem: RowLayout {
            spacing: 6
            Text {
                text: action.glyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 18
                color: action.tint
            }
            Text {
                Layout.fillWidth: true
                text: action.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: action.tint
                elide: Text.ElideRight
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        TextField {
            id: search
            objectName: "subjectSearch"
            Layout.fillWidth: true
            placeholderText: L10n.onboardingSearchSubjectHint
            text: widget.state.searchText
            onTextEdited: widget.state.searchText = text
            inputMethodHints: Qt.ImhNoPredictiveText
            // Room for the search icon at the start of the line.
            leftPadding: widget.LayoutMirroring.enabled ? 14 : 44
            rightPadding: widget.LayoutMirroring.enabled ? 44 : 14
            topPadding: 12
            bottomPadding: 12
            font.pixelSize: 16
            color: "#FF2C3E50"
            background: Rectangle {
                radius: 14
                color: "white"
                border.width: search.activeFocus ? 2 : 1
                border.color: search.activeFocus ? "#FF4A90E2" : "#FFD6DCE4"
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: "search"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 20
                    color: "#FF90A4AE"
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SmallAction {
                objectName: "selectAll"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                glyph: "done_all"
                text: L10n.onboardingSelectAllSubjects
                onClicked: widget.state.selectAllShown()
            }
            SmallAction {
                objectName: "deselectAll"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                glyph: "remove_done"
                tint: "#FF78909C"
                text: L10n.onboardingDeselectAllSubjects
                onClicked: widget.state.deselectAllShown()
            }
        }

        SmallAction {
            objectName: "addCustomSubject"
            Layout.fillWidth: true
            glyph: "add_circle_outline"
            tint: "#FF667EEA"
            text: L10n.onboardingAddCustomSubject
            onClicked: SheetHost.open("qrc:/Quillora/components/subjects/CustomSubjectSheet.qml",
                { colors: widget.state.customColors, colorIndex: widget.state.defaultCustomColorIndex },
                function(result) {
                    if (result !== undefined && result !== null)
                        widget.state.addCustomSubject(result.name, result.color)
                })
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: list
                objectName: "subjectList"
                anchors.fill: parent
                clip: true
                spacing: 8
                model: widget.state.rows
                boundsBehavior: Flickable.StopAtBounds
                footer: Item { width: 1; height: widget.bottomInset }

                delegate: AbstractButton {
                    id: tile
                    required property var modelData
                readonly property bool selected: widget.state.selectedIds.indexOf(modelData.id) >= 0
                    readonly property color tone: Qt.rgba(((modelData.color >> 16) & 255) / 255,
                                                          ((modelData.color >> 8) & 255) / 255,
                                                          (modelData.color & 255) / 255, 1)
                    objectName: "subject_" + modelData.id
                    width: ListView.view.width
                    implicitHeight: 60
                    onClicked: widget.state.toggle(modelData.id)
                    Accessible.role: Accessible.CheckBox
                    Accessible.checked: selected
                    Accessible.name: modelData.name

                    background: Rectangle {
                        radius: 14
                        color: tile.selected ? Qt.rgba(tile.tone.r, tile.tone.g, tile.tone.b, 0.1) : "white"
                        border.width: tile.selected ? 2 : 1
                        border.color: tile.selected ? tile.tone : "#FFE3E8EE"
                        Behavior on color { enabled: !widget.reducedMotion; ColorAnimation { duration: 150 } }
                    }
                    contentItem: RowLayout {
                        spacing: 12
                        Rectangle {
                            Layout.leftMargin: 12
                            Layout.preferredWidth: 38
                            Layout.preferredHeight: 38
                            radius: 19
                            color: Qt.rgba(tile.tone.r, tile.tone.g, tile.tone.b, 0.15)
                            Text {
                                anchors.centerIn: parent
                                text: tile.modelData.icon
                                textFormat: Text.PlainText
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 20
                                color: tile.tone
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            text: tile.modelData.name
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            font.weight: tile.selected ? Font.DemiBold : Font.Normal
                            color: "#FF2C3E50"
                            elide: Text.ElideRight
                        }
                        SubjectAppLinkButton {
                            stableId: tile.modelData.id
                            subjectName: tile.modelData.name
                            iconColor: tile.tone
                            origin: "subject_selector"
                        }
                        Item {
                            Layout.rightMargin: 12
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 30
                            DoodlePainter {
                                anchors.fill: parent
                                visible: tile.selected
                                type: DoodlePainter.Check
                                color: tile.tone
                                strokeWidth: 3
                            }
                        }
                    }
                }
            }

            // The short highlight after "Select all" / "Deselect all".
            Rectangle {
                id: flashLayer
                anchors.fill: parent
                radius: 14
                color: "#FF667EEA"
                opacity: 0
                SequentialAnimation {
                    id: flash
                    NumberAnimation { target: flashLayer; property: "opacity"; to: 0.12; duration: 80 }
                    NumberAnimation { target: flashLayer; property: "opacity"; to: 0; duration: 80 }
                }
            }
        }
    }
}
