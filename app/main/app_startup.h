#pragma once

#include <QCoro/QCoroTask>

// The app's start in two halves. prepareFirstFrame runs before any window exists: it decides
// whether the cloud can be used (AppFlags) and dispatches the first-frame language to the store.
// initializeApp runs once the first frame is up and nothing waits for it: the widget app group,
// the notifications and the daily homework check; the cloud session steps are skipped in
// restricted mode.
QCoro::Task<void> prepareFirstFrame();
QCoro::Task<void> initializeApp();

// Applies the language of the cloud user record when this device has none saved (half a second
// after start, once signed in). Never throws.
QCoro::Task<void> checkRemoteLanguage();

// Unless restricted: starts the remote configuration and passes every sign-in change to analytics.
class QObject;
void startCloudListeners(QObject *owner);
