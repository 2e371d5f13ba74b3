#include "players/CAIReviewManager.h"

#include "core/CBinaryFile.h"
#include "core/GameSession.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "unitai/CAICinematic.h"
#include "units/AIDebugSwitches.h"
#include "units/AreEnemies.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <utility>

namespace
{
// The most groups a saved game may hold, whatever the bytes left would allow: one a unit is the
// most a rebuild can make.
constexpr int32_t MAX_SAVED_GROUPS = 100000;
// A saved group is at least its fixed fields and its member list's markers and count.
constexpr int64_t GROUP_MIN_BYTES = 1 + 4 + 4 + 16 + 8 + 4 + 2 * 8 + 4;

bool IsGone(const CEntity* pEntity)
{
    return pEntity->IsRemoved() || EntityRefs::IsDeadOrDying(pEntity);
}

void PurgeGone(CEntityVector& vec)
{
    for (int i = vec.GetSize() - 1; i >= 0; --i)
        if (IsGone(vec.GetAt(i)))
            vec.RemoveAt(i);
}

SRect2D ReachSquare(const CEntity* pEntity)
{
    const float fReach = CAIReviewManager::GetReach(pEntity);
    const CVector3& v = pEntity->m_vOrigin;
    return SRect2D{v.y + fReach, v.x - fReach, v.y - fReach, v.x + fReach};
}

// Closed on all four sides: touching edges overlap.
bool Overlap(const SRect2D& a, const SRect2D& b)
{
    return a.right >= b.left && a.left <= b.right && a.bottom <= b.top && a.top >= b.bottom;
}

float DistanceSquared(const CEntity* pEntity, const CVector3& vPoint)
{
    const CVector3 v = pEntity->m_vOrigin - vPoint;
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

bool IsEnemyPlayer(int nPlayer, int nOther)
{
    const CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
        return pWorld->m_pAIRivalManager->AreEnemies(nPlayer, nOther);
    return ArePlayersEnemies(nPlayer, nOther);
}
} // namespace

void SReviewGroup::Reset()
{
    bNew = 1;
    rcArea = SRect2D{0.0f, 0.0f, 0.0f, 0.0f};
    fMinZ = 0.0f;
    fMaxZ = 0.0f;
    vecMembers.RemoveAll();
    nCursor = 0;
    nStep = 50;
    nPlayer = -1;
}

void SReviewGroup::MergeArea(const SReviewGroup& other)
{
    rcArea.top = std::max(rcArea.top, other.rcArea.top);
    rcArea.left = std::min(rcArea.left, other.rcArea.left);
    rcArea.bottom = std::min(rcArea.bottom, other.rcArea.bottom);
    rcArea.right = std::max(rcArea.right, other.rcArea.right);
    fMinZ = std::min(fMinZ, other.fMinZ);
    fMaxZ = std::max(fMaxZ, other.fMaxZ);
}

CAIReviewManager::CAIReviewManager() = default;

CAIReviewManager::~CAIReviewManager()
{
    Clear();
}

float CAIReviewManager::GetReach(const CEntity* pEntity)
{
    const CAICinematic* pAI = pEntity != nullptr ? pEntity->GetAI() : nullptr;
    if (pAI == nullptr)
        return 0.0f;
    const SAIDescriptionValues& values = pAI->m_Values;
    // The sight angle in degrees is compared as a plain number with the distances.
    return std::max({values.m_fScreamRadius, values.m_fVisibleRange, values.m_fAudibilityRange,
                     values.m_fVisibleAngle, pAI->m_Unit.m_Reach.m_fSide});
}

int CAIReviewManager::StepFor(int nMembers, float fAIPower)
{
    if (fAIPower > 0.6f)
        return nMembers;
    if (fAIPower > 0.1f)
        return nMembers / 2 + 1;
    return nMembers / 4 + 1;
}

const SReviewGroup* CAIReviewManager::GetGroup(int nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nHandedOut || m_aFreed[size_t(nIndex)] != 0)
        return nullptr;
    return &m_aBlocks[size_t(nIndex >> BLOCK_SHIFT)][nIndex & (BLOCK_SIZE - 1)];
}

SReviewGroup* CAIReviewManager::GetGroup(int nIndex)
{
    return const_cast<SReviewGroup*>(static_cast<const CAIReviewManager*>(this)->GetGroup(nIndex));
}

int CAIReviewManager::GetGroupCount() const
{
    return m_nHandedOut - m_aFreeList.GetSize();
}

int CAIReviewManager::TakeGroup()
{
    int nIndex = 0;
    if (m_aFreeList.GetSize() > 0)
        nIndex = m_aFreeList.RemoveAt(m_aFreeList.GetSize() - 1);
    else
    {
        nIndex = m_nHandedOut++;
        if (size_t(nIndex >> BLOCK_SHIFT) >= m_aBlocks.size())
            m_aBlocks.push_back(std::make_unique<SReviewGroup[]>(BLOCK_SIZE));
        if (m_aFreed.size() < size_t(m_nHandedOut))
            m_aFreed.resize(size_t(m_nHandedOut), 0);
    }
    m_aFreed[size_t(nIndex)] = 0;
    return nIndex;
}

void CAIReviewManager::FreeGroup(int nIndex)
{
    SReviewGroup* pGroup = GetGroup(nIndex);
    if (pGroup == nullptr)
        return;
    pGroup->Reset();
    m_aFreed[size_t(nIndex)] = 1;
    m_aFreeList.Add(nIndex);
}

void CAIReviewManager::ResetPool()
{
    for (int i = 0; i < m_nHandedOut; ++i)
        m_aBlocks[size_t(i >> BLOCK_SHIFT)][i & (BLOCK_SIZE - 1)].Reset();
    m_nHandedOut = 0;
    m_aFreeList.RemoveAll();
}

void CAIReviewManager::AddToGroup(CEntity* pEntity, SReviewGroup& group)
{
    if (pEntity == nullptr || !pEntity->HasAI())
        return;
    const SRect2D rcReach = ReachSquare(pEntity);
    const float fZ = pEntity->m_vOrigin.z;
    if (group.vecMembers.GetSize() == 0)
    {
        group.rcArea = rcReach;
        group.fMinZ = fZ;
        group.fMaxZ = fZ;
    }
    else
    {
        SReviewGroup reach;
        reach.rcArea = rcReach;
        reach.fMinZ = fZ;
        reach.fMaxZ = fZ;
        group.MergeArea(reach);
    }
    group.nPlayer = pEntity->m_nOwner;
    group.vecMembers.Add(pEntity);
}

void CAIReviewManager::AddEntity(CEntity* pEntity)
{
    // A dead unit read back from a saved game joins no more than the update would keep it.
    if (pEntity == nullptr || !pEntity->HasAI() || IsGone(pEntity) || !m_Members.insert(pEntity).second)
        return;
    m_vecWatched.Add(pEntity);
    const SRect2D rcReach = ReachSquare(pEntity);
    for (int i = 0; i < m_nHandedOut; ++i)
    {
        SReviewGroup* pGroup = GetGroup(i);
        if (pGroup != nullptr && pGroup->nPlayer == pEntity->m_nOwner && Overlap(pGroup->rcArea, rcReach))
        {
            AddToGroup(pEntity, *pGroup);
            return;
        }
    }
    AddToGroup(pEntity, *GetGroup(TakeGroup()));
}

void CAIReviewManager::Update(float fGameDt)
{
    for (int i = m_vecWatched.GetSize() - 1; i >= 0; --i)
    {
        CEntity* pEntity = m_vecWatched.GetAt(i);
        if (!IsGone(pEntity))
            continue;
        m_Members.erase(pEntity);
        m_vecWatched.RemoveAt(i);
    }
    for (int i = 0; i < m_nHandedOut; ++i)
    {
        SReviewGroup* pGroup = GetGroup(i);
        if (pGroup == nullptr)
            continue;
        PurgeGone(pGroup->vecMembers);
        if (pGroup->vecMembers.GetSize() == 0)
            FreeGroup(i);
    }
    if (fGameDt > 0.0f)
    {
        m_fRebuildTimer -= fGameDt;
        if (m_fRebuildTimer < 0.0f && m_vecWatched.GetSize() > 0)
        {
            // A group still in its pass holds the rebuild back: the timer stays run out and the
            // test repeats at the next update.
            bool bPassRunning = false;
            for (int i = 0; i < m_nHandedOut; ++i)
                if (SReviewGroup* pGroup = GetGroup(i))
                {
                    pGroup->bNew = 0;
                    bPassRunning = bPassRunning || pGroup->nCursor != 0;
                }
            if (!bPassRunning)
            {
                m_fRebuildTimer = REBUILD_PERIOD;
                Rebuild();
            }
        }
        Step();
    }
    if (AIDebugSwitches::DrawReviewManager())
        Draw();
}

void CAIReviewManager::Rebuild()
{
    ResetPool();
    // While the rebuild runs every member list is held last member first. A merge appends the
    // other group's members to the temporary group's; held backwards that is the other's list with
    // the temporary group's few appended, so a unit joining a large group moves no references.
    for (int u = 0; u < m_vecWatched.GetSize(); ++u)
    {
        m_Temporary.Reset();
        AddToGroup(m_vecWatched.GetAt(u), m_Temporary);
        // Each merge widens the rectangle, which may now meet a group scanned before: the scan
        // starts again from the first group until a whole pass merges nothing.
        for (int i = 0; i < m_nHandedOut;)
        {
            SReviewGroup* pGroup = GetGroup(i);
            if (pGroup == nullptr || pGroup->nPlayer != m_Temporary.nPlayer ||
                !Overlap(pGroup->rcArea, m_Temporary.rcArea))
            {
                ++i;
                continue;
            }
            m_Temporary.MergeArea(*pGroup);
            CDynArray<CEntity*>& aTemporary = m_Temporary.vecMembers.m_aEntities;
            CDynArray<CEntity*>& aGroup = pGroup->vecMembers.m_aEntities;
            std::swap(aTemporary, aGroup);
            // The references move with the pointers: the group's list is emptied, not released.
            for (CEntity* pMember : aGroup)
                aTemporary.Add(pMember);
            aGroup.RemoveAll();
            FreeGroup(i);
            i = 0;
        }
        SReviewGroup* pStored = GetGroup(TakeGroup());
        pStored->rcArea = m_Temporary.rcArea;
        pStored->fMinZ = m_Temporary.fMinZ;
        pStored->fMaxZ = m_Temporary.fMaxZ;
        pStored->nPlayer = m_Temporary.nPlayer;
        std::swap(pStored->vecMembers.m_aEntities, m_Temporary.vecMembers.m_aEntities);
    }
    m_Temporary.Reset();
    const float fPower = GetAIPower();
    for (int i = 0; i < m_nHandedOut; ++i)
        if (SReviewGroup* pGroup = GetGroup(i))
        {
            CDynArray<CEntity*>& aMembers = pGroup->vecMembers.m_aEntities;
            std::reverse(aMembers.begin(), aMembers.end());
            pGroup->nStep = StepFor(aMembers.GetSize(), fPower);
        }
}

void CAIReviewManager::Step()
{
    for (int i = 0; i < m_nHandedOut; ++i)
    {
        SReviewGroup* pGroup = GetGroup(i);
        if (pGroup == nullptr || (pGroup->bNew == 0 && pGroup->nCursor == 0))
            continue;
        // Summed wide: a cursor and step read from a damaged save may be near the int range.
        const int64_t nNext = int64_t(pGroup->nCursor) + pGroup->nStep;
        pGroup->nCursor = nNext >= pGroup->vecMembers.GetSize() ? 0 : int(nNext);
    }
}

float CAIReviewManager::NearestEnemyDistanceSquared(int nPlayer, const CVector3& vPoint)
{
    // The nearest member of each group is its minimum; a full sort would only order the rest.
    float fNearest = NO_ENEMY;
    for (int i = 0; i < m_nHandedOut; ++i)
    {
        const SReviewGroup* pGroup = GetGroup(i);
        if (pGroup == nullptr || !IsEnemyPlayer(nPlayer, pGroup->nPlayer))
            continue;
        const CEntityVector& members = pGroup->vecMembers;
        for (int j = 0; j < members.GetSize(); ++j)
            fNearest = std::min(fNearest, DistanceSquared(members.GetAt(j), vPoint));
    }
    m_vecScratch.RemoveAll();
    return fNearest;
}

void CAIReviewManager::Clear()
{
    m_vecScratch.RemoveAll();
    m_vecWatched.RemoveAll();
    m_Members.clear();
    m_Temporary.Reset();
    ResetPool();
}

bool CAIReviewManager::SaveLoad(CBinaryFile& file, bool bSave)
{
    m_vecScratch.RemoveAll();
    if (!bSave)
        Clear();
    const bool bDone = file.SaveLoadMarker("CAIReviewManager", bSave) &&
                       file.SaveLoadValue(m_fRebuildTimer, bSave) && file.SaveLoadInt(m_nReserved, bSave) &&
                       m_vecWatched.SaveLoad(file, bSave) && SaveLoadGroups(file, bSave) &&
                       file.SaveLoadMarker("CAIReviewManager", bSave);
    if (bSave)
        return bDone;
    if (!bDone)
    {
        Clear();
        m_fRebuildTimer = 0.0f;
        m_nReserved = 0;
        return false;
    }
    for (int i = 0; i < m_vecWatched.GetSize(); ++i)
        m_Members.insert(m_vecWatched.GetAt(i));
    return true;
}

bool CAIReviewManager::SaveLoadGroups(CBinaryFile& file, bool bSave)
{
    int32_t nCount = GetGroupCount();
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    if (!bSave &&
        (nCount < 0 || nCount > MAX_SAVED_GROUPS || int64_t(nCount) * GROUP_MIN_BYTES > file.GetRemaining()))
        return false;
    int nIndex = 0;
    for (int n = 0; n < nCount; ++n)
    {
        SReviewGroup* pGroup = nullptr;
        if (bSave)
        {
            while (GetGroup(nIndex) == nullptr)
                ++nIndex;
            pGroup = GetGroup(nIndex++);
        }
        else
            pGroup = GetGroup(TakeGroup());
        if (!file.SaveLoadValue(pGroup->bNew, bSave) || !file.SaveLoadInt(pGroup->nCursor, bSave) ||
            !file.SaveLoadInt(pGroup->nStep, bSave) || !file.SaveLoadValue(pGroup->rcArea, bSave) ||
            !file.SaveLoadValue(pGroup->fMinZ, bSave) || !file.SaveLoadValue(pGroup->fMaxZ, bSave) ||
            !file.SaveLoadInt(pGroup->nPlayer, bSave) || !pGroup->vecMembers.SaveLoad(file, bSave))
            return false;
        // A pass cursor or step a running game could not have made would stall the rebuild or
        // never end a pass.
        if (!bSave && (pGroup->nCursor < 0 || pGroup->nStep < 0))
            return false;
    }
    return true;
}

void CAIReviewManager::Draw()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    pWrapper->BeginDebugDraw();
    for (int i = 0; i < m_nHandedOut; ++i)
    {
        const SReviewGroup* pGroup = GetGroup(i);
        if (pGroup == nullptr)
            continue;
        const SRect2D& rc = pGroup->rcArea;
        const float z = pGroup->fMaxZ + 5.0f;
        const uint32_t dwColour = GetPlayerColor(GetPlayerSlot(pGroup->nPlayer));
        pWrapper->DrawDebugQuad(CVector3(rc.left, rc.bottom, z), CVector3(rc.right, rc.bottom, z),
                                CVector3(rc.right, rc.top, z), CVector3(rc.left, rc.top, z), dwColour);
    }
    pWrapper->EndDebugDraw();
}
