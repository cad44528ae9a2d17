import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The account and sync page: the account status card, then either the link/sign-in card (an
// anonymous account) or the sign-out card (an e-mail account). The view-model decides; this file
// lays out and forwards taps.
Item {
    id: page
    // Fills the window when shown as a full-screen page.
    implicitHeight: 100000
    // 0 = create account (link), 1 = sign in.
    property int initialMode: 0
    readonly property AccountSyncPageState state: AccountSyncPageState { initialMode: page.initialMode }
    readonly property color blue: "#FF2196F3"
    readonly property color grey: "#FF9E9E9E"

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }

    component HeaderButton: AbstractButton {
        id: headerButton
        property string glyph: ""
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
            color: AppTheme.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    component Card: Rectangle {
        radius: 16
        color: AppTheme.surface
        border.color: AppTheme.cardBorder
        border.width: 1
    }

    component SectionTitle: Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 8
        font.pixelSize: 16
        font.weight: Font.Bold
        color: AppTheme.text
        wrapMode: Text.WordWrap
    }

    component ModeChip: AbstractButton {
        id: chip
        property bool selected: false
        property string label: ""
        implicitHeight: 40
        Layout.fillWidth: true
        background: Rectangle {
            radius: 20
            color: chip.selected ? page.blue : "#FFF1F4F8"
            border.color: chip.selected ? page.blue : "#FFDDE3EA"
            Behavior on color { ColorAnimation { duration: 160 } }
            Behavior on border.color { ColorAnimation { duration: 160 } }
        }
        contentItem: Text {
            text: chip.label
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: chip.selected ? "white" : AppTheme.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Behavior on color { ColorAnimation { duration: 160 } }
        }
    }

    component LabeledField: TextField {
        id: field
        property string label: ""
        Layout.fillWidth: true
        leftPadding: 14
        rightPadding: 14
        topPadding: 24
        bottomPadding: 10
        font.pixelSize: 16
        color: AppTheme.text
        background: Rectangle {
            radius: 12
            color: "white"
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? page.blue : "#FFBDBDBD"
        }
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: parent.right
            anchors.rightMargin: 14
            y: 6
            text: field.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: field.activeFocus ? page.blue : "#FF757575"
            horizontalAlignment: Text.AlignLeft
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
            Layout.bottomMargin: 12
            spacing: 16
            HeaderButton {
                glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                onClicked: Sheet.close()
            }
            // Takes a second line where a language needs it.
            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: L10n.accountSyncHeaderTitle
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.bold: true
                color: AppTheme.text
                wrapMode: Text.Wrap
            }
        }

        Flickable {
            id: scroller
            PlaceKeeper { flickable: scroller }
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: body.implicitHeight + 8 + 24
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: body
                x: 16
                y: 8
                width: scroller.width - 32
                spacing: 0

                // 1. Account status.
                Card {
                    Layout.fillWidth: true
                    implicitHeight: status.implicitHeight + 32
                    RowLayout {
                        id: status
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 14
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 48
                            implicitHeight: 48
                            radius: 24
                            color: Qt.rgba(statusIcon.color.r, statusIcon.color.g, statusIcon.color.b, 0.12)
                            Text {
                                id: statusIcon
                                anchors.centerIn: parent
                                text: page.state.anonymous ? "person_outline" : "verified_user"
                                color: page.state.anonymous ? page.grey : page.blue
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 26
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            Text {
                                Layout.fillWidth: true
                                text: L10n.accountSyncStatusTitle
                                font.pixelSize: 17
                                font.weight: Font.Bold
                                color: AppTheme.text
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                Layout.fillWidth: true
                                text: page.state.uidLine
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: AppTheme.secondaryText
                                wrapMode: Text.WrapAnywhere
                            }
                            Text {
                                Layout.fillWidth: true
                                text: page.state.typeLine
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: AppTheme.secondaryText
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: !page.state.anonymous
                                text: page.state.emailLine
                                textFormat: Text.PlainText
                                font.pixelSize: 13
                                color: AppTheme.secondaryText
                                wrapMode: Text.WrapAnywhere
                            }
                        }
                    }
                }

                Item { implicitHeight: 16 }

                // 2a. Anonymous account: link or sign in.
                SectionTitle {
                    visible: page.state.anonymous
                    text: L10n.accountSyncMultiDeviceSectionTitle
                }
                Card {
                    visible: page.state.anonymous
                    Layout.fillWidth: true
                    implicitHeight: linkCard.implicitHeight + 32
                    ColumnLayout {
                        id: linkCard
                        x: 16
                        y: 16
                        width: parent.width - 32
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 12
                            Text {
                                text: "sync"
                                color: page.blue
                                font.family: AppTheme.iconFontFamily
                                font.pixelSize: 26
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: L10n.accountSyncLinkCardTitle
                                    font.pixelSize: 16
                                    font.weight: Font.Bold
                                    color: AppTheme.text
                                    wrapMode: Text.WordWrap
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: L10n.accountSyncLinkCardSubtitle
                                    font.pixelSize: 13
                                    color: AppTheme.secondaryText
                                    wrapMode: Text.WordWrap
                                }
                            }
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 16
                            spacing: 8
                            ModeChip {
                                label: L10n.accountSyncModeCreateAccount
                                selected: !page.state.loginMode
                                onClicked: page.state.selectMode(0)
                            }
                            ModeChip {
                                label: L10n.accountSyncModeLogin
                                selected: page.state.loginMode
                                onClicked: page.state.selectMode(1)
                            }
                        }
                        LabeledField {
                            id: emailField
                            objectName: "accountEmail"
                            Layout.topMargin: 16
                            label: L10n.accountSyncEmailLabel
                            text: page.state.email
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            onTextEdited: page.state.email = text
                        }
                        LabeledField {
                            id: passwordField
                            objectName: "accountPassword"
                            Layout.topMargin: 12
                            label: L10n.accountSyncPasswordLabel
                            text: page.state.password
                            echoMode: page.state.passwordHidden ? TextInput.Password : TextInput.Normal
                            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                            rightPadding: page.LayoutMirroring.enabled ? 14 : 52
                            leftPadding: page.LayoutMirroring.enabled ? 52 : 14
                            onTextEdited: page.state.password = text
                            AbstractButton {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 48
                                height: 48
                                onClicked: page.state.togglePasswordHidden()
                                contentItem: Text {
                                    text: page.state.passwordHidden ? "visibility" : "visibility_off"
                                    color: "#FF757575"
                                    font.family: AppTheme.iconFontFamily
                                    font.pixelSize: 22
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                }
                            }
                        }
                        AbstractButton {
                            id: forgotButton
                            Layout.alignment: Qt.AlignRight
                            Layout.topMargin: 4
                            implicitHeight: 40
                            implicitWidth: forgotLabel.implicitWidth + 16
                            enabled: !page.state.busy
                            onClicked: page.state.forgotPassword()
                            contentItem: Text {
                                id: forgotLabel
                                text: L10n.accountSyncForgotPassword
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                                color: forgotButton.enabled ? page.blue : page.grey
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                        AbstractButton {
                            id: actionButton
                            objectName: "accountSubmit"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            implicitHeight: 52
                            enabled: !page.state.busy
                            onClicked: page.state.submit()
                            background: Rectangle {
                                radius: 14
                                color: actionButton.enabled
                                       ? (actionButton.down ? Qt.darker(page.blue, 1.1) : page.blue)
                                       : Qt.lighter(page.blue, 1.4)
                            }
                            contentItem: Item {
                                KitBusyIndicator {
                                    anchors.centerIn: parent
                                    width: 28
                                    height: 28
                                    running: page.state.busy
                                    visible: running
                                    Material.accent: "white"
                                }
                                Text {
                                    anchors.fill: parent
                                    anchors.leftMargin: 12
                                    anchors.rightMargin: 12
                                    visible: !page.state.busy
                                    text: page.state.actionText
                                    textFormat: Text.PlainText
                                    color: "white"
                                    font.pixelSize: 16
                                    font.weight: Font.Bold
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                            }
                        }
                        Text {
                            Layout.fillWidth: true
                            Layout.topMargin: 12
                            text: page.state.hint
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: page.grey
                            wrapMode: Text.WordWrap
                        }
                    }
                }

                // 2b. E-mail account: the session.
                SectionTitle {
                    visible: !page.state.anonymous
                    text: L10n.accountSyncSessionSectionTitle
                }
                AbstractButton {
                    id: signOutCard
                    visible: !page.state.anonymous
                    Layout.fillWidth: true
                    implicitHeight: signOutRow.implicitHeight + 32
                    onClicked: page.state.signOutTapped()
                    background: Card {
                        color: signOutCard.down ? "#FFF5F5F5" : AppTheme.surface
                    }
                    contentItem: Item {}
                    RowLayout {
                        id: signOutRow
                        x: 16
                        y: 16
                        width: signOutCard.width - 32
                        spacing: 14
                        Text {
                            text: "logout"
                            color: "#FFF44336"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 26
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: L10n.accountSyncSignOutTitle
                                font.pixelSize: 16
                                font.weight: Font.Bold
                                color: AppTheme.text
                                wrapMode: Text.WordWrap
                            }
                            Text {
                                Layout.fillWidth: true
                                text: L10n.accountSyncSignOutSubtitle
                                font.pixelSize: 13
                                color: AppTheme.secondaryText
                                wrapMode: Text.WordWrap
                            }
                        }
                        KitBusyIndicator {
                            visible: page.state.busy
                            running: visible
                            implicitWidth: 28
                            implicitHeight: 28
                        }
                        Text {
                            visible: !page.state.busy
                            text: page.LayoutMirroring.enabled ? "chevron_left" : "chevron_right"
                            color: page.grey
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 24
                        }
                    }
                }
            }
        }
    }
}
