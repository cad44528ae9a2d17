import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The grades tab's body: general average header, period row, subject cards or the empty state.
PaperTextureOverlay {
    id: content
    property real bottomInset: 100
    readonly property GradesPageState state: GradesPageState {}
    textureOpacity: 0.15

    KitBusyIndicator {
        anchors.centerIn: parent
        running: content.state.loading
        visible: running
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !content.state.loading
        spacing: 0

        // General average.
        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 20
            implicitHeight: Math.max(headerText.implicitHeight, 130) + 48
            radius: 20
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: content.state.headerGradient[0] }
                GradientStop { position: 1; color: content.state.headerGradient[content.state.headerGradient.length - 1] }
            }
            RowLayout {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 8
                ColumnLayout {
                    id: headerText
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: L10n.gradesGeneralAverage
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.family: AppTypography.handwrittenFamily(text)
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.9)
                    }
                    Text {
                        // A left-to-right mark keeps labels such as "7-" in order in right-to-left languages.
                        text: "\u200E" + content.state.averageText
                        textFormat: Text.PlainText
                        font.pixelSize: 48
                        font.weight: Font.Bold
                        lineHeight: 1.0
                        color: "white"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: content.state.averageDescription !== ""
                        text: content.state.averageDescription
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: 14
                        color: Qt.rgba(1, 1, 1, 0.7)
                    }
                }
                MascotWidget {
                    Layout.alignment: Qt.AlignVCenter
                    size: 130
                    mascotState: content.state.mascotPose
                }
            }
        }

        RowLayout {
            visible: content.state.showPeriodRow
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 16
            spacing: 8
            PeriodFilterDropdown {
                Layout.fillWidth: true
                periods: content.state.periods
                currentIndex: content.state.periodIndex
                onPeriodChosen: function(index) { content.state.periodChosen(index) }
            }
            Rectangle {
                implicitWidth: 48
                implicitHeight: 48
                radius: 24
                color: periodsTap.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
                Accessible.role: Accessible.Button
                Accessible.name: L10n.settingsSchoolPeriodsTitle
                Text {
                    anchors.centerIn: parent
                    text: "date_range"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 24
                    color: "#FF1976D2"
                }
                MouseArea {
                    id: periodsTap
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: content.state.managePeriodsTapped()
                }
                ToolTip.visible: periodsTap.containsMouse
                ToolTip.text: L10n.settingsSchoolPeriodsTitle
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Empty state, a little above the middle.
            ColumnLayout {
                visible: content.state.empty
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -parent.height * 0.12
                width: parent.width - 48
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "school"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 80
                    color: "#FFBDBDBD"
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.gradesEmptyTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: "#FF757575"
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: L10n.gradesEmptySubtitle
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    color: "#FF9E9E9E"
                }
            }

            ListView {
                id: gradeList
                visible: !content.state.empty
                anchors.fill: parent
                clip: true
                model: content.state.subjectCards
                PlaceKeeper { flickable: gradeList }
                leftMargin: 20
                rightMargin: 20
                bottomMargin: content.bottomInset
                spacing: 16
                delegate: SubjectGradeCard {
                    id: subjectCard
                    required property var row
                    width: ListView.view.width - 40
                    subject: row
                    onTapped: content.state.subjectTapped(subjectCard.row.id)
                }
            }
        }
    }
}
