#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QVariantList>

// What a screen shows through the properties one change signal announces, taken before a reload
// so that the signal goes out only when the reload changed any of them. A list announced for
// nothing is built anew on screen all the same: its rows go, and a finger pressing one of them
// (a student tapping while sync writes rows that look the same) loses its tap.
class ShownState {
public:
    template<typename Signal>
    ShownState(const QObject *object, Signal signal)
        : ShownState(object, QMetaMethod::fromSignal(signal))
    {
    }
    ShownState(const QObject *object, const QMetaMethod &signal);

    // Whether any announced property now reads otherwise than when this was taken.
    bool changed() const;

    // The announced properties' values, in declaration order.
    static QVariantList read(const QObject *object, const QMetaMethod &signal);

private:
    const QObject *m_object;
    QMetaMethod m_signal;
    QVariantList m_before;
};
