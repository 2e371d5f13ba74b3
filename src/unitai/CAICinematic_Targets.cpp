// Target choice: which of the enemies a unit sees it prefers, and the turret and geometry facts the
// ranking, the reactions and the idle blocks ask. Nothing here draws a random number.

#include "unitai/CAICinematic.h"

#include "core/Geometry2D.h"
#include "movement/EntityReach.h"
#include "movement/PlaceTests.h"
#include "unitai/CAITurret.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"
#include "units/UnitLife.h"

#include <cmath>
#include <cstring>

namespace
{
// The ranking key of a candidate, kept in the data part of a ranked list's record.
struct SRankKey
{
    int32_t m_nCanFire = 0;
    float m_fDistanceSq = 0.0f;
    float m_fStrength = 0.0f;
    uint8_t m_bInReach = 0;
};

SContactRecord ToRecord(const SRankKey& key)
{
    SContactRecord record;
    record.m_anValues[0] = key.m_nCanFire;
    std::memcpy(&record.m_anValues[1], &key.m_fDistanceSq, sizeof(float));
    std::memcpy(&record.m_anValues[2], &key.m_fStrength, sizeof(float));
    record.m_byFlag = key.m_bInReach;
    return record;
}

SRankKey FromRecord(const SContactRecord& record)
{
    SRankKey key;
    key.m_nCanFire = record.m_anValues[0];
    std::memcpy(&key.m_fDistanceSq, &record.m_anValues[1], sizeof(float));
    std::memcpy(&key.m_fStrength, &record.m_anValues[2], sizeof(float));
    key.m_bInReach = record.m_byFlag;
    return key;
}

// Every building, tower, wall piece and gate, and the stationary artillery.
bool IsBuildingClass(int nClass)
{
    return nClass == ucFARM || (nClass >= 3 && nClass <= 20) || nClass == 26 ||
           (nClass >= 32 && nClass <= 36);
}

// What a human player's soldier leaves to its towers and machines: wall pieces, light and heavy
// towers and gates.
bool IsFortificationClass(int nClass)
{
    return (nClass >= 32 && nClass <= 36) || nClass == 11 || nClass == 12;
}

// Siege weapons go for buildings.
bool IsSiegeClass(int nClass)
{
    return nClass == 27 || nClass == 26;
}

float FoldDegrees(float fDegrees)
{
    float f = std::fmod(fDegrees, 360.0f);
    if (f > 180.0f)
        f -= 360.0f;
    else if (f <= -180.0f)
        f += 360.0f;
    return f;
}

// What the comparisons read of a ranked entry besides its key, kept once per entry. The angle
// decides only between two entries in reach at nearly the same distance, and its arc tangent
// costs more than the rest of the key: it is measured the first time a comparison needs it.
struct SRankExtra
{
    CEntity* m_pEntity;
    int32_t m_nClass;
    float m_fAngle;
    bool m_bAngleKnown;

    float GetAngle(const CAICinematic& ai)
    {
        if (!m_bAngleKnown)
        {
            m_fAngle = ai.GetAngleToEntity(m_pEntity);
            m_bAngleKnown = true;
        }
        return m_fAngle;
    }
};

// The ranking's own scratch, parallel to the two lists. The ranking never nests (nothing it calls
// ranks again), so one pair serves every unit.
struct SRankScratch
{
    CDynArray<SRankExtra> m_aEngage{16};
    CDynArray<SRankExtra> m_aOther{16};
};

SRankScratch& GetRankScratch()
{
    static SRankScratch s_Scratch;
    return s_Scratch;
}

// Whether the new entry beats the old one (ties never beat).
bool Beats(const CAICinematic& ai, const SRankKey& n, SRankExtra& nExtra, const SRankKey& o,
           SRankExtra& oExtra, bool bSiege, float fNearGap)
{
    if (n.m_nCanFire != o.m_nCanFire)
        return n.m_nCanFire != 0;
    const bool bNewBuilding = IsBuildingClass(nExtra.m_nClass);
    const bool bOldBuilding = IsBuildingClass(oExtra.m_nClass);
    if (bNewBuilding != bOldBuilding)
        return bSiege ? bNewBuilding : bOldBuilding;
    if (n.m_bInReach != o.m_bInReach)
        return n.m_bInReach != 0;
    if (n.m_bInReach == 0)
        return n.m_fStrength > o.m_fStrength;
    if (std::fabs(n.m_fDistanceSq - o.m_fDistanceSq) >= fNearGap)
        return n.m_fDistanceSq < o.m_fDistanceSq;
    return nExtra.GetAngle(ai) < oExtra.GetAngle(ai);
}

// Puts the entity into the ranked list before the first entry it beats, else at the end.
void InsertRanked(const CAICinematic& ai, CDataEntityVector<SContactRecord>& aList,
                  CDynArray<SRankExtra>& aExtras, CEntity* pEntity, const SRankKey& key, SRankExtra& extra,
                  bool bSiege, float fNearGap)
{
    int nAt = aList.GetSize();
    for (int i = 0; i < aList.GetSize(); ++i)
    {
        SContactRecord record;
        aList.GetData(i, record);
        if (Beats(ai, key, extra, FromRecord(record), aExtras[i], bSiege, fNearGap))
        {
            nAt = i;
            break;
        }
    }
    aList.InsertAt(nAt, pEntity, ToRecord(key));
    aExtras.InsertAt(nAt, extra);
}

void CopyOut(const CDataEntityVector<SContactRecord>& aList, CEntityVector* pOut)
{
    if (pOut == nullptr)
        return;
    pOut->RemoveAll();
    for (int i = 0; i < aList.GetSize(); ++i)
        pOut->Add(aList.GetEntity(i));
}
} // namespace

CEntity* CAICinematic::ChooseTarget(const CDynArray<CEntity*>* pCandidates, CEntityVector* pEngage,
                                    CEntityVector* pOther)
{
    SRankScratch& scratch = GetRankScratch();
    m_aEngageTargets.RemoveAll();
    m_aOtherTargets.RemoveAll();
    scratch.m_aEngage.RemoveAll();
    scratch.m_aOther.RemoveAll();
    // Without lists to copy out only the best engageable entry counts. An entry goes in ahead of
    // the first one it beats, so the head of the ranked list changes exactly when a new entry
    // beats the head: keeping the one that beats the best so far gives the same head, unsorted.
    // The turret and line-of-fire questions are asked of every candidate all the same, as they
    // fill the line-of-sight cache.
    const bool bBestOnly = pEngage == nullptr && pOther == nullptr;
    CEntity* pBest = nullptr;
    SRankKey bestKey;
    SRankExtra bestExtra{};
    const int nOwnClass = m_pOwner->GetUnitClass();
    const bool bSiege = IsSiegeClass(nOwnClass);
    const bool bHuman = UnitLife::IsHumanPlayer(m_pOwner->m_nOwner);
    const float fRadius = m_pOwner->GetRadius();
    const float fNearGap = 4.0f * 2.0f * fRadius;
    CAITurret* pFirst = m_aTurrets.GetSize() > 0 ? m_aTurrets[0] : nullptr;
    const int nCount = pCandidates != nullptr ? pCandidates->GetSize() : 0;
    for (int c = 0; c < nCount; ++c)
    {
        CEntity* pEntity = (*pCandidates)[c];
        if (pEntity == nullptr || pEntity == m_pOwner)
            continue;
        SRankKey key;
        const float dx = pEntity->m_vOrigin.x - m_pOwner->m_vOrigin.x;
        const float dy = pEntity->m_vOrigin.y - m_pOwner->m_vOrigin.y;
        key.m_fDistanceSq = dx * dx + dy * dy;
        key.m_fStrength = pEntity->GetCombatStrength();
        key.m_bInReach = IsEntityWithinReach(m_pOwner, pEntity, 4.0f * fRadius) ? 1 : 0;
        SRankExtra extra{pEntity, pEntity->GetUnitClass(), 0.0f, false};
        const bool bMayEngage = bSiege || !bHuman || !IsFortificationClass(extra.m_nClass);
        if (bMayEngage && FindTurretForTarget(pEntity) >= 0)
        {
            key.m_nCanFire =
                pFirst != nullptr && pFirst->CanReach(pEntity) && pFirst->IsShotLineFree(pEntity);
            if (!bBestOnly)
                InsertRanked(*this, m_aEngageTargets, scratch.m_aEngage, pEntity, key, extra, bSiege,
                             fNearGap);
            else if (pBest == nullptr || Beats(*this, key, extra, bestKey, bestExtra, bSiege, fNearGap))
            {
                pBest = pEntity;
                bestKey = key;
                bestExtra = extra;
            }
            continue;
        }
        if (bBestOnly)
            continue;
        const CAICinematic* pAI = pEntity->GetAI();
        if (pAI != nullptr && pAI->m_fTurretPower != 0.0f)
            InsertRanked(*this, m_aOtherTargets, scratch.m_aOther, pEntity, key, extra, bSiege, fNearGap);
    }
    if (bBestOnly)
        return pBest;
    CopyOut(m_aEngageTargets, pEngage);
    CopyOut(m_aOtherTargets, pOther);
    pBest = m_aEngageTargets.GetSize() > 0 ? m_aEngageTargets.GetEntity(0) : nullptr;
    m_aEngageTargets.RemoveAll();
    m_aOtherTargets.RemoveAll();
    return pBest;
}

float CAICinematic::GetAngleToEntity(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return 0.0f;
    SNavPoint position;
    m_Unit.GetNavPosition(position);
    const float dx = pEntity->m_vOrigin.x - position.x;
    const float dy = pEntity->m_vOrigin.y - position.y;
    if (dx == 0.0f && dy == 0.0f)
        return 0.0f;
    return std::fabs(FoldDegrees(std::atan2(dy, dx) * GEOM_DEGREES_PER_RADIAN - m_Unit.m_fDirection));
}

bool CAICinematic::IsTargetWithinReach(const CEntity* pEntity, const SNavPoint& place) const
{
    if (pEntity == nullptr)
        return false;
    // The weapon-selecting behaviours fire the selected weapon; every other one the first turret
    // that attacks.
    const bool bSelecting = Behaviours::IsWeaponSelection(m_tubBehaviour);
    const int nTurret = bSelecting ? FindTurretWithSelectedWeapon() : FindTurretForTarget(pEntity);
    if (nTurret < 0)
        return false;
    float fMin = 0.0f;
    float fMax = 0.0f;
    m_aTurrets[nTurret]->GetFireDistances(fMin, fMax);
    float fGap = 0.0f;
    CEntity* pTarget = const_cast<CEntity*>(pEntity);
    GetFootprintDistance(m_pOwner, CVector3(place.x, place.y, place.z), pTarget, pTarget->m_vOrigin, nullptr,
                         &fGap, nullptr);
    return fGap <= GetStanceRadius() + fMax;
}

bool CAICinematic::HasRangedTurret() const
{
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        if (m_aTurrets[i]->IsMainWeaponRanged())
            return true;
    return false;
}

bool CAICinematic::IsAnyTurretFiring() const
{
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        if (m_aTurrets[i]->m_bFireInProcess != 0)
            return true;
    return false;
}

bool CAICinematic::CanHealAny() const
{
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        if (m_aTurrets[i]->GetHealPower() > 0.0f && m_aTurrets[i]->CanHealNow())
            return true;
    return false;
}

bool CAICinematic::CanHealNow(const CEntity* pEntity) const
{
    if (pEntity == nullptr)
        return false;
    for (int i = 0; i < m_aTurrets.GetSize(); ++i)
        if (m_aTurrets[i]->CanHealNowEntity(const_cast<CEntity*>(pEntity)))
            return true;
    return false;
}
