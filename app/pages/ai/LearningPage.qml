import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Learning materials: the mind map and the flashcards, under tabs when both are there.
DocumentPageFrame {
    id: page
    property var documentData: ({})

    LearningPageState {
        id: doc
        data: page.documentData
    }

    readonly property int viewCount: (doc.showsMindMap ? 1 : 0) + (doc.showsFlashcards ? 1 : 0)
    title: doc.loaded ? L10n.learningPageMaterial : L10n.aiLoading

    Text {
        objectName: "errorText"
        visible: !doc.loaded
        anchors.centerIn: parent
        text: L10n.aiDataLoadError
        font: AppTypography.bodyLarge
        color: AppTheme.secondaryText
    }
    Text {
        objectName: "noContentText"
        visible: doc.loaded && page.viewCount === 0
        anchors.centerIn: parent
        text: L10n.aiNoContentAvailable
        font: AppTypography.bodyLarge
        color: AppTheme.secondaryText
    }

    ColumnLayout {
        visible: doc.loaded && page.viewCount > 0
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: tabs
            objectName: "tabs"
            visible: page.viewCount === 2
            Layout.fillWidth: true
            TabButton { text: L10n.aiMindMap }
            TabButton { text: L10n.aiFlashcards }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: page.viewCount === 2 ? tabs.currentIndex : (doc.showsMindMap ? 0 : 1)
            Loader {
                active: doc.showsMindMap
                sourceComponent: MindMapView {
                    mindMap: doc.mindMap
                    flashcards: doc.flashcards
                }
            }
            Loader {
                active: doc.showsFlashcards
                sourceComponent: FlashcardsView {
                    flashcards: doc.flashcards
                }
            }
        }
    }
}
