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
    endLanguageCheck(m_number);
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

void AppStart::beginLanguageCheck()
{
    m_languageCheckRunning = true;
}

void AppStart::endLanguageCheck(quint64 start)
{
    if (start != m_number || !m_languageCheckRunning)
        return;
    m_languageCheckRunning = false;
    emit languageCheckEnded();
}
