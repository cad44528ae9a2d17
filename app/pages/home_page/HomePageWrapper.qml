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

    // The home page or the onboarding, each by its file: only the QML of the one shown loads.
    Loader {
        id: content
        anchors.fill: parent
        active: !gate.state.loading
        source: gate.state.onboardingCompleted ? "HomePage.qml" : "../onboarding/OnboardingFlowPage.qml"
    }
    Binding {
        target: content.item
        property: "isLegacyMigrated"
        value: gate.state.hasLocalData
        when: content.item !== null && !gate.state.onboardingCompleted
    }
    Connections {
        target: content.item
        ignoreUnknownSignals: true
        function onFinished() { gate.state.finishOnboarding() }
    }

    Timer {
        id: startLater
        interval: 0
        onTriggered: gate.state.startAfterFirstFrame()
    }
    Component.onCompleted: startLater.start()
}
