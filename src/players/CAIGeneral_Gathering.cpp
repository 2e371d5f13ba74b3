/*
 * Decides where workers gather and deliver, and lends workers from the resource chiefs to the
 * defence. FindGatherPlace picks the nearest source that a path reaches from the drop-off door,
 * which GetDropOffDoor derives from the storage or Farm chosen by FindResourceDropOff. The path
 * results are kept as marks in the resource groups and reused until ClearGroupMarks resets them.
 */
#include "core/CMatrix4.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SNavPoint.h"
#include "units/UnitClasses.h"

#include <cmath>

namespace
{
// Reachability marks of a resource group's sources.
constexpr int32_t MARK_UNTESTED = 0;
constexpr int32_t MARK_UNREACHABLE = 1;
constexpr int32_t MARK_REACHABLE = 2;
// The distance every nearest-search starts from.
constexpr float FAR_AWAY = 1e20f;
// The drop-off's door bones: the delivery door, else the entrance.
constexpr int BONE_DELIVERY_DOOR = 'J';
constexpr int BONE_ENTRANCE = 'I';

bool IsBuilt(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efBUILT) != 0;
}

// Height is ignored here. The squared distance orders candidates as the true one would, so no root
// is needed.
float GroundDistanceSquared(const CEntity* pEntity, const SPoint2D& pt)
{
    const float dx = pEntity->m_vPosition.x - pt.x;
    const float dy = pEntity->m_vPosition.y - pt.y;
    return dx * dx + dy * dy;
}

float DistanceSquared(const CVector3& a, const CVector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}
} // namespace

void CAIGeneral::TakeWorkersFromProviders(uint32_t nCount, const SNavPoint* pPoint, CEntity* pTarget,
                                          CEntityVector& vecOut)
{
    if (!HasClassEntity(ucWORKER))
        return;
    // The shares in single precision, truncated; what wood and stone leave goes to iron.
    const uint32_t nWood = static_cast<uint32_t>(float(nCount) * m_fWoodShare + 1.0f);
    // For 10 workers with shares of 0.5 for wood and 0.25 for stone, wood gets 5 + 1 = 6, stone
    // 2.5 cut to 2, and iron the remaining 2. For a single worker wood takes it and stone is
    // skipped.
    const uint32_t nStone = nWood < nCount ? static_cast<uint32_t>(float(nCount) * m_fStoneShare) : 0u;
    // The sum is made in 64 bits so it cannot wrap, and the comparison keeps the unsigned
    // subtraction from going below zero.
    const uint32_t nIron = uint64_t(nWood) + nStone < nCount ? nCount - nWood - nStone : 0u;
    // The caller's vector may already hold units; only those added from here on change chief.
    const int nFirst = vecOut.GetSize();
    const uint32_t anCounts[3] = {nWood, nStone, nIron};
    for (int i = 0; i < 3; ++i)
    {
        // Capped before the cast, as a count above the int range would turn negative.
        const int nWanted = static_cast<int>(std::min<uint32_t>(anCounts[i], 0x7fffffffu));
        GetProvider(i + 1)->TakeUnits(nWanted, pPoint, pTarget, vecOut);
    }
    // The class record is where GetUnitChief looks up a unit's chief, so it has to name the
    // defence once the providers have handed the workers over.
    for (int i = nFirst; i < vecOut.GetSize(); ++i)
        if (SClassEntities* pRecord = FindClassRecordOf(vecOut.GetAt(i)))
            pRecord->m_vecEntities.SetValue(vecOut.GetAt(i), cnDEFENDCHIEF);
}

CEntity* CAIGeneral::FindResourceDropOff(int nResource, const SPoint2D& ptFrom)
{
    const SClassEntities* pRecord = FindClassRecord(GetStorageClassOfResource(nResource));
    auto hasBuilt = [](const SClassEntities* p)
    {
        if (p == nullptr)
            return false;
        for (int i = 0; i < p->m_vecEntities.GetSize(); ++i)
            if (IsBuilt(p->m_vecEntities.GetAt(i)))
                return true;
        return false;
    };
    // Without a built storage of the kind the people carry to a Farm.
    if (!hasBuilt(pRecord))
        pRecord = FindClassRecord(ucFARM);
    if (pRecord == nullptr)
        return nullptr;
    CEntity* pBest = nullptr;
    float fBest = FAR_AWAY;
    for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
    {
        CEntity* pEntity = pRecord->m_vecEntities.GetAt(i);
        // Storages still under construction are passed over, so the result can be null even when
        // the record has entries.
        if (!IsBuilt(pEntity))
            continue;
        const float fDistance = GroundDistanceSquared(pEntity, ptFrom);
        if (fDistance < fBest)
        {
            fBest = fDistance;
            pBest = pEntity;
        }
    }
    return pBest;
}

SPoint2D CAIGeneral::GetDropOffDoor(int nResource, const SPoint2D& ptFrom, float fUnitSize)
{
    CEntity* pDropOff = FindResourceDropOff(nResource, ptFrom);
    // With nothing to deliver to, the town position stands in; (-1, -1) tells the caller that
    // there is no place at all.
    if (pDropOff == nullptr)
        return m_bTownPositionKnown != 0 ? m_ptTownPosition : SPoint2D{-1.0f, -1.0f};
    CMatrix4 mDoor;
    CModel* pModel = pDropOff->GetCurrentModel();
    // The entrance is tried only when the model has no delivery door. Row 3 of the matrix is the
    // door's position and row 0 its axis: a door at (100, 50) facing (1, 0) with a unit size of
    // 1.5 gives (103, 50).
    if (pModel != nullptr && (pModel->GetAttachmentMatrix(BONE_DELIVERY_DOOR, &mDoor) ||
                              pModel->GetAttachmentMatrix(BONE_ENTRANCE, &mDoor)))
        // In front of the door along its outward axis, room for the carrier.
        return SPoint2D{mDoor.m[3][0] + 2.0f * fUnitSize * mDoor.m[0][0],
                        mDoor.m[3][1] + 2.0f * fUnitSize * mDoor.m[0][1]};
    // A model without either door, or no model, leaves the building's own position.
    CMatrix4 mPlace;
    pDropOff->GetMatrix(mPlace);
    return SPoint2D{mPlace.m[3][0], mPlace.m[3][1]};
}

CEntity* CAIGeneral::FindGatherPlace(const CVector3& vFrom, int nResource, float fUnitSize)
{
    CEntityDataVector& group = GetGroup(nResource);
    CAIMap* pMap = GetAIMap();
    CEntity* pBest = nullptr;
    float fBest = FAR_AWAY;
    for (int i = 0; i < group.GetSize(); ++i)
    {
        CEntity* pSource = group.GetAt(i);
        const float fDistance = DistanceSquared(pSource->m_vPosition, vFrom);
        // Testing the distance first saves path searches. With squared distances of 400, 100 and
        // 900, a reachable first source means the third is never searched; if the second proves
        // unreachable, the first stays the best.
        if (!(fDistance < fBest))
            continue;
        if (group.GetValue(i) == MARK_UNTESTED)
        {
            // One path search per source between clears of the marks: the walls that decide it
            // change seldom.
            const SPoint2D ptDoor = GetDropOffDoor(nResource, SPoint2D{vFrom.x, vFrom.y}, fUnitSize);
            const SNavPoint start(ptDoor.x, ptDoor.y, GetGroundHeight(ptDoor));
            const SNavPoint goal(pSource->m_vPosition.x, pSource->m_vPosition.y, pSource->m_vPosition.z);
            // Without a map the source is marked unreachable, and it keeps that mark until the
            // marks are cleared. The source itself is handed to the search along with the goal.
            const bool bFound =
                pMap != nullptr && pMap->FindPath(false, fUnitSize, start, goal, pSource, nullptr);
            group.SetValueAt(i, bFound ? MARK_REACHABLE : MARK_UNREACHABLE);
        }
        // Only a reachable source lowers the best distance, so a near but walled-off one does not
        // hide those farther away.
        if (group.GetValue(i) == MARK_REACHABLE)
        {
            fBest = fDistance;
            pBest = pSource;
        }
    }
    return pBest;
}

CEntity* CAIGeneral::GetGatherPlace(int nResource)
{
    const SClassEntities* pWorkers = FindClassRecord(ucWORKER);
    // The search needs a town to start from and a worker to measure; the first worker's size
    // serves for the whole class.
    if (m_bTownPositionKnown == 0 || pWorkers == nullptr || pWorkers->m_vecEntities.GetSize() == 0)
        return nullptr;
    const CAICinematic* pAI = pWorkers->m_vecEntities.GetAt(0)->GetAI();
    const float fSize = pAI != nullptr ? pAI->m_Unit.GetEntitySize() : 0.0f;
    return FindGatherPlace(CVector3(m_ptTownPosition.x, m_ptTownPosition.y, 0.0f), nResource, fSize);
}

void CAIGeneral::ClearGroupMarks()
{
    // Every source goes back to untested, so the next FindGatherPlace searches again; otherwise a
    // source once cut off would stay excluded after a way to it opened.
    for (SResourceGroup* pGroup : m_aResourceGroups)
        for (int i = 0; i < pGroup->m_vecSources.GetSize(); ++i)
            pGroup->m_vecSources.SetValueAt(i, MARK_UNTESTED);
}

bool CAIGeneral::HasClassEntity(int nUnitClass, bool bUsable) const
{
    const SClassEntities* pRecord = FindClassRecord(nUnitClass);
    if (pRecord == nullptr)
        return false;
    // Without bUsable mere presence in the record is enough, even for a building not yet finished.
    if (!bUsable)
        return pRecord->m_vecEntities.GetSize() > 0;
    for (int i = 0; i < pRecord->m_vecEntities.GetSize(); ++i)
        if (pRecord->m_vecEntities.GetAt(i)->IsOperational(true))
            return true;
    return false;
}
