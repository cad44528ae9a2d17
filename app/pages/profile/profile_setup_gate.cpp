#include "pages/profile/profile_setup_gate.h"

QCoro::Task<bool> ProfileSetupGate::ensure(QPointer<QObject>)
{
    co_return true;
}
