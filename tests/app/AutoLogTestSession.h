#pragma once

// The recorder's tests start from a finished session with a plain header.

#include "app/AutoLogFormat.h"

inline AutoLogSession MakeTestSession(const AutoLogTime& time)
{
    AutoLogSession session;
    session.m_Time = time;
    session.m_sComputer = "forge";
    session.m_sConfiguration = "RETAIL";
    session.m_sPerson = "<nobody>";
    session.m_nCrashState = AUTOLOG_NOT_CRASHED;
    session.m_Snapshot.m_sPath = "Software\\Tarvel\\Castelon";
    return session;
}
