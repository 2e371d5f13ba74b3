// Reactions to attack: what a hit unit does, how it calls its friends and how often it raises the
// alarm while enemies are in sight.

#include "unitai/CAICinematic.h"

#include "units/CEntity.h"

float CAICinematic::OnDamaged(CEntity*, const CVector3&, float fDamage, int, int)
{
    return fDamage;
}

void CAICinematic::ReactToAttack(CEntityVector*, const CVector3*, bool, bool) {}

void CAICinematic::AlertFriends(CEntityVector*, const CVector3*, bool) {}

void CAICinematic::UpdateAlarm(float) {}

void CAICinematic::DropAndDestroyCarried(bool) {}

void CAICinematic::FleeFrom(CEntity*, const CVector3*) {}

void CAICinematic::StartOwnBehaviour(int nCode)
{
    SetBehaviour(nCode);
}
