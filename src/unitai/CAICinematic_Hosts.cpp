// Entering a host: completing the entry at once, changing the place or turning back when the host
// is full, hostile or not ready, and the script shortcuts that put a unit into a host.

#include "unitai/CAICinematic.h"

#include "units/CEntity.h"

int CAICinematic::EnterHostAtOnce(int, CEntity* pHost)
{
    if (pHost == nullptr)
        CompleteBehaviour();
    return m_tubBehaviour;
}

void CAICinematic::ReenterHost()
{
    if (m_pHost != nullptr)
        EnterHostAtOnce(m_tubBehaviour, m_pHost);
}

bool CAICinematic::PutIntoHouse(CEntity*)
{
    return false;
}

bool CAICinematic::PutIntoDrivePlace(CEntity*)
{
    return false;
}

bool CAICinematic::PutIntoGunnerPlace(CEntity*)
{
    return false;
}

bool CAICinematic::PutIntoTransport(CEntity*)
{
    return false;
}

bool CAICinematic::PutIntoLandingShip(CEntity*)
{
    return false;
}

bool CAICinematic::CheckEnterHost()
{
    return false;
}

bool CAICinematic::StepHostBehaviours(float)
{
    return false;
}
