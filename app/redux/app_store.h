#pragma once

#include "redux/app_state.h"

#include <QObject>

// The single application store: it owns the state, runs the combined reducer on every dispatch
// within the caller's turn and then announces the (same, changed in place) state.
class AppStore : public QObject {
    Q_OBJECT

public:
    explicit AppStore(QObject *parent = nullptr);

    // The process-wide store, created on first use with the initial state.
    static AppStore &instance();

    const AppState &state() const { return m_state; }
    void dispatch(const Action &action);

signals:
    void changed(const AppState &state);

private:
    AppState m_state;
};
