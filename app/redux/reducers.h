#pragma once

#include "redux/app_state.h"

// Each reducer applies the actions of its enumeration to the state in place and returns the same
// state; other actions, and a payload of the wrong kind (logged), change nothing.
AppState &generalReducer(AppState &state, const Action &action);
AppState &profileReducer(AppState &state, const Action &action);
AppState &remoteReducer(AppState &state, const Action &action);
AppState &userReducer(AppState &state, const Action &action);

// userReducer, remoteReducer, generalReducer and profileReducer in this order.
AppState &reducers(AppState &state, const Action &action);
