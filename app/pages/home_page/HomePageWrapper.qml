import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillora

// The gate: a spinner while the start-up checks run, then the onboarding flow or the home page.
Item {
    id: gate
    readonly property HomePageWrapperState state: HomePageWrapperState {}

    BusyIndicator {
        anchors.centerIn: parent
        visible: gate.state.loading
        running: visible
        Material.accent: "#FF3B82F6"
    }

    Loader {
        anchors.fill: parent
        active: !gate.state.loading
        sourceComponent: gate.state.onboardingCompleted ? homeComponent : onboardingComponent
    }

    Component {
        id: homeComponent
        HomePage {}
    }
    Component {
        id: onboardingComponent
        OnboardingFlowPage {
            isLegacyMigrated: gate.state.hasLocalData
            onFinished: gate.state.finishOnboarding()
        }
    }

    Timer {
        id: startLater
        interval: 0
        onTriggered: gate.state.startAfterFirstFrame()
    }
    Component.onCompleted: startLater.start()
}
