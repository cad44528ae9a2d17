/*
 * Reads every property whose notify signal is the given one, once at construction and again in
 * changed(), and compares the two lists. The object is held by plain pointer and must outlive the
 * ShownState.
 */
#include "utils/shown_state.h"

#include <QMetaProperty>

ShownState::ShownState(const QObject *object, const QMetaMethod &signal)
    : m_object(object)
    , m_signal(signal)
    , m_before(read(object, signal))
{
}

bool ShownState::changed() const
{
    return read(m_object, m_signal) != m_before;
}

QVariantList ShownState::read(const QObject *object, const QMetaMethod &signal)
{
    QVariantList values;
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal() && property.notifySignal() == signal)
            values << property.read(object);
    }
    return values;
}
