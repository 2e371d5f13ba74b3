// The host reactions that the goal rules call when a unit reaches a door, the inside of its host
// or the end of a visit. These are their least forms: the work behaviours and the hosts that take
// units in replace them.

#include "unitai/CAICinematic.h"

void CAICinematic::OnReachHouse()
{
    if (m_MovingStateInHouse == mshAPPROACH)
        m_MovingStateInHouse = mshLEAVE;
}

void CAICinematic::EnterHost()
{
    CompleteBehaviour();
}

void CAICinematic::EndHouseVisit()
{
    CompleteBehaviour();
}

void CAICinematic::OnArrive() // TEMP
{
    CompleteBehaviour();
}
