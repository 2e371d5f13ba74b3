// The host reactions that the goal rules call when a unit reaches a door, the inside of its host
// or the end of a visit. The door and the end of a visit are least forms until the work behaviours
// come; the inside is the host's entry (CAICinematic_Hosts.cpp).

#include "unitai/CAICinematic.h"

void CAICinematic::OnReachHouse()
{
    if (m_MovingStateInHouse == mshAPPROACH)
        m_MovingStateInHouse = mshLEAVE;
}

void CAICinematic::EnterHost()
{
    EnterHostAtOnce(m_tubBehaviour, m_pHost);
}

void CAICinematic::EndHouseVisit()
{
    CompleteBehaviour();
}
