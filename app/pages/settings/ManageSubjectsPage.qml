import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The subjects page: a coloured card per subject with edit and delete, and the add button. The
// view-model decides; this file lays out and forwards taps.
Item {
    id: page
    implicitHeight: 100000
    readonly property ManageSubjectsPageState state: ManageSubjectsPageState {}
    readonly property color purple: "#FF9C27B0"

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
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
            AbstractButton {
                id: back
                implicitWidth: 44
                implicitHeight: 44
                onClicked: Sheet.close()
                background: Rectangle {
                    radius: 12
                    color: AppTheme.surface
                    border.color: Qt.rgba(0, 0, 0, 0.05)
                }
                contentItem: Text {
                    text: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: AppTheme.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            Text {
                Layout.fillWidth: true
                text: L10n.manageSubjectsTitle
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.text
                elide: Text.ElideRight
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
                visible: !page.state.loading && page.state.subjects.count === 0
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "menu_book"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 80
                    color: "#FFBDBDBD"
                }
                Text {
                    Layout.topMargin: 24
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.manageSubjectsEmptyTitle
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: "#FF616161"
                }
                Text {
                    Layout.topMargin: 12
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.manageSubjectsEmptySubtitle
                    font.pixelSize: 16
                    color: "#FF757575"
                }
            }

            PullToRefresh {
                id: refresher
                anchors.fill: parent
                visible: !page.state.loading && page.state.subjects.count > 0
                color: page.purple
                onRefreshRequested: {
                    page.state.loadSubjects()
                    refresher.refreshing = false
                }
                ListView {
                    id: list
                    anchors.fill: parent
                    clip: true
                    topMargin: 8
                    bottomMargin: 90
                    spacing: 16
                    model: page.state.subjects
                    delegate: SubjectCard {
                        id: subjectCard
                        required property var row
                        x: 16
                        width: list.width - 32
                        subject: row
                        // The card names its subject by id: its place changes as others come and go.
                        onOpened: page.state.editSubject(subjectCard.row.id)
                        onDeleteTapped: page.state.deleteSubject(subjectCard.row.id)
                    }
                }
            }
        }
    }

    component SubjectCard: AbstractButton {
        id: card
        property var subject: ({})
        signal opened()
        signal deleteTapped()
        readonly property color tone: Qt.rgba(((subject.color >>> 16) & 255) / 255, ((subject.color >>> 8) & 255) / 255,
                                              (subject.color & 255) / 255, 1)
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
                color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.3)
            }
            Rectangle {
                anchors.fill: parent
                radius: 16
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: card.tone }
                    GradientStop { position: 1; color: Qt.rgba(card.tone.r, card.tone.g, card.tone.b, 0.8) }
                }
            }
        }
        contentItem: Item {}

        ColumnLayout {
            id: content
            x: 20
            y: 20
            width: card.width - 40
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                Rectangle {
                    Layout.preferredWidth: 56
                    Layout.preferredHeight: 56
                    radius: 28
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Text {
                        anchors.centerIn: parent
                        text: card.subject.initial || ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 26
                        font.bold: true
                    }
                }
                Text {
                    Layout.maximumWidth: content.width - 72 - link.implicitWidth
                    text: card.subject.name || ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                    font.letterSpacing: 0.3
                    elide: Text.ElideRight
                }
                SubjectAppLinkButton {
                    id: link
                    stableId: card.subject.stableId || ""
                    subjectName: card.subject.name || ""
                    iconColor: "white"
                    origin: "manage_subjects"
                    iconSize: 14
                }
                Item { Layout.fillWidth: true }
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8
                AbstractButton {
                    id: editButton
                    implicitWidth: editRow.implicitWidth + 24
                    implicitHeight: 36
                    onClicked: card.opened()
                    background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, editButton.down ? 0.35 : 0.2) }
                    contentItem: Item {
                        Row {
                            id: editRow
                            anchors.centerIn: parent
                            spacing: 6
                            Text { text: "edit"; font.family: AppTheme.iconFontFamily; font.pixelSize: 16; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                            Text { text: L10n.manageSubjectsEditAction; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
                AbstractButton {
                    id: deleteButton
                    implicitWidth: 40
                    implicitHeight: 40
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
        objectName: "addSubjectButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        width: 60
        height: 60
        onClicked: page.state.addSubject()
        background: Rectangle {
            radius: width / 2
            color: addButton.down ? Qt.darker(page.purple, 1.1) : page.purple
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

    Component.onCompleted: page.state.loadSubjects()
}
