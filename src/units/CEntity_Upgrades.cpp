// A unit's upgrades: starting one, the questions about them, and applying a finished one.

#include "units/CEntity.h"

#include "core/CStr.h"
#include "core/SBoundingBox.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "players/CAIGeneral.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/CThingRegistry.h"
#include "units/CCradle.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SClientAIInfo.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// The mirrors' masks hold upgrade ids 0 to 127.
constexpr int MIRROR_UPGRADES = 128;
// Wall pieces pass their upgrades along: the segment lengths and how near an end a neighbour's
// centre must lie.
constexpr float WALL_SEGMENT = 15.0f;
// A minisegment is an eighth of a full segment: 15 / 8 = 1.875.
constexpr float WALL_MINISEGMENT = 1.875f;
// Half the side of the square searched for neighbours. The longest piece, a diagonal one, has its
// ends about 10.6 from its centre; with the slack of 1.5 that makes 12.1, so 15 covers every
// length.
constexpr float WALL_REACH = 15.0f;
constexpr float WALL_END_SLACK = 1.5f;
// Far above and below any wall, so that height does not rule a neighbour out.
constexpr float WALL_HEIGHT_REACH = 10000.0f;

const CUnitDescriptionManager* Descriptions()
{
    return g_GameTables.m_pUnitDescriptions;
}

// Null both when the description tables are absent and when the type has no upgrades; the callers
// treat the two alike.
const SUpgradeSet* UpgradeSetOf(int nType)
{
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    return pDescriptions != nullptr ? pDescriptions->GetUpgradeSet(nType) : nullptr;
}

// The pointer leads into the set itself, so it must not be kept across a change of the unit's
// type. If an id occurs twice, the first result wins.
const SUpgradeResult* FindResult(const SUpgradeSet& set, int nUpgrade)
{
    for (const SUpgradeResult& result : set.m_aResults)
        if (result.m_nUpgrade == nUpgrade)
            return &result;
    return nullptr;
}

// Bit 37, for example, is bit 5 of word 1. The range test comes first, since a negative or too
// large id would index outside the four words.
bool MaskBit(const uint32_t adwMask[4], int nBit)
{
    return nBit >= 0 && nBit < MIRROR_UPGRADES && (adwMask[nBit >> 5] & (1u << (nBit & 31))) != 0;
}

// An id outside 0 to 127 is dropped silently, so a client never learns of such an upgrade.
void SetMaskBit(uint32_t adwMask[4], int nBit)
{
    if (nBit >= 0 && nBit < MIRROR_UPGRADES)
        adwMask[nBit >> 5] |= 1u << (nBit & 31);
}

// Appends in rising id order and does not empty the list first; the callers have done that.
void MaskToList(const uint32_t adwMask[4], CDynArray<int32_t>& aUpgrades)
{
    for (int i = 0; i < MIRROR_UPGRADES; ++i)
        if (MaskBit(adwMask, i))
            aUpgrades.Add(i);
}

// Relies on the order of the class codes: every code from ucWALLLIGHT to ucWALLTOWER counts as a
// wall piece, so a class inserted between them becomes one too.
bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

// The question GetStartableUpgrades puts to the general's other entities about a global upgrade.
bool IsUpgradeRunningOrDone(CEntity* pUnit, int nUpgrade)
{
    return pUnit->IsUpgradeInProgress(nUpgrade) || pUnit->HasUpgrade(nUpgrade, false, true);
}
} // namespace

// The state is made on first need, so a unit that never upgrades carries none. The getters below
// therefore read a null state as nothing running, no time left and body level 0.
CUpgradeState& CEntity::MakeUpgradeState()
{
    if (m_pUpgradeState == nullptr)
        m_pUpgradeState = new CUpgradeState;
    return *m_pUpgradeState;
}

bool CEntity::IsUpgrading() const
{
    return m_pUpgradeState != nullptr && m_pUpgradeState->m_nUpgradeInProgress != -1;
}

// Meant for real ids: -1 is the mark of an idle state and would match one.
bool CEntity::IsUpgradeInProgress(int nUpgrade) const
{
    return m_pUpgradeState != nullptr && m_pUpgradeState->m_nUpgradeInProgress == nUpgrade;
}

int CEntity::GetUpgradeInProgress() const
{
    return m_pUpgradeState != nullptr ? m_pUpgradeState->m_nUpgradeInProgress : -1;
}

float CEntity::GetUpgradeTimeLeft() const
{
    return m_pUpgradeState != nullptr ? m_pUpgradeState->m_fRemainingTime : 0.0f;
}

int CEntity::GetBodyUpgrade() const
{
    return m_pUpgradeState != nullptr ? m_pUpgradeState->m_nBodyUpgrade : 0;
}

// Starts the clock and takes the price. Whether the unit may start the upgrade is the question of
// CanStartUpgrade and is not asked here; only an unknown or already finished upgrade is turned
// down.
void CEntity::StartUpgrade(int nUpgrade)
{
    const SUpgradeSet* pSet = UpgradeSetOf(m_nType);
    if (pSet == nullptr)
        return;
    if (HasUpgrade(nUpgrade, false, false))
        return;
    const SUpgradeButton* pButton = pSet->FindUpgrade(nUpgrade);
    if (pButton == nullptr)
        return;
    // Orders are dropped only after the refusals above, so a refused start leaves the unit at its
    // work.
    if (m_pBrain != nullptr)
        m_pBrain->CancelOrders();
    CUpgradeState& state = MakeUpgradeState();
    state.m_nUpgradeInProgress = nUpgrade;
    state.m_fRemainingTime = pButton->m_Requirements.m_fTime;
    // A unit whose owner has no general upgrades without paying.
    if (CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_nOwner))
        pGeneral->SpendResources(pButton->m_Requirements.m_nWood, pButton->m_Requirements.m_nStone,
                                 pButton->m_Requirements.m_nIron, -1.0f);
}

// A client answers from its mirror and ignores both flags. Elsewhere an upgrade with a result in
// the unit's set is a matter of this unit, and any other one a matter of its owner's research.
// bForeign makes upgrades the unit cannot obtain itself count as had; bOwnOnly matters only
// together with bForeign.
bool CEntity::HasUpgrade(int nUpgrade, bool bForeign, bool bOwnOnly) const
{
    if (IsNetClient())
        return m_pClientAIInfo != nullptr && MaskBit(m_pClientAIInfo->m_adwFinishedUpgrades, nUpgrade);
    const SUpgradeSet* pSet = UpgradeSetOf(m_nType);
    if (pSet != nullptr && FindResult(*pSet, nUpgrade) != nullptr)
    {
        if (m_pUpgradeState != nullptr && m_pUpgradeState->IsFinished(nUpgrade))
            return true;
        // The set has a result but no button, so this type cannot start the upgrade itself; only a
        // caller passing bForeign sees it as had.
        return bForeign && pSet->FindUpgrade(nUpgrade) == nullptr;
    }
    // The type has no result for this id. With bForeign alone it passes as had; with bOwnOnly as
    // well, the general's research still decides.
    if (bForeign && !bOwnOnly)
        return true;
    const CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_nOwner);
    return pGeneral != nullptr && pGeneral->HasResearched(nUpgrade);
}

// Tests the unit, the owner and the price, but not whether the upgrade is finished or another one
// is running; IsUpgradeAvailable adds those two tests.
bool CEntity::CanStartUpgrade(int nUpgrade, bool bFree, bool bGlobal)
{
    const SUpgradeSet* pSet = UpgradeSetOf(m_nType);
    const SUpgradeButton* pButton = pSet != nullptr ? pSet->FindUpgrade(nUpgrade) : nullptr;
    if (pButton == nullptr || (m_dwEntityFlags & (efDEAD | efPREVIEW)) != 0 ||
        (m_dwEntityFlags & efBUILT) == 0)
        return false;
    CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_nOwner);
    if (pGeneral == nullptr)
        return false;
    // Free build lifts the availability test only; the nation and the requirements below still
    // count.
    if (!UnitGenerals::IsFreeBuild() && !pGeneral->IsUpgradeAvailable(nUpgrade))
        return false;
    // A global upgrade can be started only in a building of the general's own nation, so a
    // captured foreign one does not offer it.
    const SUnitDescription* pDescription = GetDescription();
    if (pButton->m_bGlobal != 0 &&
        (pDescription == nullptr || pGeneral->GetNation() != pDescription->m_nNational))
        return false;
    // Only the answer 1 means yes; any other value is a refusal.
    return pGeneral->CheckRequirements(pButton->m_Requirements, this, bFree, bGlobal) == 1;
}

bool CEntity::IsUpgradeAvailable(int nUpgrade)
{
    return !IsUpgrading() && !HasUpgrade(nUpgrade, false, false) && CanStartUpgrade(nUpgrade, false, false);
}

// Lists the upgrades to show, in button order, replacing what the list held. A client gets the
// same ids from its mirror, but in rising id order.
void CEntity::GetUpgradeButtons(CDynArray<int32_t>& aUpgrades)
{
    aUpgrades.RemoveAll();
    if (IsNetClient())
    {
        if (m_pClientAIInfo != nullptr)
            MaskToList(m_pClientAIInfo->m_adwUpgradeButtons, aUpgrades);
        return;
    }
    const SUpgradeSet* pSet = UpgradeSetOf(m_nType);
    if (pSet == nullptr)
        return;
    bool bRunning = false;
    for (const SUpgradeButton& button : pSet->m_aButtons)
    {
        if (HasUpgrade(button.m_nUpgrade, false, false))
            continue;
        // Only noted here, as buttons before and after this one may still be added; the list is
        // emptied after the loop.
        if (IsUpgradeInProgress(button.m_nUpgrade))
        {
            bRunning = true;
            continue;
        }
        const bool bGlobal = button.m_bGlobal != 0;
        // The second try, with bFree set, keeps a button on show when the first one fails, unless
        // the button asks to be hidden while unavailable.
        if (CanStartUpgrade(button.m_nUpgrade, false, bGlobal) ||
            (button.m_bHideUnavailable == 0 && CanStartUpgrade(button.m_nUpgrade, true, bGlobal)))
            aUpgrades.Add(button.m_nUpgrade);
    }
    // While one of the unit's upgrades runs, none is offered: with buttons 3, 4 and 5 and 4
    // running, 3 and 5 may have been added and are removed again.
    if (bRunning)
        aUpgrades.RemoveAll();
}

// Lists what could be started right now. It is stricter than GetUpgradeButtons about requirements,
// as there is no second try with bFree, but a running upgrade does not empty the list.
void CEntity::GetStartableUpgrades(CDynArray<int32_t>& aUpgrades)
{
    aUpgrades.RemoveAll();
    if (IsNetClient())
    {
        if (m_pClientAIInfo != nullptr)
            MaskToList(m_pClientAIInfo->m_adwStartableUpgrades, aUpgrades);
        return;
    }
    const SUpgradeSet* pSet = UpgradeSetOf(m_nType);
    // A unit with a work place can start nothing until someone occupies it.
    if (pSet == nullptr || (IsWorkPlacePresent() && !HasOccupant()))
        return;
    CAIGeneral* pGeneral = UnitGenerals::GetGeneral(m_nOwner);
    for (const SUpgradeButton& button : pSet->m_aButtons)
    {
        const bool bGlobal = button.m_bGlobal != 0;
        if (!CanStartUpgrade(button.m_nUpgrade, false, bGlobal) ||
            HasUpgrade(button.m_nUpgrade, false, bGlobal))
            continue;
        // A global upgrade is needed once per general, so it is left out when another of his
        // entities is running it or has it.
        if (bGlobal && pGeneral != nullptr &&
            pGeneral->FindOtherEntityWith(this, IsUpgradeRunningOrDone, button.m_nUpgrade) != nullptr)
            continue;
        aUpgrades.Add(button.m_nUpgrade);
    }
}

// Fills the mirror that the client branches above read. Bits are only set, never cleared, so the
// masks must arrive zeroed.
void CEntity::FillUpgradeMasks(SClientAIInfo& info)
{
    CDynArray<int32_t> aUpgrades(10);
    GetUpgradeButtons(aUpgrades);
    for (int32_t nUpgrade : aUpgrades)
        SetMaskBit(info.m_adwUpgradeButtons, nUpgrade);
    // The same list serves twice, because both getters empty it before filling it.
    GetStartableUpgrades(aUpgrades);
    for (int32_t nUpgrade : aUpgrades)
        SetMaskBit(info.m_adwStartableUpgrades, nUpgrade);
    // Nothing is finished without a set or a general: skip the 128 questions then.
    if (UpgradeSetOf(m_nType) == nullptr && UnitGenerals::GetGeneral(m_nOwner) == nullptr)
        return;
    // Every id is asked, not just those in the unit's set, because upgrades researched by the
    // general count as finished too.
    for (int i = 0; i < MIRROR_UPGRADES; ++i)
        if (HasUpgrade(i, false, false))
            SetMaskBit(info.m_adwFinishedUpgrades, i);
}

// Leaves the name empty when nothing runs, the type has no upgrades or the upgrade has no name.
void CEntity::GetUpgradeInProgressName(CStr& strName) const
{
    strName = "";
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    if (pDescriptions == nullptr || pDescriptions->GetUpgradeSet(m_nType) == nullptr)
        return;
    int nUpgrade = GetUpgradeInProgress();
    // The mirror holds the id in a byte, where 255 means none; it is turned into the -1 used
    // elsewhere.
    if (IsNetClient())
        nUpgrade = m_pClientAIInfo != nullptr && m_pClientAIInfo->m_byUpgradeInProgress != 255
                       ? m_pClientAIInfo->m_byUpgradeInProgress
                       : -1;
    if (const char* pszName = nUpgrade >= 0 ? pDescriptions->GetUpgradeName(nUpgrade) : nullptr)
        strName = pszName;
}

void CEntity::SetBodyUpgrade(int nLevel)
{
    // Level 0 is what a unit without a state already reports, so no state is made just to store
    // it.
    if (nLevel == 0 && GetBodyUpgrade() == 0)
        return;
    MakeUpgradeState().m_nBodyUpgrade = nLevel;
    UpdateModelStage(false);
}

// Applies a finished upgrade at once, without looking at the clock or the price, which is why wall
// neighbours can be given it too.
void CEntity::ApplyUpgrade(int nUpgrade)
{
    const SUpgradeSet* pSet = UpgradeSetOf(m_nType);
    if (pSet == nullptr || HasUpgrade(nUpgrade, false, false))
        return;
    const SUpgradeResult* pResult = FindResult(*pSet, nUpgrade);
    if (pResult == nullptr)
        return;
    // The effects may change the type (and so the set): work on a copy of the result.
    const SUpgradeResult result = *pResult;
    // The effects run in list order, so those after a change of type act on the new type.
    for (const SUpgradeEffect& effect : result.m_aEffects)
        ApplyUpgradeEffect(effect);
    // Recorded before the wall pass: a neighbour handing the upgrade back then meets the
    // HasUpgrade test above, which ends the spread.
    if (!result.m_aEffects.empty())
        MakeUpgradeState().AddFinished(nUpgrade);
    // The class is read after the effects, so a piece that has just changed type is judged by its
    // new class.
    if (IsWallPieceClass(GetUnitClass()))
        PassUpgradeAlongWall(nUpgrade);
}

// Figures arrive as text, and text that is no number reads as 0. Effects on a soul, cradle or
// brain the unit lacks are skipped, yet the upgrade still counts as finished.
void CEntity::ApplyUpgradeEffect(const SUpgradeEffect& effect)
{
    switch (effect.m_nKind)
    {
    case ueADD_MAX_HP:
        if (m_pSoul != nullptr)
        {
            const float fAdd = static_cast<float>(std::atof(effect.m_strText.GetString()));
            // The maximum rises before the healing to make room for it: a unit at 100 of 100 given
            // 50 can reach 150 of 150.
            m_pSoul->m_fMaxHP = m_pSoul->GetMaxHP() + fAdd;
            LifeChanges::Note();
            m_pSoul->Heal(fAdd, false);
        }
        break;
    case ueSET_BODY_UPGRADE:
        // The text is the level itself, not a step added to the present one.
        SetBodyUpgrade(std::atoi(effect.m_strText.GetString()));
        break;
    case ueADD_CRADLE_PRODUCT:
        if (m_pCradle != nullptr)
            m_pCradle->AddExtraProduct(effect.m_strText.GetString());
        break;
    case ueARMOR_UPGRADE:
        if (m_pSoul != nullptr)
        {
            // Upgrades stack: the absolute and stay parts add up, while the relative part
            // multiplies, so 0.8 with an effect of 0.5 gives 0.4, and 1 changes nothing.
            m_pSoul->m_fArmorAbs += effect.m_Armor.m_fArmorAbs;
            m_pSoul->m_fArmorRel *= effect.m_Armor.m_fArmorRel;
            m_pSoul->m_fArmorStayAddition += effect.m_Armor.m_fArmorStayAddition;
        }
        break;
    case ueDETACH:
        DetachChildrenOfType(effect.m_strText.GetString());
        break;
    case ueATTACH:
        CreateAttachedUnit(effect.m_strText.GetString(), std::atoi(effect.m_strText2.GetString()));
        break;
    case ueWEAPON_UPGRADE:
    case ueSWITCH_ON_WEAPON:
    case ueSWITCH_OFF_WEAPON:
    case ueSPEED:
    case ueRUSH:
    case ueADD_PASSENGER:
    case ueRESOURCE:
        if (m_pBrain != nullptr)
            m_pBrain->ApplyUpgrade(effect);
        break;
    case ueCHANGE_UNIT_TYPE:
        ApplyTypeChangeUpgrade(effect.m_strText.GetString());
        break;
    default:
        break;
    }
}

// Removes every child entity whose type name matches exactly, case included; children that are not
// entities are passed over.
void CEntity::DetachChildrenOfType(const char* pszType)
{
    const CUnitDescriptionManager* pDescriptions = Descriptions();
    if (pDescriptions == nullptr)
        return;
    // Collected first: detaching changes the list of children.
    std::vector<CEntity*> aDetached;
    for (CAgent* pChild : m_aChildren)
    {
        CEntity* pEntity = dynamic_cast<CEntity*>(pChild);
        const SUnitDescription* pDescription = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
        if (pDescription != nullptr && pDescription->m_strType.GetView() == pszType)
            aDetached.push_back(pEntity);
    }
    for (CEntity* pEntity : aDetached)
    {
        pEntity->Detach(false);
        pEntity->Delete();
    }
}

// Hands the upgrade to the wall pieces of the same owner whose centres lie near either end of this
// one. Each of them does the same in ApplyUpgrade, so it travels along a connected wall.
void CEntity::PassUpgradeAlongWall(int nUpgrade)
{
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr)
        return;
    float fLength = pDescription->m_bWallMinisegment != 0 ? WALL_MINISEGMENT : WALL_SEGMENT;
    // A diagonal piece spans the diagonal of its square: 15 becomes about 21.2, so its ends lie
    // 10.6 from the centre instead of 7.5.
    if (pDescription->m_bWallDiagonal != 0)
        fLength *= std::sqrt(2.0f);
    const float fHalf = fLength * 0.5f;
    // Row 0 is taken as the direction the wall runs in. Its height part is dropped, since ends and
    // neighbours are compared on the ground plane only.
    CVector3 vAxis = m_mOrientation.GetRow(0);
    vAxis.z = 0.0f;
    const CVector3 vCentre = m_vPosition;
    const CVector3 aEnds[2] = {vCentre + vAxis * fHalf, vCentre - vAxis * fHalf};

    SBoundingBox box;
    box.m_vMin = CVector3(vCentre.x - WALL_REACH, vCentre.y - WALL_REACH, -WALL_HEIGHT_REACH);
    box.m_vMax = CVector3(vCentre.x + WALL_REACH, vCentre.y + WALL_REACH, WALL_HEIGHT_REACH);
    // Collected (in thing-id order) before any is upgraded: an upgrade may move things in the grid.
    std::vector<CEntity*> aPieces;
    {
        // The inner block closes the query before the first piece is upgraded.
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pPiece = static_cast<CEntity*>(pThing);
            const SUnitDescription* pPieceType = pPiece->GetDescription();
            // Passes over the piece itself, other owners, removed, preview or hidden pieces, and
            // entities that are no part of a wall.
            if (pPiece == this || pPiece->m_nOwner != m_nOwner || pPiece->IsRemoved() ||
                (pPiece->m_dwEntityFlags & (efPREVIEW | efHIDDEN)) != 0 || pPieceType == nullptr ||
                pPieceType->m_nWallTower == -1)
                continue;
            for (const CVector3& vEnd : aEnds)
            {
                const float dx = pPiece->m_vPosition.x - vEnd.x, dy = pPiece->m_vPosition.y - vEnd.y;
                // Squared distances are compared, which spares a root: the limit is 1.5 * 1.5 =
                // 2.25.
                if (dx * dx + dy * dy <= WALL_END_SLACK * WALL_END_SLACK)
                {
                    aPieces.push_back(pPiece);
                    // The ends of a minisegment are under 2 apart, so one piece can be near both;
                    // stopping at the first keeps it from being listed twice.
                    break;
                }
            }
        }
    }
    // Sorting makes the order of the spread independent of the order in which the grid yields the
    // pieces.
    std::sort(aPieces.begin(), aPieces.end(),
              [](const CEntity* a, const CEntity* b) { return a->m_dwId < b->m_dwId; });
    for (CEntity* pPiece : aPieces)
    {
        // The reference keeps the piece alive through its own upgrade, which may change its type
        // and spread further.
        pPiece->AddRef();
        pPiece->ApplyUpgrade(nUpgrade);
        pPiece->Release();
    }
}

// Does nothing when the world, the tables or the effect are absent. The radius is that of the
// present type, so after a type change the groundwork fits the new building.
void CEntity::PlaceSubstrateEffect()
{
    CWorld* pWorld = g_pWorld;
    CFireManager* pManager = pWorld != nullptr ? pWorld->m_pFireManager : nullptr;
    CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const int nEffect = g_GameTables.m_pFireSettings != nullptr
                            ? g_GameTables.m_pFireSettings->GetIndex("System/BuildingSubstrate.fir")
                            : -1;
    if (pManager == nullptr || pDescriptions == nullptr || nEffect < 0)
        return;
    const uint32_t dwId =
        g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
    pManager->CreateFire(nEffect, dwId, m_vPosition, CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f),
                         nullptr, nullptr, nullptr, pDescriptions->GetBuildingRadius(m_nType), 0.0f, -1.0f, 0,
                         0, nullptr);
}

void CEntity::ApplyTypeChangeUpgrade(const char* pszType)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    if (pDescriptions == nullptr || pszType == nullptr)
        return;
    // An unknown type name leaves the unit as it is.
    const int nNewType = pDescriptions->GetIndexByName(pszType);
    if (nNewType < 0)
        return;
    // Read before the change, since afterwards GetUnitClass answers for the new type.
    const int nOldClass = GetUnitClass();
    if (!ChangeUnitType(nNewType, m_nOwner, 0))
        return;
    // A wall walk that became a ramp, and a tower, stand on fresh groundwork.
    if ((nOldClass == ucWALLWALK && GetUnitClass() == ucWALLRAMP) || nOldClass == ucWALLTOWER)
        PlaceSubstrateEffect();
}
