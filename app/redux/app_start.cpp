#include "redux/app_start.h"

AppStart &AppStart::instance()
{
    static AppStart start;
    return start;
}

void AppStart::begin()
{
    ++m_number;
    m_decision.reset();
    m_claimed = 0;
}

void AppStart::decideGate(GateDecision decision)
{
    m_decision = decision;
    emit gateDecided();
}

bool AppStart::claim(Work work)
{
    const unsigned bit = 1u << unsigned(work);
    if (m_claimed & bit)
        return false;
    m_claimed |= bit;
    return true;
}
