import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The school periods page: a card per period, the archive filter and the add button. The
// view-model decides; this file lays out and forwards taps.
Item {
    id: page
    // Fills the window when shown as a full-screen page.
    implicitHeight: 100000
    readonly property ManagePeriodsPageState state: ManagePeriodsPageState {}
    readonly property color blue: "#FF4A90E2"

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    component HeaderButton: AbstractButton {
        id: headerButton
        property string glyph: ""
        property color glyphColor: AppTheme.text
        implicitWidth: 44
        implicitHeight: 44
        background: Rectangle {
            radius: 12
            color: AppTheme.surface
            border.color: Qt.rgba(0, 0, 0, 0.05)
        }
        contentItem: Text {
            text: headerButton.glyph
            textFormat: Text.PlainText
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 22
            color: headerButton.glyphColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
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
            HeaderButton {
                glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: Sheet.close()
            }
            Text {
                Layout.fillWidth: true
                text: L10n.settingsSchoolPeriodsTitle
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
            }
            HeaderButton {
                glyph: page.state.showArchived ? "inventory_2" : "archive"
                glyphColor: page.blue
                ToolTip.visible: hovered
                ToolTip.text: page.state.showArchived ? L10n.managePeriodsTooltipHideArchived : L10n.managePeriodsTooltipShowArchived
                onClicked: page.state.toggleShowArchived()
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

            ColumnLayout {
                anchors.centerIn: parent
                width: parent.width - 64
                visible: !page.state.loading && page.state.periods.count === 0
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "event_busy"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 80
                    color: "#FFBDBDBD"
                }
                Text {
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.managePeriodsEmptyTitle
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: "#FF616161"
                }
                Text {
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.managePeriodsEmptySubtitle
                    font.pixelSize: 16
                    color: "#FF757575"
                }
            }

            PullToRefresh {
                id: refresher
                anchors.fill: parent
                visible: !page.state.loading && page.state.periods.count > 0
                color: page.blue
                onRefreshRequested: {
                    page.state.loadPeriods()
                    refresher.refreshing = false
                }
                ListView {
                    id: list
                    anchors.fill: parent
                    clip: true
                    topMargin: 8
                    bottomMargin: 90
                    spacing: 16
                    model: page.state.periods
                    delegate: PeriodCard {
                        id: periodCard
                        required property var row
                        x: 16
                        width: list.width - 32
                        period: row
                        // The card names its period by id: its place changes as others come and go.
                        onOpened: page.state.editPeriod(periodCard.row.id)
                        onArchiveTapped: page.state.toggleArchive(periodCard.row.id)
                        onDeleteTapped: page.state.deletePeriod(periodCard.row.id)
                    }
                }
            }
        }
    }

    component PeriodCard: AbstractButton {
        id: card
        property var period: ({})
        signal opened()
        signal archiveTapped()
        signal deleteTapped()
        readonly property bool archived: period.archived === true
        readonly property bool active: !archived && period.active === true
        readonly property color startColor: archived ? "#FFE0E0E0" : (active ? "#FF4CAF50" : page.blue)
        readonly property color endColor: archived ? "#FFBDBDBD" : (active ? "#FF66BB6A" : "#FF5BA3F5")
        implicitHeight: content.implicitHeight + 40
        onClicked: card.opened()

        background: Item {
            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 6
                anchors.leftMargin: 2
                anchors.rightMargin: 2
                anchors.bottomMargin: -6
                radius: 16
                color: Qt.rgba(card.startColor.r, card.startColor.g, card.startColor.b, 0.3)
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: card.startColor }
                    GradientStop { position: 1; color: card.endColor }
                }
            }
        }
        contentItem: Item {}

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: card.width - 40
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: card.period.name || ""
                    textFormat: Text.PlainText
                    // At the card's start, also for a left-to-right name in a mirrored card.
                    horizontalAlignment: Text.AlignLeft
                    color: "white"
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: card.active
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.3)
                    implicitWidth: badge.implicitWidth + 20
                    implicitHeight: badge.implicitHeight + 8
                    Row {
                        id: badge
                        anchors.centerIn: parent
                        spacing: 5
                        Rectangle { width: 6; height: 6; radius: 3; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: L10n.managePeriodsActiveBadge; color: "white"; font.pixelSize: 11; font.bold: true }
                    }
                }
            }
            Rectangle {
                Layout.topMargin: 12
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.2)
                implicitWidth: range.implicitWidth + 20
                implicitHeight: range.implicitHeight + 10
                Layout.maximumWidth: content.width
                Row {
                    id: range
                    anchors.centerIn: parent
                    spacing: 6
                    Text { text: "calendar_today"; font.family: AppTheme.iconFontFamily; font.pixelSize: 14; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    Text { textFormat: Text.PlainText; text: card.period.range || ""; color: "white"; font.pixelSize: 13; font.weight: Font.Medium }
                }
            }
            RowLayout {
                Layout.topMargin: 16
                spacing: 8
                AbstractButton {
                    id: archiveButton
                    implicitWidth: archiveRow.implicitWidth + 24
                    implicitHeight: 36
                    onClicked: card.archiveTapped()
                    background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, archiveButton.down ? 0.35 : 0.2) }
                    contentItem: Item {
                        Row {
                            id: archiveRow
                            anchors.centerIn: parent
                            spacing: 6
                            Text { text: card.archived ? "unarchive" : "archive"; font.family: AppTheme.iconFontFamily; font.pixelSize: 18; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: card.archived ? L10n.managePeriodsActionRestore : L10n.managePeriodsActionArchive; color: "white"; font.pixelSize: 14; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
                AbstractButton {
                    id: deleteButton
                    implicitWidth: 36
                    implicitHeight: 36
                    onClicked: card.deleteTapped()
                    background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, deleteButton.down ? 0.35 : 0.2) }
                    contentItem: Text {
                        text: "delete"
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 20
                        color: "#FFFFCDD2"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }

    AbstractButton {
        id: addButton
        objectName: "addPeriodButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: 60
        height: 60
        onClicked: page.state.addPeriod()
        background: Rectangle {
            radius: width / 2
            color: addButton.down ? Qt.darker(page.blue, 1.1) : page.blue
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: -4
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.15)
            }
        }
        contentItem: Text {
            text: "add"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 28
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    Component.onCompleted: page.state.loadPeriods()
}
