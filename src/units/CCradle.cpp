/*
 * Runs a building's production as a timed loop kept going by its owner's update. Each step tries
 * to start a production, drops dead products, and counts the timer down until a unit is spawned at
 * the door and the next production begins. State rests on two fields that move together: a
 * negative remaining time means idle, and a chosen type of -1 means nothing is being made.
 * Capacity and delays are read from the owner's type description on each use.
 */
#include "units/CCradle.h"

#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/CMatrix4.h"
#include "core/Random.h"
#include "landscape/CLandscape.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"
#include "units/IUnitBrain.h"
#include "units/SUnitDescription.h"
#include "units/UnitGenerals.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
CUnitDescriptionManager* GetDescriptions()
{
    return g_GameTables.m_pUnitDescriptions;
}

// The spread of a production delay: 0.85 to 1.15 over the generator's range.
constexpr double DELAY_SPREAD = 9.155553206608142e-6;
constexpr double ZERO_TIME = 0.0001;
} // namespace

CCradle::~CCradle()
{
    m_Products.RemoveAllWithValues();
}

// The lookup goes by the owner's present type, so a changed type counts from the next call. Null
// covers a missing owner, missing tables and a type without a cradle block.
const SCradleDescription* CCradle::GetDescription() const
{
    const CUnitDescriptionManager* pDescriptions = GetDescriptions();
    const SUnitDescription* pDescription = m_pOwner != nullptr && pDescriptions != nullptr
                                               ? pDescriptions->GetDescription(m_pOwner->m_nType)
                                               : nullptr;
    return pDescription != nullptr ? pDescription->m_pCradle.get() : nullptr;
}

int CCradle::GetCapacity() const
{
    const SCradleDescription* pCradle = GetDescription();
    return (pCradle != nullptr ? pCradle->m_nTotalCount : 0) + static_cast<int>(m_aExtraNames.size());
}

void CCradle::StopProduction()
{
    // Both fields must be reset together: Update tests the type, while IsIdle tests the time.
    m_nChosenType = -1;
    m_dRemainingTime = -1.0;
}

int CCradle::AddProduct(CEntity* pEntity)
{
    // The value -1 marks a unit this cradle did not make; GetFreePlaces charges it to the first
    // pair.
    m_Products.AddWithValue(pEntity, -1);
    if (GetProductCount() >= GetCapacity())
        StopProduction();
    return GetProductCount();
}

int CCradle::AddExtraProduct(const char* pszType)
{
    m_aExtraNames.emplace_back(pszType != nullptr ? pszType : "");
    return static_cast<int>(m_aExtraNames.size());
}

bool CCradle::GetProductionProgress(float& fProgress) const
{
    // A time of exactly 0 also gives false, and fProgress is then left untouched. With 5 of 20
    // seconds remaining, the progress is 0.75.
    if (m_pOwner == nullptr || !m_pOwner->IsOperational(true) || !(m_dRemainingTime > 0.0))
        return false;
    fProgress = static_cast<float>(1.0 - m_dRemainingTime / m_dTotalTime);
    return true;
}

void CCradle::Clear()
{
    m_Products.RemoveAllWithValues();
}

void CCradle::Update(float fDt)
{
    if (m_pOwner == nullptr)
        return;
    if (!m_pOwner->IsOperational(true) || m_pOwner->IsUpgrading())
    {
        // The timer stands still while the building is out of action or upgrading, but dead
        // products are still dropped.
        m_Products.PurgeDead(true);
        return;
    }
    StartNextProduction();
    const int nBefore = GetProductCount();
    m_Products.PurgeDead(true);
    // A full cradle could not start above; a place freed by the purge lets it start within the
    // same step.
    if (GetProductCount() != nBefore)
        StartNextProduction();
    if (m_nChosenType == -1)
        return;
    m_dRemainingTime -= double(fDt) * (UnitGenerals::IsQuickBuild() ? QUICK_BUILD_FACTOR : 1.0);
    // A negative time would read as idle, so an overshooting step is held at 0, which the test
    // below accepts.
    if (m_dRemainingTime < 0.0)
        m_dRemainingTime = 0.0;
    if (std::fabs(m_dRemainingTime) < ZERO_TIME)
        Produce();
}

void CCradle::GetFreePlaces(std::vector<SFreePlaces>& aPairs) const
{
    aPairs.clear();
    const SCradleDescription* pCradle = GetDescription();
    const CUnitDescriptionManager* pDescriptions = GetDescriptions();
    if (pCradle == nullptr || pDescriptions == nullptr)
        return;
    for (const SProductCount& product : pCradle->m_aProducts)
        aPairs.push_back({pDescriptions->GetIndexByName(product.m_strType.GetView()), product.m_nCount});
    for (const CStr& strName : m_aExtraNames)
    {
        const int nType = pDescriptions->GetIndexByName(strName.GetView());
        bool bFound = false;
        for (SFreePlaces& pair : aPairs)
            if (pair.m_nType == nType)
            {
                ++pair.m_nCount;
                bFound = true;
                break;
            }
        if (!bFound)
            aPairs.push_back({nType, 1});
    }
    for (int i = 0; i < m_Products.GetSize(); ++i)
    {
        const int32_t nType = m_Products.GetValue(i);
        // This test must come before the type search, because a pair whose name is unknown also
        // carries type -1. The first pair's count may fall below 0 here.
        if (nType == -1)
        {
            if (!aPairs.empty())
                --aPairs.front().m_nCount;
            continue;
        }
        for (SFreePlaces& pair : aPairs)
            if (pair.m_nType == nType)
            {
                --pair.m_nCount;
                break;
            }
    }
}

int CCradle::ChoosePair(const std::vector<SFreePlaces>& aPairs, int64_t nFree, int r)
{
    // The free places are counted signed: more products than places (units housed from outside)
    // choose nothing instead of a wrapped count.
    if (nFree <= 0)
        return -1;
    // With r below 32768, l runs from 0 to nFree - 1. For pairs A 2 and B 3 with nFree 5, r =
    // 16384 gives l = 2 and draws A; r = 20000 gives l = 3, A leaves 1, and B is drawn.
    int64_t l = (nFree * r) >> 15;
    for (const SFreePlaces& pair : aPairs)
    {
        // A pair whose name is no type cannot be made: it is never drawn.
        if (pair.m_nCount == 0 || pair.m_nType == -1)
            continue;
        if (pair.m_nCount >= l)
            return pair.m_nType;
        // A negative count never reaches l, and subtracting it raises l, which shifts the draw
        // further along the later pairs.
        l -= pair.m_nCount;
    }
    return -1;
}

void CCradle::StartNextProduction()
{
    const SCradleDescription* pCradle = GetDescription();
    // A null owner gives no description, so the uses of m_pOwner below are reached only with an
    // owner.
    if (!IsIdle() || pCradle == nullptr)
        return;
    const int nCapacity = GetCapacity();
    // Only an exactly full cradle stops here; one above capacity goes on, takes both draws and
    // gets -1 from ChoosePair.
    if (GetProductCount() == nCapacity)
        return;
    // This limits the units produced over the cradle's life, not those living; a limit below 1
    // means none.
    if (pCradle->m_nMaxNumberOfProducts >= 1 && m_nProducedCount >= pCradle->m_nMaxNumberOfProducts)
        return;
    if (const CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_pOwner->m_nOwner))
        if (!pGeneral->IsBirthAvailable())
            return;
    std::vector<SFreePlaces> aPairs;
    GetFreePlaces(aPairs);

    // Both draws are taken whatever they decide, so a replay draws the same numbers.
    const int r = NextRandom();
    const int r2 = NextRandom();
    m_nChosenType = ChoosePair(aPairs, int64_t(nCapacity) - GetProductCount(), r);
    // Nothing drawn: the cradle stays idle and draws again at its next update.
    if (m_nChosenType == -1)
        return;
    const float fDelay = m_nProducedCount < pCradle->m_nTotalCount ? pCradle->m_fFirstProductionDelay
                                                                   : pCradle->m_fProductionDelay;
    // A delay of 20 seconds becomes 17 to 23 seconds.
    m_dTotalTime = double(fDelay) * (0.85 + r2 * DELAY_SPREAD);
    m_dRemainingTime = m_dTotalTime;
}

void CCradle::Produce()
{
    const CUnitDescriptionManager* pDescriptions = GetDescriptions();
    const SUnitDescription* pProduct =
        pDescriptions != nullptr ? pDescriptions->GetDescription(m_nChosenType) : nullptr;
    // The building's origin serves when there is no model or no door bone.
    CVector3 vPlace = m_pOwner->m_vOrigin;
    CMatrix4 mDoor;
    if (CModel* pModel = m_pOwner->GetCurrentModel();
        pModel != nullptr && pModel->GetAttachmentMatrix(BONE_OUT_HOME, &mDoor))
        vPlace = CVector3(mDoor.m[3][0], mDoor.m[3][1], mDoor.m[3][2]);
    const int r = NextRandom();
    CMatrix3 mOrientation;
    // The heading is random over a full turn: r = 8192 gives a quarter turn.
    mOrientation.SetRotationZ(float(r) * (1.0f / 32768.0f) * 6.2831855f);
    const CAIDescriptionManager* pAI = g_GameTables.m_pAIDescriptions;
    const bool bAnimal = SUnitDescription::IsAnimal(pProduct, pAI);
    const int nPlayer = bAnimal ? -1 : m_pOwner->m_nOwner;
    CEntity* pUnit = pProduct != nullptr ? SpawnEntityByName(pProduct->m_strType.GetString(), nPlayer, vPlace,
                                                             mOrientation, false, false, false, false, false)
                                         : nullptr;
    if (pUnit != nullptr)
    {
        m_Products.AddWithValue(pUnit, m_nChosenType);
        if (IUnitBrain* pUnitAI = pUnit->GetBrain())
        {
            pUnitAI->SetNewBehaviorOnEntity(BEHAVIOUR_OUT_BIRTHHOUSE, m_pOwner, false, 0, 0);
            if (pUnit->m_nOwner < 0 && bAnimal)
            {
                const SCradleDescription* pCradle = GetDescription();
                float fRadius = pCradle != nullptr ? pCradle->m_fAnimalAreaRadius : -1.0f;
                const CWorld* pWorld = g_pWorld;
                // Without a positive radius the area becomes the map's diagonal, so it spans the
                // whole map: a size of 100 gives about 141.
                if (!(fRadius > 0.0f) && pWorld != nullptr && pWorld->m_pLandscape != nullptr)
                {
                    const float fSize = pWorld->m_pLandscape->GetMapSize();
                    fRadius = std::sqrt(fSize * fSize + fSize * fSize);
                }
                pUnitAI->SetHome(static_cast<int>(m_pOwner->m_dwId), vPlace, fRadius);
                // For a neutral animal this field holds the building's thing id, not a player
                // number.
                pUnit->m_nLastOwner = static_cast<int32_t>(m_pOwner->m_dwId);
            }
        }
        if (m_pOwner->m_nOwner >= 0 && m_pOwner->m_nOwner == UnitLife::GetLocalPlayer() &&
            UnitLife::HasAIRoot())
            UnitLife::RaiseMapEvent(pUnit, 0);
    }
    // The count rises even when no unit was spawned, and it decides which delay comes next.
    ++m_nProducedCount;
    // StartNextProduction does nothing unless the cradle is idle, and a remaining time of 0 is not
    // idle, so the stop must come first.
    StopProduction();
    StartNextProduction();
}

bool CCradle::SaveLoad(CBinaryFile& file, bool bSave)
{
    const CUnitDescriptionManager* pDescriptions = GetDescriptions();
    if (pDescriptions == nullptr || !file.SaveLoadMarker("CCradleStart", bSave) ||
        !m_Products.SaveLoad(file, bSave))
        return false;
    int32_t nNames = static_cast<int32_t>(m_aExtraNames.size());
    if (!file.SaveLoadInt(nNames, bSave))
        return false;
    if (bSave)
    {
        for (CStr& strName : m_aExtraNames)
            if (!file.SaveLoadString(strName, true))
                return false;
    }
    else
    {
        // Each name takes at least its length word.
        if (nNames < 0 || nNames > MAX_SAVED_EXTRA_NAMES || int64_t(nNames) * 4 > file.GetRemaining())
            return false;
        for (int i = 0; i < nNames; ++i)
        {
            CStr strName;
            if (!file.SaveLoadString(strName, false))
                return false;
            // Loaded names are appended, so the list must be empty before a load.
            m_aExtraNames.push_back(strName);
        }
    }
    // The order of these calls is the order in the file, and the first failure skips the rest.
    return file.SaveLoadValue(m_dRemainingTime, bSave) &&
           pDescriptions->SaveLoadTypeIndex(file, m_nChosenType, bSave) &&
           file.SaveLoadValue(m_dTotalTime, bSave) && file.SaveLoadInt(m_nProducedCount, bSave) &&
           file.SaveLoadMarker("CCradleEnd", bSave);
}
