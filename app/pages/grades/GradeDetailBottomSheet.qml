import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The grades of one subject in a bottom sheet: header with average and trend, category tabs, chart
// and legend, and the grade cards. GradeDetailSheetModel decides; this file lays it out.
Item {
    id: sheet
    // Ids arrive as text.
    property string subjectId: ""
    property string stableId: ""
    property string subjectName: ""
    property color subjectColor: "#FF2196F3"
    property string periodId: ""
    property string gradeSystem: "decimal10"

    implicitHeight: (Window.height > 0 ? Window.height : 800) * 0.85

    GradeDetailSheetModel {
        id: detail
        subjectId: sheet.subjectId
        stableId: sheet.stableId
        subjectName: sheet.subjectName
        subjectColor: sheet.subjectColor
        periodId: sheet.periodId
        gradeSystem: sheet.gradeSystem
    }
    Component.onCompleted: detail.start()

    function tint(color, alpha) { return Qt.rgba(color.r, color.g, color.b, alpha) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            implicitHeight: headerRow.implicitHeight + 40
            radius: 20
            color: "white"
            border.color: sheet.tint(sheet.subjectColor, 0.2)
            border.width: 1.5
            RowLayout {
                id: headerRow
                anchors.fill: parent
                anchors.margins: 20
                spacing: 16
                Rectangle {
                    implicitWidth: 56
                    implicitHeight: 56
                    radius: 16
                    color: sheet.tint(sheet.subjectColor, 0.15)
                    border.color: sheet.tint(sheet.subjectColor, 0.3)
                    border.width: 1
                    Text {
                        anchors.centerIn: parent
                        text: detail.subjectLetter
                        textFormat: Text.PlainText
                        font.pixelSize: 24
                        font.weight: Font.Bold
                        color: sheet.subjectColor
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            Layout.fillWidth: implicitWidth > width
                            Layout.maximumWidth: implicitWidth
                            text: sheet.subjectName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 14
                            font.pixelSize: 20
                            font.weight: Font.Bold
                            color: Qt.rgba(0, 0, 0, 0.87)
                        }
                        SubjectAppLinkButton {
                            stableId: sheet.stableId
                            subjectName: sheet.subjectName
                            iconColor: sheet.subjectColor
                            origin: "grade_detail"
                            iconSize: 18
                        }
                        Item { Layout.fillWidth: true }
                    }
                    RowLayout {
                        visible: detail.hasAverage
                        spacing: 8
                        Text {
                            text: L10n.averageLabel + ": \u200E" + detail.averageLabel
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: "#FF616161"
                        }
                        Text {
                            text: detail.trend > 0 ? "trending_up" : detail.trend < 0 ? "trending_down" : "trending_flat"
                            textFormat: Text.PlainText
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 16
                            color: detail.trend > 0 ? "#FF4CAF50" : detail.trend < 0 ? "#FFF44336" : "#FF9E9E9E"
                        }
                    }
                }
                Rectangle {
                    visible: detail.hasAverage
                    implicitWidth: averageBadge.implicitWidth + 32
                    implicitHeight: averageBadge.implicitHeight + 20
                    radius: 16
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: detail.averageGradient[0] }
                        GradientStop { position: 1; color: detail.averageGradient[detail.averageGradient.length - 1] }
                    }
                    Text {
                        id: averageBadge
                        anchors.centerIn: parent
                        text: "\u200E" + detail.averageLabel
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
            }
        }

        // Tabs.
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            implicitHeight: 48
            radius: 24
            color: "#FFF5F5F5"
            border.color: "#FFEEEEEE"
            border.width: 1
            RowLayout {
                anchors.fill: parent
                anchors.margins: 4
                spacing: 0
                Repeater {
                    model: [L10n.all, L10n.gradeCategoryWritten, L10n.gradeCategoryOral, L10n.gradeCategoryPractical]
                    delegate: Rectangle {
                        required property string modelData
                        required property int index
                        readonly property bool selected: detail.tabIndex === index
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        radius: 20
                        color: selected ? sheet.subjectColor : "transparent"
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 4
                            anchors.rightMargin: 4
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            text: parent.modelData
                            textFormat: Text.PlainText
                            // A label longer than its quarter of the bar ("Практическая") gets
                            // smaller letters rather than an ellipsis.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 9
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            font.weight: parent.selected ? Font.Bold : Font.DemiBold
                            color: parent.selected ? "white" : "#FF757575"
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: detail.tabIndex = parent.index
                        }
                    }
                }
            }
        }

        GradesChart {
            visible: !detail.loading
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            grades: detail.shownGrades
            single: detail.singleGrade
            subjectColor: sheet.subjectColor
            gradeSystem: detail.gradeSystem
        }

        Row {
            visible: !detail.loading && detail.shownCount >= 2
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
            spacing: 12
            Repeater {
                model: detail.legend
                delegate: Row {
                    required property var modelData
                    spacing: 4
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        radius: 6
                        color: parent.modelData.color
                        border.color: "white"
                        border.width: 2
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: parent.modelData.label
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: "#FF616161"
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            KitBusyIndicator {
                anchors.centerIn: parent
                running: detail.loading
                visible: running
            }
            ColumnLayout {
                visible: !detail.loading && detail.shownCount === 0
                anchors.centerIn: parent
                spacing: 16
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "inbox"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 64
                    color: "#FFBDBDBD"
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: L10n.gradesEmptyCategory
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    color: "#FF757575"
                }
            }
            ListView {
                visible: !detail.loading && detail.shownCount > 0
                anchors.fill: parent
                clip: true
                topMargin: 16
                leftMargin: 16
                rightMargin: 16
                bottomMargin: 80
                model: detail.cards
                delegate: GradeCard {
                    id: gradeCard
                    required property var row
                    required property int index
                    objectName: "gradeCard_" + index
                    width: ListView.view.width - 32
                    card: row
                    // The card names its grade by id: a row's place changes as others come and go.
                    onEditRequested: detail.editTapped(gradeCard.row.id)
                    onDeleteRequested: detail.deleteSwiped(gradeCard.row.id)
                    Connections {
                        target: detail
                        function onCardRestored(id) {
                            if (id === gradeCard.row.id)
                                gradeCard.reset()
                        }
                    }
                }
            }
        }
    }
}
