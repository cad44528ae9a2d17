import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A review page for the shared UI kit: the sheet openers, the date and time pickers, swipe rows,
// the colour picker and a pull-to-refresh list. Right-to-left languages are mirrored.
Page {
    id: page

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    background: Rectangle {
        color: AppTheme.background
        GridBackground { anchors.fill: parent }
    }

    // The page brings its own sheet layer, so its buttons work where it is shown alone.
    SheetLayer {}

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 16

            KitCard {
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    RoundIconButton {
                        glyph: "calendar_month"
                        color: AppTheme.primary
                        onClicked: SheetHost.open("qrc:/Quillora/components/kit/DatePickerSheet.qml",
                            { initial: "2024-05-06", minimum: "2020-01-01", maximum: "2030-01-01" })
                    }
                    RoundIconButton {
                        glyph: "schedule"
                        color: AppTheme.primary
                        onClicked: SheetHost.open("qrc:/Quillora/components/kit/TimePickerSheet.qml", { initial: "16:00" })
                    }
                    RoundIconButton {
                        glyph: "palette"
                        color: AppTheme.primary
                        onClicked: SheetHost.open("qrc:/Quillora/components/kit/ColorPickerSheet.qml",
                            { initial: 4293212469 }, null, { fullHeight: true })
                    }
                }
                // A row of its own: beside the three openers a long Cancel (German "Abbrechen")
                // would push OK past the card's edge on a phone.
                PickerButtonRow {
                    objectName: "kitButtonRow"
                    Layout.fillWidth: true
                }
            }

            KitCard {
                DatePicker {
                    Layout.fillWidth: true
                    initialDate: "2024-05-06"
                    minimumDate: "2024-04-10"
                    maximumDate: "2024-05-20"
                }
            }

            KitCard {
                TimePicker {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 180
                    initialTime: "16:00"
                    minimumTime: "08:30"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12
                Repeater {
                    model: [0, 0.3]
                    SwipeDeleteRow {
                        required property real modelData
                        Layout.fillWidth: true
                        swipeDistance: modelData * width
                        Rectangle {
                            implicitHeight: 64
                            radius: 16
                            color: AppTheme.surface
                            border.color: AppTheme.cardBorder
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.left: parent.left
                                anchors.leftMargin: 16
                                text: L10n.delete_
                                font: AppTypography.titleMedium
                                color: AppTheme.text
                            }
                        }
                    }
                }
            }

            KitCard {
                ColorPaletteGrid {
                    Layout.fillWidth: true
                    model: colour
                }
                HsvColorArea {
                    Layout.fillWidth: true
                    model: colour
                }
                ColorPickerModel {
                    id: colour
                    argb: 4293212469
                }
            }

            KitCard {
                PullToRefresh {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 160
                    refreshing: true
                    clip: true
                    ListView {
                        anchors.fill: parent
                        model: 3
                        spacing: 8
                        topMargin: 64
                        delegate: Rectangle {
                            required property int index
                            width: ListView.view.width
                            height: 28
                            radius: 8
                            color: AppTheme.background
                        }
                    }
                }
            }
        }
    }

    component KitCard: Rectangle {
        default property alias content: inner.data
        Layout.fillWidth: true
        implicitHeight: inner.implicitHeight + 24
        radius: 16
        color: AppTheme.surface
        border.color: AppTheme.cardBorder
        ColumnLayout {
            id: inner
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 12
        }
    }
}
