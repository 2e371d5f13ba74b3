// Target choice: which of the enemies a unit sees it prefers, and the turret facts the ranking and
// the reactions ask.

#include "unitai/CAICinematic.h"

#include "unitai/CAITurret.h"
#include "units/CEntity.h"

CEntity* CAICinematic::ChooseTarget(const CDynArray<CEntity*>*, CEntityVector* pEngage, CEntityVector* pOther)
{
    if (pEngage != nullptr)
        pEngage->RemoveAll();
    if (pOther != nullptr)
        pOther->RemoveAll();
    return nullptr;
}

float CAICinematic::GetAngleToEntity(const CEntity*) const
{
    return 0.0f;
}

bool CAICinematic::IsTargetWithinReach(const CEntity*, const SNavPoint&) const
{
    return false;
}

bool CAICinematic::HasRangedTurret() const
{
    return false;
}

bool CAICinematic::IsAnyTurretFiring() const
{
    return false;
}

bool CAICinematic::CanHealAny() const
{
    return false;
}

bool CAICinematic::CanHealNow(const CEntity*) const
{
    return false;
}
