#include "unitai/CAITurret.h"

bool CAITurret::CanSlotAttack(int, CEntity*) const
{
    return false;
}

bool CAITurret::CanSlotHeal(int, CEntity*) const
{
    return false;
}

bool CAITurret::CanAttackEntity(CEntity*) const
{
    return false;
}

bool CAITurret::CanHealEntity(CEntity*) const
{
    return false;
}

bool CAITurret::CanEngage(CEntity*) const
{
    return false;
}

int CAITurret::FindSlotForTarget(CEntity*) const
{
    return -1;
}

bool CAITurret::CanWeaponAttack(int, CEntity*) const
{
    return false;
}

bool CAITurret::CanSlotReach(int, float, const CVector3&, const CEntity*) const
{
    return false;
}

bool CAITurret::CanReach(CEntity*) const
{
    return false;
}

int CAITurret::SelectSlot(bool, bool, const CVector3&, const CEntity*, float)
{
    return -1;
}

void CAITurret::ChooseWeapon() {}

void CAITurret::ChooseTarget() {}

void CAITurret::SetTarget(CEntity*) {}

bool CAITurret::CanFireAtNow(CEntity*)
{
    return false;
}

bool CAITurret::CanHealNowEntity(CEntity*)
{
    return false;
}

bool CAITurret::IsTargetInSectorRange() const
{
    return false;
}

int CAITurret::TestShotLine(int, CEntity*)
{
    return 0;
}

int CAITurret::TestShotLineToPoint(int, const CVector3&)
{
    return 0;
}

bool CAITurret::IsShotLineFreeCached(int, CEntity*)
{
    return false;
}

bool CAITurret::IsShotLineFree(CEntity*)
{
    return false;
}

bool CAITurret::IsShotLineFreeToPoint(const CVector3&)
{
    return false;
}

bool CAITurret::TestShotLineAny(CEntity*, bool& bFree)
{
    bFree = false;
    return false;
}
