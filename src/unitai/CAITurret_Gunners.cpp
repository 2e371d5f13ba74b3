// A turret's gunner places: who mans them, taking and freeing a place, ordering the gunners out,
// and what happens to them when the unit dies or gains experience.

#include "unitai/CAITurret.h"

#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"

// Works on a row of gunner places in which an empty place holds null, so each walk covers the
// whole row and skips the nulls. Taking a place fills the first empty entry, and freeing it sets
// the entry back to null. Ejecting frees the place and then detaches the gunner, while ordering
// out only sends a new behaviour and leaves the row alone. Killing works on a referenced copy of
// the row, since the row may change under it.
int CAITurret::GetGunnerCount() const
{
    int nCount = 0;
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
        if (m_aGunners.GetEntity(i) != nullptr)
            ++nCount;
    return nCount;
}

// The first gunner found answers for the whole crew; -1 means that no place is manned.
int CAITurret::GetGunnerPlayer() const
{
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
        if (const CEntity* pGunner = m_aGunners.GetEntity(i))
            return pGunner->m_nOwner;
    return -1;
}

bool CAITurret::IsGunner(const CEntity* pEntity) const
{
    return pEntity != nullptr && m_aGunners.Find(pEntity) >= 0;
}

// The outputs are written only on success, so on false the caller's values stay as they were.
bool CAITurret::GetGunnerPlaceData(const CEntity* pEntity, int& nBone, int& nAnimation, int& bHidden) const
{
    SGunnerSlot data;
    if (!m_aGunners.GetDataOf(pEntity, data))
        return false;
    nBone = data.m_aValues[0];
    nAnimation = data.m_aValues[1];
    bHidden = data.m_aValues[3];
    return true;
}

// With no empty place left the call does nothing and gives no sign of it.
void CAITurret::AddGunner(CEntity* pEntity)
{
    if (pEntity == nullptr)
        return;
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
        if (m_aGunners.GetEntity(i) == nullptr)
        {
            m_aGunners.SetEntity(i, pEntity);
            return;
        }
}

void CAITurret::RemoveGunner(const CEntity* pEntity)
{
    const int nPlace = pEntity != nullptr ? m_aGunners.Find(pEntity) : -1;
    if (nPlace >= 0)
        m_aGunners.SetEntity(nPlace, nullptr);
}

bool CAITurret::EjectGunner(CEntity* pEntity)
{
    if (pEntity == nullptr || pEntity->GetAICinematic() == nullptr || !IsGunner(pEntity))
        return false;
    // The place lets its reference go; the gunner lives on in the world.
    pEntity->AddRef();
    RemoveGunner(pEntity);
    pEntity->Detach(false);
    // Given back only after Detach, so the entity stays valid through both calls even if the place
    // held its last other reference.
    pEntity->Release();
    return true;
}

void CAITurret::OrderGunnersOut()
{
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->m_pOwner : nullptr;
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
    {
        CEntity* pGunner = m_aGunners.GetEntity(i);
        if (pGunner == nullptr || pGunner->GetAICinematic() == nullptr)
            continue;
        pGunner->GetAICinematic()->SetNewBehaviorOnEntity(tubOUT_GUNNER_PASSIVE, pOwner, false, 0, 0);
    }
}

void CAITurret::KillGunners(bool bHide)
{
    // Killing may reach back into this turret (a dying gunner leaves its place): walk a copy.
    CDynArray<CEntity*> aGunners(4);
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
        if (CEntity* pGunner = m_aGunners.GetEntity(i))
        {
            pGunner->AddRef();
            aGunners.Add(pGunner);
        }
    for (CEntity* pGunner : aGunners)
    {
        if (bHide)
            pGunner->SetAlpha(0.0f);
        // A gunner already dead or dying is not killed a second time, but is still hidden if asked
        // and still has its reference given back.
        if (!EntityRefs::IsDeadOrDying(pGunner))
        {
            pGunner->Kill(false);
            pGunner->Destroy();
        }
        pGunner->Release();
    }
}

void CAITurret::AddGunnerExperience(float fAmount)
{
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
    {
        CEntity* pGunner = m_aGunners.GetEntity(i);
        // Each living gunner gets the full amount, not a share: 10 points with three alive gives
        // 10 to each.
        if (pGunner != nullptr && !EntityRefs::IsDeadOrDying(pGunner))
            pGunner->AddExperience(fAmount);
    }
}
