/*
 * Carries a building from placed site to finished structure and chooses the mesh set its model
 * shows. A site starts hidden and unbuilt; the first bricks reveal it, clear overlapped
 * foundations and settle it on the ground, and reaching the type's brick total marks it built.
 * Progress, remaining resource and relative hit points feed one mesh set choice, which runs again
 * after work is added or resource is taken. Because a new mesh set can change the unit's outline,
 * that step also renews its grid box, contour maps and AI map entry, so the flags it reads must be
 * up to date before it runs.
 */
#include "units/CEntity.h"

#include "core/CBinaryFile.h"
#include "navigation/CVectorMap.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "render/SModelDescription.h"
#include "things/CThingQuery.h"
#include "units/CEntityVector.h"
#include "units/CUnitDescriptionManager.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitHandOffs.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A building's first brick: within this of zero the site has had no work yet.
constexpr float FIRST_BRICK_EPSILON = 0.0001f;
// QuickBuild's factor on construction work.
constexpr float QUICK_BUILD_FACTOR = 100.0f;
// The foundations looked at around a new building reach this much beyond its radius.
constexpr float FOUNDATION_SEARCH_MARGIN = 10.0f;
// The cross-fade between two mesh sets of different geometry, seconds.
constexpr float MESH_SET_FADE = 1.0f;
// Used for a site the local player commands, and for any site when there is no rival manager;
// sites of other sides get opacity 0 instead.
constexpr float OPACITY_SITE_OWN = 0.3f;

CWorld* GetWorld()
{
    return g_pWorld;
}

CAIRivalManager* GetRivalManager()
{
    CWorld* pWorld = GetWorld();
    return pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
}

// A range test: it depends on the wall classes standing next to each other in the enum, so a class
// inserted between the two ends counts as a wall piece too.
bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

bool IsWallOrGateClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucGATE;
}

void SetTint(CModel* pModel, float fRed, float fGreen, float fBlue)
{
    if (pModel != nullptr)
        pModel->m_vTint = CVector3(fRed, fGreen, fBlue);
}

float HorizontalDistance(const CVector3& a, const CVector3& b)
{
    const float fX = a.x - b.x;
    const float fY = a.y - b.y;
    return std::sqrt(fX * fX + fY * fY);
}

// The body upgrade the mesh sets are chosen by: the upgrade state keeps it; without one it is 0.
int BodyUpgradeOf(const CEntity& entity)
{
    return entity.GetBodyUpgrade();
}

// Narrows the candidates by one selector: those below v go, and of the rest only the ones with the
// smallest selector value stay.
template <typename TSelector>
void NarrowMeshSets(std::vector<int>& aCandidates, const std::vector<SMeshSetDescription>& aMeshSets,
                    float fValue, TSelector selector)
{
    // With selectors 0.3, 0.6 and 1.0 and a value of 0.45, the 0.3 set is too low and 0.6 is the
    // smallest of the rest, so only sets at 0.6 survive. A selector equal to the value still
    // qualifies.
    float fSmallest = 0.0f;
    bool bAny = false;
    for (int nIndex : aCandidates)
    {
        const float fSelector = selector(aMeshSets[size_t(nIndex)]);
        if (fSelector < fValue)
            continue;
        if (!bAny || fSelector < fSmallest)
            fSmallest = fSelector;
        bAny = true;
    }
    // No set reaches the value. The emptied list stays empty through later passes, and
    // UpdateModelStage then leaves the model as it is.
    if (!bAny)
    {
        aCandidates.clear();
        return;
    }
    // Exact comparison of floats is sound here because fSmallest was copied from one of these
    // selectors. It also drops the sets below the value, since they lie below fSmallest.
    aCandidates.erase(std::remove_if(aCandidates.begin(), aCandidates.end(),
                                     [&](int nIndex)
                                     { return selector(aMeshSets[size_t(nIndex)]) != fSmallest; }),
                      aCandidates.end());
}
} // namespace

// Resource comes first and bricks second in the file, in both directions. The bricks go through a
// local so that a rejected amount never reaches the member; the flags and the mesh set are not
// touched here.
bool CEntity::SaveLoadConstruction(CBinaryFile& file, bool bSave)
{
    float fBricks = m_fBricksBuilt;
    if (!file.SaveLoadValue(m_wResourceQuantity, bSave) || !file.SaveLoadValue(fBricks, bSave))
        return false;
    if (bSave)
        return true;
    // Progress is compared with the type's BricksToBuild and divides hit points: a stored NaN or a
    // negative amount would make a building that never finishes.
    if (!std::isfinite(fBricks) || fBricks < 0.0f)
        return false;
    m_fBricksBuilt = fBricks;
    return true;
}

// Turns a unit that Create left built back into a site. The flags change before UpdateModelStage,
// which treats a hidden unit as complete and undamaged, so the pale site shows the finished
// building's shape. The forced update skips the cross-fade.
void CEntity::MakeFoundation()
{
    m_dwEntityFlags &= ~efBUILT;
    m_dwEntityFlags |= efHIDDEN;
    LifeChanges::Note();
    m_fBricksBuilt = 0.0f;
    if (GetRivalManager() != nullptr && GetCommandingOwner() != UnitLife::GetLocalPlayer())
    {
        SetAlpha(0.0f);
    }
    else
    {
        SetAlpha(OPACITY_SITE_OWN);
        SetTint(GetCurrentModel(), 0.6f, 0.6f, 1.0f);
    }
    UpdateModelStage(true);
}

// Adds construction work. The first call does the one-time work of turning a site into a building;
// every valid call updates progress and the mesh set, and positive work also raises hit points. A
// missing description or a non-finite amount changes nothing.
void CEntity::AddBricks(float fAmount, int nPlayer, bool bUnscaled)
{
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr || !std::isfinite(fAmount))
        return;
    CWorld* pWorld = GetWorld();
    if (pWorld != nullptr && pWorld->m_bQuickBuild && !bUnscaled)
        fAmount *= QUICK_BUILD_FACTOR;

    // Must be read before the amount is added, since afterwards the site no longer counts as
    // untouched. Dropping efHIDDEN early matters as well: UpdateModelStage ignores real progress
    // while the flag is set, and RemoveFoundationsInTheWay of other buildings takes hidden
    // entities as its targets.
    const bool bFirst = std::fabs(m_fBricksBuilt) < FIRST_BRICK_EPSILON;
    m_fBricksBuilt += fAmount;
    m_dwEntityFlags &= ~efHIDDEN;
    const bool bCaster = (m_dwFlags & tfSHADOW_CASTER) != 0;
    const int nClass = GetUnitClass();
    if (bFirst)
    {
        // A shadow caster counts as moving while its look and place change. The matching
        // ReleaseMovingRef stands at the end of the second first-brick block, so an early return
        // between them would leave the count too high.
        if (bCaster)
            AddMovingRef();
        // Undoes the faint or invisible look and the tint that MakeFoundation gave the site.
        SetAlpha(1.0f);
        SetTint(GetCurrentModel(), 1.0f, 1.0f, 1.0f);
        RemoveFoundationsInTheWay();
        // The ground a new building rises from; wall pieces stand on the ground as they are.
        if (!IsWallPieceClass(nClass))
            PlaceSubstrateEffect();
        if (pWorld != nullptr)
            pWorld->UpdateEntityGrids(this, m_nOwner);
    }

    const float fBricksToBuild = pDescription->m_fBricksToBuild;
    // Surplus work is cut off: with 480 of 500 bricks laid, adding 50 stores 500 and sets efBUILT.
    // The grids are updated again because the built state has just changed.
    if (m_fBricksBuilt >= fBricksToBuild)
    {
        m_fBricksBuilt = fBricksToBuild;
        m_dwEntityFlags |= efBUILT;
        if (pWorld != nullptr)
            pWorld->UpdateEntityGrids(this, m_nOwner);
    }
    (void)nPlayer;

    // The first brick swaps from the finished shape to an early stage at once; later stages may
    // cross-fade.
    UpdateModelStage(bFirst);

    if (bFirst)
    {
        // The site stood where it was placed; the building stands on the ground under its box.
        const CModel* pModel = GetCurrentModel();
        // Puts the model's base, not its origin, on the ground: with ground at 12 and a base
        // offset of -1.5 the origin goes to 13.5. The mesh set was chosen just before, so the
        // offset is asked of the model in its new stage.
        const float fBaseOffset = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
        CVector3 vOrigin = m_vOrigin;
        vOrigin.z = OnGround(m_vPosition).z - fBaseOffset;
        ApplyPlacement(vOrigin, m_mOrientation);
        CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
        if (pDescriptions != nullptr)
            pDescriptions->LearnBuildingRadius(*this);
        CAIRivalManager* pRivals = GetRivalManager();
        if (!IsWallPieceClass(nClass) && pRivals != nullptr && pDescriptions != nullptr)
            if (CVectorMap* pVectorMap = pRivals->GetAIMap().GetVectorMap())
                pVectorMap->RemoveRectHandicapsAround(SPoint2D{m_vPosition.x, m_vPosition.y},
                                                      pDescriptions->GetBuildingRadius(m_nType), 0.0f);
        if (bCaster)
            ReleaseMovingRef();
        // Registration waits until the final placement is applied, so that the footprint is
        // entered where the building really stands.
        if (pDescription->m_bAISetIntoMap != 0)
            RegisterInAIMap(false);
    }

    // Hit points grow in step with the work: 10 bricks of 200 on a unit with 1000 maximum hit
    // points heal 50. The test on the total avoids dividing by zero. A unit with parts is not
    // healed itself; each remaining part is given the whole amount, not a share.
    if (fAmount > 0.0f)
    {
        if (m_pParts == nullptr || (m_dwEntityFlags & efHAS_PARTS) == 0)
        {
            if (fBricksToBuild > 0.0f)
                Heal(GetMaxHP() * fAmount / fBricksToBuild, false);
        }
        else if (nPlayer == 0)
        {
            for (int i = 0; i < m_pParts->GetSize(); ++i)
            {
                CEntity* pPart = m_pParts->GetAt(i);
                if (pPart != nullptr && !pPart->IsRemoved())
                    pPart->AddBricks(fAmount, 0, false);
            }
        }
    }
}

// Clears sites without work that the new building overlaps. Two circles overlap when their centres
// are closer than the sum of the radii, so radii 8 and 5 clash below a distance of 13.
void CEntity::RemoveFoundationsInTheWay()
{
    CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    CWorld* pWorld = GetWorld();
    if (pDescriptions == nullptr || pWorld == nullptr || pWorld->m_pThingGrid == nullptr)
        return;
    const float fRadius = pDescriptions->GetBuildingRadius(m_nType);
    const float fReach = fRadius + FOUNDATION_SEARCH_MARGIN;
    SBoundingBox box;
    // The search box is square in plan and tall enough to take in foundations at very different
    // heights; the circle test below does the real selection.
    box.m_vMin = CVector3(m_vPosition.x - fReach, m_vPosition.y - fReach, -10000.0f);
    box.m_vMax = CVector3(m_vPosition.x + fReach, m_vPosition.y + fReach, 10000.0f);
    const int nOwner = GetCommandingOwner();

    std::vector<CEntity*> aFound;
    {
        CThingQuery query(box, pWorld->m_pThingGrid);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pOther = static_cast<CEntity*>(pThing);
            if (pOther == this || pOther->IsRemoved() || (pOther->m_dwEntityFlags & efPREVIEW) != 0 ||
                (pOther->m_dwEntityFlags & efHIDDEN) == 0)
                continue;
            // A side's own wall under construction stays: the new building joins it.
            if (IsWallOrGateClass(pOther->GetUnitClass()) && pOther->GetCommandingOwner() == nOwner)
                continue;
            if (HorizontalDistance(pOther->m_vPosition, m_vPosition) <
                pDescriptions->GetBuildingRadius(pOther->m_nType) + fRadius)
                aFound.push_back(pOther);
        }
    }
    // Killing changes the grids: act once the query is over, in thing-id order.
    std::sort(aFound.begin(), aFound.end(),
              [](const CEntity* a, const CEntity* b) { return a->m_dwId < b->m_dwId; });
    for (CEntity* pOther : aFound)
    {
        // The radius is learned from the actual entity and the overlap is tested again, now with
        // height included. A foundation 12 away in plan and 6 higher is about 13.4 away, so with
        // radii adding up to 13 it passes the first test but is spared here.
        pDescriptions->LearnBuildingRadius(*pOther);
        const CVector3 vDelta = pOther->m_vPosition - m_vPosition;
        const float fDistance = std::sqrt(vDelta.x * vDelta.x + vDelta.y * vDelta.y + vDelta.z * vDelta.z);
        if (fDistance >= pDescriptions->GetBuildingRadius(pOther->m_nType) + fRadius)
            continue;
        // Kill may already have removed the entity, hence the check before Delete.
        pOther->Kill(false);
        if (!pOther->IsRemoved())
            pOther->Delete();
    }
}

// Returns what was really taken: asking for 50 with 30 left gives 30 and leaves 0. The limit also
// keeps the 16-bit quantity from wrapping below zero. An endless source or an amount of zero or
// less gives 0 and changes nothing.
int CEntity::TakeResource(int nAmount)
{
    if ((m_dwEntityFlags & efENDLESS_RESOURCE) != 0 || nAmount <= 0)
        return 0;
    const int nTaken = std::min(nAmount, int(m_wResourceQuantity));
    m_wResourceQuantity = static_cast<uint16_t>(m_wResourceQuantity - nTaken);
    UpdateModelStage(false);
    if (m_wResourceQuantity != 0)
        return nTaken;
    // Leaving the maps has to follow UpdateModelStage, which puts a registered unit back into the
    // AI map when its mesh set changes.
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription != nullptr && pDescription->m_bBuildAccessIfOutOfResource != 0 &&
        (m_dwEntityFlags & efIN_AI_MAP) != 0)
        RemoveFromMaps();
    HandToDeathEffects(this, false);
    CWorld* pWorld = GetWorld();
    // The hand-over to the death effects may remove the unit, and a removed one must not be put
    // into the grids again.
    if (pWorld != nullptr && !IsRemoved())
        pWorld->UpdateEntityGrids(this, m_nOwner);
    return nTaken;
}

void CEntity::UpdateModelStage(bool bForce)
{
    CModel* pModel = GetCurrentModel();
    const SUnitDescription* pDescription = GetDescription();
    if (pModel == nullptr || pDescription == nullptr || pModel->GetTemplate() == nullptr ||
        pModel->GetTemplate()->GetVariant() == nullptr)
        return;
    const std::vector<SMeshSetDescription>& aMeshSets = pModel->GetTemplate()->GetVariant()->m_aMeshSets;
    // A model of one mesh set showing it has nothing to change to, whatever the selectors say (a
    // set they all pass over leaves the model as it is too). Most units are such models and take
    // every hit through here.
    if (aMeshSets.size() == 1 && pModel->GetMeshSet() == 0)
        return;
    std::vector<int> aCandidates;
    aCandidates.reserve(aMeshSets.size());
    for (int i = 0; i < int(aMeshSets.size()); ++i)
        aCandidates.push_back(i);

    const int nBody = BodyUpgradeOf(*this);
    aCandidates.erase(std::remove_if(aCandidates.begin(), aCandidates.end(),
                                     [&](int i) { return aMeshSets[size_t(i)].m_nBodyUpgrade != nBody; }),
                      aCandidates.end());

    // A hidden site counts as fully built and at full health in the passes below, whatever its
    // stored bricks and hit points say.
    const bool bHidden = (m_dwEntityFlags & efHIDDEN) != 0;
    float fResource = 0.0f;
    if (m_wResourceQuantity != 0 && pDescription->m_nResourcesIssue != rtNONE &&
        pDescription->m_nResourceQuantity > 0)
        fResource = float(m_wResourceQuantity) / float(pDescription->m_nResourceQuantity);
    // The order of the passes sets their priority: resource narrows first, then progress, then hit
    // points, each choosing only among what the one before left. A source with 300 of 1200 left
    // enters with 0.25.
    NarrowMeshSets(aCandidates, aMeshSets, fResource,
                   [](const SMeshSetDescription& set) { return set.m_fResource; });

    const float fBricksToBuild = pDescription->m_fBricksToBuild;
    float fProgress = 1.0f;
    if (fBricksToBuild > 0.0f && !bHidden)
    {
        // A client goes by the built flag instead of a brick count: an unfinished building counts
        // as one brick, so with 200 to build its progress is 0.005 and it shows the lowest stage.
        const float fBricks =
            IsNetClient() ? ((m_dwEntityFlags & efBUILT) != 0 ? fBricksToBuild : 1.0f) : m_fBricksBuilt;
        fProgress = fBricks / fBricksToBuild;
    }
    NarrowMeshSets(aCandidates, aMeshSets, fProgress,
                   [](const SMeshSetDescription& set) { return set.m_fBuildingProgress; });

    const float fMaxHP = GetMaxHP();
    const float fRelativeHP = fMaxHP > 0.0f && !bHidden ? GetHP() / fMaxHP : 1.0f;
    NarrowMeshSets(aCandidates, aMeshSets, fRelativeHP,
                   [](const SMeshSetDescription& set) { return set.m_fRelativeHP; });

    if (aCandidates.empty())
        return;
    const int nOld = pModel->GetMeshSet();
    // Narrowing keeps the original order, so among equal sets the one with the lowest index wins.
    const int nNew = aCandidates.front();
    if (nNew == nOld)
        return;
    const bool bAtOnce = bForce || pModel->MeshSetsShareGeometry(nOld, nNew);
    pModel->SetMeshSet(nNew, bAtOnce ? 0.0f : MESH_SET_FADE);

    if ((m_dwFlags & tfSHADOW_CASTER) != 0)
    {
        AddMovingRef();
        RefreshGridBox();
        ReleaseMovingRef();
    }
    // The old footprint has to leave the AI map before the model change and the contour update,
    // and the new one enters afterwards. The state is remembered first because a unit that was not
    // registered must stay out.
    const bool bRegistered = (m_dwEntityFlags & efIN_AI_MAP) != 0;
    if (bRegistered)
        RemoveFromMaps();
    OnModelChanged(nOld, nNew);
    UpdateContourMaps(false);
    if (bRegistered)
        RegisterInAIMap(false);
}
