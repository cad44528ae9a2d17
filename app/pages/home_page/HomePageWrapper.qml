import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillora

// The gate: a spinner while the start-up checks run, then the onboarding flow or the home page.
Item {
    id: gate
    readonly property HomePageWrapperState state: HomePageWrapperState {}

    KitBusyIndicator {
        anchors.centerIn: parent
        visible: gate.state.loading
        running: visible
        Material.accent: "#FF3B82F6"
    }

    // The home page or the onboarding, each by its file: only the QML of the one shown loads, and
    // only the page the gate chose is built, with its initial properties (the onboarding reads
    // isLegacyMigrated as it starts).
    Loader {
        id: content
        anchors.fill: parent
    }
    function showChosenPage() {
        if (String(gate.state.page) === "")
            content.source = ""
        else if (String(content.source) !== String(gate.state.page))
            content.setSource(gate.state.page, gate.state.pageProperties)
    }
    Connections {
        target: gate.state
        function onChanged() { gate.showChosenPage() }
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
    Component.onCompleted: {
        gate.showChosenPage()
        startLater.start()
    }
}
