import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The camera try-out of the AI trial, shown full screen: it opens the camera by itself, sends the
// photo to the AI and shows the solution; a refused camera shows how to allow it, a failure shows
// the tired hamster. Closing (or no photo) gives false; the solution seen, or the error's button,
// gives true.
Item {
    id: page
    objectName: "trialCameraPage"
    implicitHeight: Window.window ? Window.window.height : 800
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    readonly property TrialCameraFlowPageState state: TrialCameraFlowPageState {}
    readonly property string flow: state.flowState
    property bool entered: OnboardingMotion.reducedMotion

    Connections {
        target: page.state
        function onFinished(completed) { page.Sheet.close(completed) }
    }
    // After the first frame: the entrance, and the camera.
    Timer {
        interval: 0
        running: true
        onTriggered: {
            page.entered = true
            page.state.openCamera()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground { anchors.fill: parent; color: "#FFA855F7"; gridOpacity: 0.08; spacing: 25 }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            RoundIconButton {
                objectName: "trialCameraClose"
                glyph: "close"
                onClicked: page.Sheet.close(false)
            }
            Text {
                Layout.fillWidth: true
                text: L10n.onboardingTrialAICameraTitle
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.bold: true
                color: "#FF2C3E50"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Item { Layout.preferredWidth: 40 }
        }

        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: Math.max(height, body.implicitHeight + 48)
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            EntranceItem {
                id: body
                x: 24
                width: parent.width - 48
                height: Math.max(parent.height, implicitHeight)
                implicitHeight: flowBody.implicitHeight + 48
                shown: page.entered
                slideFraction: 0.12
                fadeDuration: 500
                slideDuration: 500
                fadeEasing: Easing.OutQuad

                ColumnLayout {
                    id: flowBody
                    width: body.width
                    y: Math.max(24, (body.height - implicitHeight) / 2)
                    spacing: 14

                    Image {
                        objectName: "trialCameraPhoto"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 200
                        visible: page.flow === "loading" && source != ""
                        source: page.state.photo
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        clip: true
                    }
                    MascotWidget {
                        Layout.alignment: Qt.AlignHCenter
                        size: page.flow === "ready" ? 140 : page.flow === "loading" ? 120 : 130
                        mascotState: page.flow === "ready" ? MascotPose.AiPowered
                            : page.flow === "loading" ? MascotPose.Thinking : MascotPose.Sad
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: page.flow !== "loading"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: page.flow === "ready" ? L10n.onboardingTrialCameraTitleFallback
                            : page.flow === "error" ? L10n.onboardingTrialCameraErrorTitle
                            : L10n.onboardingTrialCameraPermissionTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.bold: true
                        color: "#FF2C3E50"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: page.flow !== "loading"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: page.flow === "ready" ? L10n.onboardingTrialCameraSubtitleFallback
                            : page.flow === "error" ? L10n.onboardingTrialCameraErrorSubtitle
                            : page.state.permanentlyDenied ? L10n.onboardingTrialCameraPermissionPermanentlyDenied
                            : L10n.onboardingTrialCameraPermissionDenied
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        color: "#FF5D6D7E"
                    }
                    FadingText {
                        objectName: "trialCameraLoadingMessage"
                        Layout.fillWidth: true
                        visible: page.flow === "loading"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: page.state.loadingMessage
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: Font.DemiBold
                        color: "#FF2C3E50"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: page.flow === "loading"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: L10n.onboardingTrialCameraLoadingWait
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#FF7F8C8D"
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            spacing: 4
            AbstractButton {
                id: action
                objectName: "trialCameraAction"
                Layout.fillWidth: true
                implicitHeight: 56
                enabled: page.flow !== "loading"
                onClicked: {
                    if (page.flow === "error")
                        page.Sheet.close(true)
                    else if (page.flow === "permissionDenied" && page.state.permanentlyDenied)
                        page.state.openSettings()
                    else
                        page.state.openCamera()
                }
                background: Rectangle {
                    radius: 16
                    color: action.down ? Qt.darker("#FFA855F7", 1.1) : "#FFA855F7"
                    opacity: action.enabled ? 1 : 0.6
                }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    KitBusyIndicator {
                        visible: page.flow === "loading"
                        running: visible
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        Material.accent: "white"
                    }
                    Text {
                        text: page.flow === "loading" ? L10n.onboardingTrialCameraBtnLoading
                            : page.flow === "error" ? L10n.onboardingTrialChatBtnError
                            : page.flow === "permissionDenied"
                                ? (page.state.permanentlyDenied ? L10n.onboardingTrialCameraBtnSettings
                                                                : L10n.onboardingTrialCameraBtnRetry)
                            : L10n.onboardingTrialCameraBtnOpen
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.DemiBold
                        color: "white"
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            AbstractButton {
                objectName: "trialCameraBack"
                Layout.alignment: Qt.AlignHCenter
                visible: page.flow === "permissionDenied"
                implicitHeight: 40
                implicitWidth: backLabel.implicitWidth + 32
                onClicked: page.Sheet.close(false)
                contentItem: Text {
                    id: backLabel
                    text: L10n.onboardingTrialCameraBtnBack
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "#FF757575"
                }
            }
        }
    }
}
