// The least crew facts: the driver and the gunners of the turrets.

#include "unitai/CAICinematic.h"

#include "unitai/CAITurret.h"
#include "units/CEntity.h"

// The id 0 stands for an empty driver's place as well as for a unit that has none.
uint32_t CAICinematic::GetDriverId() const
{
    return m_pDriver != nullptr ? m_pDriver->m_dwId : 0;
}

int CAICinematic::GetGunnerPlaceCount() const
{
    int nCount = 0;
    for (const CAITurret* pTurret : m_aTurrets)
        nCount += pTurret->GetGunnerPlaceCount();
    return nCount;
}

int CAICinematic::GetGunnerCount() const
{
    int nCount = 0;
    for (const CAITurret* pTurret : m_aTurrets)
        nCount += pTurret->GetGunnerCount();
    return nCount;
}

// Compares totals over the turrets only: a missing driver does not matter, and a unit with no
// gunner places is complete, as 0 equals 0.
bool CAICinematic::IsCrewComplete() const
{
    return GetGunnerCount() == GetGunnerPlaceCount();
}

// Goes by turret order, then by place; an empty place gives null and is passed over.
CEntity* CAICinematic::GetFirstGunner() const
{
    for (const CAITurret* pTurret : m_aTurrets)
        for (int i = 0; i < pTurret->GetGunnerPlaceCount(); ++i)
            if (CEntity* pGunner = pTurret->GetGunner(i))
                return pGunner;
    return nullptr;
}

// Each turret gets the whole amount, not a share of it.
void CAICinematic::AddGunnersExperience(float fAmount)
{
    for (CAITurret* pTurret : m_aTurrets)
        pTurret->AddGunnerExperience(fAmount);
}

// The first gunner speaks for the rest; -1 means nobody mans a turret.
int CAICinematic::GetGunnersOwner() const
{
    const CEntity* pGunner = GetFirstGunner();
    return pGunner != nullptr ? pGunner->m_nOwner : -1;
}
