#pragma once

// Connects the services to one another: the database's event changes to the widget payload, the
// notification and widget services to the event queries, the reset to the notification cancel.
// Services keep these as replaceable functions so that tests can give them fixtures instead.
void wireServices();
// Installs the sync engine of this device behind SyncService (done by wireServices; once).
void installSyncEngine();
// Stops and removes the sync engine, so that the next wireServices starts a fresh one (a new
// start of the app inside one process, as the walk tests do).
void uninstallSyncEngine();
