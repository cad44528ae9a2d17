#pragma once

#include <QObject>

// A one-shot signal to await: whichever of several pieces of work finishes first fires it.
class Latch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isFired() const { return m_fired; }
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        emit fired();
    }
signals:
    void fired();

private:
    bool m_fired = false;
};
