import QtQuick
import QtQuick.Layouts
import Quillora

// The frame shared by the generated-document pages: the background, an app bar with the back
// button and the title, and the page's content below.
Rectangle {
    id: frame
    property string title: ""
    default property alias content: body.data
    color: AppTheme.background

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            spacing: 4
            RoundIconButton {
                objectName: "backButton"
                Layout.leftMargin: 4
                glyph: LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                color: AppTheme.text
                onClicked: Sheet.close()
            }
            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                Layout.rightMargin: 16
                text: frame.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: AppTypography.titleLarge
                color: AppTheme.text
            }
        }
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
