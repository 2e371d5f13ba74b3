// The unit AI's turret lookups: which of its turrets attacks, heals, holds or takes a weapon, or
// was built from a Turret block. Each asks the turrets in list order and gives the first.

#include "unitai/CAICinematic.h"

#include "core/AppHost.h"
#include "unitai/CAITurret.h"
#include "units/CEntity.h"

namespace
{
template <typename Test>
int FindFirstTurret(const CDynArray<CAITurret*>& aTurrets, Test test)
{
    for (int i = 0; i < aTurrets.GetSize(); ++i)
        if (test(*aTurrets[i]))
            return i;
    return -1;
}
} // namespace

int CAICinematic::FindTurretForTarget(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return -1;
    // The turret's tests read the entity only.
    CEntity* pTarget = const_cast<CEntity*>(pEntity);
    return FindFirstTurret(m_aTurrets,
                           [pTarget](const CAITurret& turret) { return turret.CanAttackEntity(pTarget); });
}

int CAICinematic::FindTurretToHeal(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return -1;
    CEntity* pTarget = const_cast<CEntity*>(pEntity);
    return FindFirstTurret(m_aTurrets,
                           [pTarget](const CAITurret& turret) { return turret.CanHealEntity(pTarget); });
}

int CAICinematic::FindTurretWithWeaponReady(int nWeapon) const
{
    if (nWeapon == -1)
        return -1;
    return FindFirstTurret(m_aTurrets,
                           [nWeapon](const CAITurret& turret) { return turret.HasWeaponReady(nWeapon); });
}

int CAICinematic::FindTurretToRefill(int nWeapon) const
{
    if (nWeapon == -1)
        return -1;
    return FindFirstTurret(m_aTurrets,
                           [nWeapon](const CAITurret& turret) { return turret.CanTakeAmmo(nWeapon); });
}

int CAICinematic::FindTurretWithSelectedWeapon() const
{
    return FindTurretWithWeaponReady(m_nSelectedWeapon);
}

CAITurret* CAICinematic::FindTurretByIndex(int nBlock) const
{
    for (CAITurret* pTurret : m_aTurrets)
        if (pTurret->m_nTurretIndex == nBlock)
            return pTurret;
    return nullptr;
}

void CAICinematic::UpdateWeaponEntities()
{
    if (g_pAppHost != nullptr && g_pAppHost->IsLoadingSavedGame())
        return;
    for (CAITurret* pTurret : m_aTurrets)
        pTurret->CreateWeaponEntities();
}
