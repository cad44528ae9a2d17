/*
 * Holds the process-wide store, allocated once and not deleted here, and reduces each action
 * before signalling.
 */
#include "redux/app_store.h"

#include "redux/reducers.h"

AppStore::AppStore(QObject *parent) : QObject(parent)
{
}

AppStore &AppStore::instance()
{
    static AppStore *store = new AppStore();
    return *store;
}

void AppStore::dispatch(const Action &action)
{
    reducers(m_state, action);
    emit changed(m_state);
}
