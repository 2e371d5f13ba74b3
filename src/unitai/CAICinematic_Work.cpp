// The work behaviours: the harvest trip between a source and a storage, repairing and building,
// and the wait in a lab or profession house.

#include "unitai/CAICinematic.h"

#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "units/CAIDescriptionManager.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"

namespace
{
// Map events of the local player's workers.
constexpr int EVENT_PROFESSION_CHANGED = 0;
constexpr int EVENT_REPAIR_FINISHED = 11;
constexpr int EVENT_IRON_LOW = 12;
constexpr int EVENT_IRON_EMPTY = 13;
constexpr int EVENT_FAR_WOOD = 15; // 16 stone, 17 iron
// A new source farther than this from the ordered one (squared) is worth telling the player.
constexpr float FAR_SOURCE_SQUARED = 40000.0f;
// The carry set's turn factor.
constexpr float CARRY_TURN_FACTOR = 0.3f;
constexpr int RESOURCE_IRON = 3;
// The share of a repair's hit points its cost is paid for.
constexpr float REPAIR_PAY_SHARE = 0.75f;

bool IsLocalUnit(const CEntity* pUnit)
{
    return pUnit != nullptr && pUnit->m_nOwner == UnitLife::GetLocalPlayer();
}

// Units of other players raise nothing here, so callers can report an event for whatever unit they
// step without testing its owner first.
void RaiseLocalEvent(CEntity* pUnit, int nCode)
{
    if (IsLocalUnit(pUnit))
        UnitLife::RaiseMapEvent(pUnit, nCode);
}

// Gives 0 for a null entity or one without a description, which IsSourceDry then counts as a
// source that issues nothing.
int ResourceIssueOf(const CEntity* pEntity)
{
    const SUnitDescription* pDescription = pEntity != nullptr ? pEntity->GetDescription() : nullptr;
    return pDescription != nullptr ? pDescription->m_nResourcesIssue : 0;
}

// The source has nothing more to give: it is gone, empty or issues no resource.
bool IsSourceDry(const CEntity* pSource)
{
    return pSource == nullptr || pSource->m_wResourceQuantity == 0 || ResourceIssueOf(pSource) == 0;
}

// The result points into the host's own description, so it is not the caller's to free. Null means
// that no cost is known, and StepLab then holds a human player's clock.
const SRequirements* LabCost(int nCode, const CEntity* pHost)
{
    const SUnitDescription* pDescription = pHost != nullptr ? pHost->GetDescription() : nullptr;
    if (pDescription == nullptr)
        return nullptr;
    switch (nCode)
    {
    case tubCHANGE_PROFESSION:
        return pDescription->m_pChangeProfession != nullptr ? &pDescription->m_pChangeProfession->m_Cost
                                                            : nullptr;
    case tubTAKE_EXPLOSION:
        return &pDescription->m_ExplosiveLab.m_Product.m_Cost;
    case tubTAKE_LADDER:
        return &pDescription->m_LadderLab.m_Product.m_Cost;
    default:
        return nullptr;
    }
}

// The host still offers what the lab visitor came for.
bool OffersVisit(int nCode, CEntity* pHost, const CEntity* pUnit)
{
    switch (nCode)
    {
    case tubCHANGE_PROFESSION:
        return pHost->CanChangeProfessionAt(pUnit);
    case tubTAKE_EXPLOSION:
        return pHost->IsBuilding() && pHost->HasExplosiveReady();
    case tubTAKE_LADDER:
        return pHost->IsBuilding() && pHost->HasLadderReady();
    // Other codes count as still offered, so StepLab does not break them off.
    default:
        return true;
    }
}

// Without a general nothing is charged. The factor goes through to SpendResources unchanged.
void SpendCost(CAIGeneral* pGeneral, const SRequirements& cost, float fFactor)
{
    if (pGeneral != nullptr)
        pGeneral->SpendResources(cost.m_nWood, cost.m_nStone, cost.m_nIron, fFactor);
}
} // namespace

// The numbers are the resource kinds of m_Harvest.m_nResourceType: 1 wood, 2 stone, 3 iron. Any
// other kind earns no bonus.
int CAICinematic::GetResourceBonus(int nResource) const
{
    switch (nResource)
    {
    case 1:
        return m_Personal.m_nWoodBonus;
    case 2:
        return m_Personal.m_nStoneBonus;
    case 3:
        return m_Personal.m_nIronBonus;
    default:
        return 0;
    }
}

// Unlike CompleteBehaviour, which lets the next order start, this throws away the whole queue and
// puts the unit back on its default behaviour.
void CAICinematic::StopWorkAndOrders()
{
    m_aBehaviorPhase.Clear();
    SetBehaviour(m_tubDefaultBehaviour);
}

// Starts the next leg of a harvest, or ends a lab visit. On entry m_HarvestPhase still names the
// leg that has just ended: hpACCUMULATION leads to a search for a source, any other phase to a
// search for a storage. When the search finds nothing, the work stops and the queue is emptied.
void CAICinematic::StartHarvestTrip()
{
    const int nCode = m_tubBehaviour;
    if (nCode == tubHARVEST && m_HarvestPhase == hpACCUMULATION)
    {
        // A load was delivered, or the source ran out before one was made: another source.
        if (m_aBehaviorPhase.GetSize() >= 2 || m_bCalm != 0)
        {
            // A harvest repeats for as long as it is the only order. With a second order waiting,
            // or for a calm unit, it ends here between two trips.
            CompleteBehaviour();
        }
        else
        {
            CAIGeneral* pGeneral = GetGeneral();
            // The search is centred on the target point and not on the worker, who may be standing
            // at a distant storage by now.
            const CVector3 vTarget(m_TargetPoint.x, m_TargetPoint.y, m_TargetPoint.z);
            CEntity* pSource =
                pGeneral != nullptr
                    ? pGeneral->FindGatherPlace(vTarget, m_Harvest.m_nResourceType, m_Unit.GetEntitySize())
                    : nullptr;
            if (pSource == nullptr)
            {
                StopWorkAndOrders();
            }
            else
            {
                // The host and both states are set before the action point is worked out anew.
                // With the old point left in place, the new leg could be taken for already
                // reached.
                HoldHost(pSource);
                m_Unit.m_StateMovingInHouse = mhFIRST;
                m_HarvestPhase = hpHARVEST;
                m_MovingStateInHouse = mshAPPROACH;
                UpdateActionPoint(0.0f);
                m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
                const float dx = pSource->m_vOrigin.x - m_TargetPoint.x;
                const float dy = pSource->m_vOrigin.y - m_TargetPoint.y;
                const float dz = pSource->m_vOrigin.z - m_TargetPoint.z;
                const int nKind = m_Harvest.m_nResourceType;
                // The squares are compared, so no root is needed: the event needs a distance above
                // 200 units. The kind picks the code, for example stone, kind 2, gives 15 + 2 - 1
                // = 16. The range test keeps other kinds from producing an unrelated event code.
                if (dx * dx + dy * dy + dz * dz > FAR_SOURCE_SQUARED && nKind >= 1 && nKind <= 3)
                    RaiseLocalEvent(m_pOwner, EVENT_FAR_WOOD + nKind - 1);
            }
        }
    }
    else if (nCode == tubHARVEST)
    {
        // A load is made: to the storage.
        m_Unit.m_StateMovingInHouse = mhFIRST;
        m_HarvestPhase = hpACCUMULATION;
        m_MovingStateInHouse = mshAPPROACH;
        CAIGeneral* pGeneral = GetGeneral();
        // The storage is looked for around the worker's present position, unlike the source. A
        // calm unit gets none and so stops work.
        CEntity* pStorage = pGeneral != nullptr && m_bCalm == 0
                                ? pGeneral->FindResourceDropOff(m_Harvest.m_nResourceType,
                                                                SPoint2D{m_vPosition.x, m_vPosition.y})
                                : nullptr;
        if (pStorage == nullptr)
        {
            StopWorkAndOrders();
        }
        else
        {
            HoldHost(pStorage);
            UpdateActionPoint(0.0f);
            m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
        }
    }
    else if (Behaviours::IsLabVisit(nCode))
    {
        // The visitor entry is cleared while m_pHost still names the lab, since ending the
        // behaviour may change the host.
        if (CAIInfo* pLinks = m_pHost != nullptr ? m_pHost->GetAIInfo() : nullptr)
            pLinks->SetVisitor(nullptr);
        CompleteBehaviour();
    }
    CreateToolEntity();
}

// Sends a lab visitor on its way out with a fresh action point and speed. The test matters to
// FinishLabWait, which calls this last: if taking the product or changing the type has already
// moved the unit to another behaviour, that one is left undisturbed.
void CAICinematic::LeaveLab()
{
    if (!Behaviours::IsLabVisit(m_tubBehaviour))
        return;
    m_MovingStateInHouse = mshLEAVE;
    UpdateActionPoint(0.0f);
    m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
}

// Runs last in StepBehaviour, and not at all when StepHostBehaviours returns true. The behaviour
// is read only now, so one that StepLeastBehaviours has just completed is no longer stepped.
void CAICinematic::StepWork(float fDt)
{
    switch (m_tubBehaviour)
    {
    case tubHARVEST:
        StepHarvest(fDt);
        break;
    case tubREPAIR:
    case tubBUILD:
        StepRepairOrBuild(fDt);
        break;
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubTAKE_LADDER:
        StepLab(fDt);
        break;
    case tubEXPLODE_ENTITY:
    case tubEXPLODE_POINT:
    case tubLADDER_ON_WALL:
        StepCarry();
        break;
    default:
        break;
    }
}

void CAICinematic::StepHarvest(float fDt)
{
    CEntity* pHost = m_pHost;
    if (pHost != nullptr && pHost->IsWorkPlacePresent())
    {
        // A host with a work place can be used only while somebody occupies it. Once it is empty
        // the worker drops the harvest and all queued orders, on whichever leg it is.
        const CAIInfo* pLinks = pHost->GetAIInfo();
        if (pLinks == nullptr || !pLinks->HasOccupant())
        {
            StopWorkAndOrders();
            return;
        }
    }
    if (m_HarvestPhase == hpHARVEST && m_MovingStateInHouse == mshAPPROACH && IsSourceDry(pHost))
    {
        // The source ran dry before the worker got there. Marking the leg as hpACCUMULATION makes
        // StartHarvestTrip look for another source instead of a storage. The return is needed
        // because pHost may no longer be the current host.
        m_HarvestPhase = hpACCUMULATION;
        StartHarvestTrip();
        return;
    }
    m_fHarvestTime += fDt;
    // The wait at the source ends when the harvest time is over, or early when the source runs
    // dry.
    if (m_HarvestPhase == hpHARVEST && m_MovingStateInHouse == mshIN_HOUSE &&
        (m_fHarvestTime > m_Harvest.m_fTime || IsSourceDry(pHost)))
        MakeHarvestLoad(pHost);
}

void CAICinematic::MakeHarvestLoad(CEntity* pSource)
{
    StopHarvestAnimation();
    // Only a unit with at least two speed gears switches to the carrying animations, and only then
    // is the change sent.
    if (m_nGearCount >= 2)
    {
        const auto nWalk = static_cast<uint32_t>(m_Harvest.m_nWalkAnimate);
        SetWalkAnimations(static_cast<uint32_t>(m_Harvest.m_nIdleAnimate), nWalk,
                          static_cast<uint32_t>(m_Harvest.m_nTurnAnimate), nWalk, CARRY_TURN_FACTOR);
        SendChangeAnim(1);
    }
    // The previous load has to go first, because m_pCarried is overwritten below.
    DropCarried(true);
    if (CEntity* pLoad = SpawnAttached(m_Harvest.m_nResourceEntity, m_Harvest.m_nAttachPlace))
    {
        // m_pCarried holds a counted reference. PurgeReferences releases it when the load is
        // removed from the world.
        AddRefTo(pLoad);
        m_pCarried = pLoad;
        m_bCarriesLoad = 1;
    }
    const int nKind = m_Harvest.m_nResourceType;
    if (pSource != nullptr && !IsSourceDry(pSource))
    {
        // The amount is read before and after taking, so the low warning comes only on the load
        // that crosses the threshold. With a full amount of 1000 the threshold is 100: going from
        // 105 to 95 raises it, going from 95 to 85 does not. A load that crosses it and empties
        // the source raises both events.
        const int nBefore = pSource->m_wResourceQuantity;
        pSource->TakeResource(m_Harvest.m_nCapacity + GetResourceBonus(nKind));
        if (ResourceIssueOf(pSource) == RESOURCE_IRON)
        {
            const SUnitDescription* pDescription = pSource->GetDescription();
            const int nFull = pDescription != nullptr ? pDescription->m_nResourceQuantity : 0;
            // A tenth of the full amount, rounded half up.
            const int nThreshold = static_cast<int>(0.1f * static_cast<float>(nFull) + 0.5f);
            const int nAfter = pSource->m_wResourceQuantity;
            if (nBefore > nThreshold && nAfter <= nThreshold)
                RaiseLocalEvent(m_pOwner, EVENT_IRON_LOW);
            if (nAfter == 0)
                RaiseLocalEvent(m_pOwner, EVENT_IRON_EMPTY);
        }
    }
    m_Unit.SetVelocityLimit(GetSpeedForBehaviour(m_tubBehaviour));
    // A worker that went inside walks out first. Otherwise the trip to the storage starts at once,
    // as the phase is still hpHARVEST.
    if (m_Harvest.m_bComeIn != 0)
        m_MovingStateInHouse = mshLEAVE;
    else
        StartHarvestTrip();
}

// In work phase 0 the worker is still on its way, and the tool animation starts once it stands
// within reach. In later phases each call heals or builds a little. Without an AI description the
// reach is 0, so no work is done.
void CAICinematic::StepRepairOrBuild(float fDt)
{
    const SAIDescription* pAI = GetAIDescription();
    const bool bRepair = m_tubBehaviour == tubREPAIR;
    const float fReach = pAI == nullptr ? 0.0f : bRepair ? pAI->m_fRepairDistance : pAI->m_fBuildDistance;
    const float fSpeed = pAI == nullptr ? 0.0f : bRepair ? pAI->m_fRepairSpeed : pAI->m_fBuildSpeed;
    CEntity* pTarget = m_pHost;
    const bool bWorkable = bRepair ? CanRepair(pTarget) : CanBuild(pTarget);
    if (m_nWorkPhase == 0)
    {
        if (!bWorkable)
            CompleteBehaviour();
        else if (m_Unit.m_bMove == 0 && m_fActionDistance < fReach)
            PlayToolAnimation();
        return;
    }
    // Pushed out of reach, the worker stops and walks back; the behaviour goes on.
    if (!(m_fActionDistance < fReach))
    {
        StopToolAnimation();
        return;
    }
    if (!bWorkable)
    {
        CompleteBehaviour();
        return;
    }
    if (bRepair)
    {
        const float fHealed = fDt * fSpeed;
        pTarget->Heal(fHealed, true);
        // The payment is a fraction of the target's cost. Healing 10 of 100 maximum hit points
        // asks for 0.75 * 10 / 100 = 0.075 of it. The test for a positive maximum prevents a
        // division by zero.
        const float fMax = pTarget->GetMaxHP();
        CAIGeneral* pGeneral = GetGeneral();
        if (pGeneral != nullptr && fMax > 0.0f)
            pGeneral->PayForEntity(pTarget, REPAIR_PAY_SHARE * fHealed / fMax);
        // Asked again after healing, so the event comes in the very step that finishes the repair.
        // The behaviour itself ends on a later step, when the target is found no longer workable.
        if (!CanRepair(pTarget))
            RaiseLocalEvent(m_pOwner, EVENT_REPAIR_FINISHED);
    }
    else
    {
        pTarget->AddBricks(fDt * fSpeed, m_pOwner->m_nOwner, false);
    }
}

// Runs the countdown of a visitor waiting inside, finishes the visit when it reaches zero, and
// breaks the visit off when the host no longer offers what the unit came for.
void CAICinematic::StepLab(float fDt)
{
    const int nCode = m_tubBehaviour;
    CEntity* pHost = m_pHost;
    if (m_MovingStateInHouse == mshWAIT && pHost != nullptr)
    {
        CAIGeneral* pGeneral = GetGeneral();
        // A human player's visitor waits unpaid: its clock stands while the player cannot afford it.
        bool bClockRuns = true;
        if (pGeneral != nullptr && UnitLife::IsHumanPlayer(m_pOwner->m_nOwner))
        {
            // An unknown cost stops the clock just as an unaffordable one does. Units of other
            // than human players skip this check.
            const SRequirements* pCost = LabCost(nCode, pHost);
            bClockRuns = pCost != nullptr && pGeneral->CheckRequirements(*pCost, pHost, false, 0);
        }
        if (bClockRuns)
            m_fCountdown -= fDt;
        if (!(m_fCountdown > 0.0f))
            FinishLabWait(pHost, pGeneral);
    }
    // Read again because FinishLabWait may have changed the host or the behaviour. The offer is
    // checked only if the same visit is still going on.
    pHost = m_pHost;
    if (m_tubBehaviour != nCode || pHost == nullptr || OffersVisit(nCode, pHost, m_pOwner))
        return;
    // When the visit is the only order, a default one is put behind it, so that CompleteBehaviour
    // has an order to go on to.
    if (m_aBehaviorPhase.GetSize() == 1)
    {
        SAIOrder guard;
        m_aBehaviorPhase.Append(guard);
    }
    CompleteBehaviour();
}

// The offer is tested again at the end of the wait, as the product may have gone in the meantime.
// Whatever the outcome, the unit is then told to leave.
void CAICinematic::FinishLabWait(CEntity* pHost, CAIGeneral* pGeneral)
{
    const int nCode = m_tubBehaviour;
    CAIInfo* pLinks = pHost->GetAIInfo();
    if (nCode == tubTAKE_EXPLOSION && pLinks != nullptr && pLinks->HasExplosiveReady())
    {
        pLinks->SetVisitor(m_pOwner);
        // A copy, so the cost can still be read after the product is taken. The player is charged
        // only if the unit really took it.
        const SExplosiveProduct product = pLinks->GetExplosiveInfo();
        if (TakeExplosive(product))
            SpendCost(pGeneral, product.m_Cost, -1.0f);
    }
    else if (nCode == tubTAKE_LADDER && pLinks != nullptr && pLinks->HasLadderReady())
    {
        pLinks->SetVisitor(m_pOwner);
        const SLadderProduct product = pLinks->GetLadderInfo();
        if (TakeLadder(product))
            SpendCost(pGeneral, product.m_Cost, -1.0f);
    }
    else if (nCode == tubCHANGE_PROFESSION && pHost->CanChangeProfessionAt(m_pOwner))
    {
        // Relies on CanChangeProfessionAt being true only for a host whose description has a
        // profession block, since the pointer is not tested here.
        ChangeProfession(*pHost->GetDescription()->m_pChangeProfession, pGeneral);
    }
    LeaveLab();
}

// Switches the unit between the block's two types: one of the first type becomes the second, one
// of any other type becomes the first. A type name that is not found gives a negative index, and
// then neither resources nor type change.
void CAICinematic::ChangeProfession(const SChangeProfessionInfo& block, CAIGeneral* pGeneral)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pOwn = m_pOwner->GetDescription();
    if (pTypes == nullptr || pOwn == nullptr)
        return;
    int nNewType = -1;
    const SRequirements& cost = block.m_Cost;
    if (pOwn->m_strType == block.m_strChangeProfession1)
    {
        nNewType = pTypes->GetIndexByName(block.m_strChangeProfession2.GetString());
        if (nNewType >= 0)
            SpendCost(pGeneral, cost, -1.0f);
    }
    else
    {
        // Going back pays half the cost back.
        nNewType = pTypes->GetIndexByName(block.m_strChangeProfession1.GetString());
        if (nNewType >= 0 && pGeneral != nullptr)
            pGeneral->AddResources(cost.m_nWood, cost.m_nStone, cost.m_nIron, 0.5f);
    }
    if (nNewType < 0)
        return;
    // Must be read before the change, because the general is told the class the unit had until
    // now.
    const int nOldClass = m_pOwner->GetUnitClass();
    if (!m_pOwner->ChangeUnitType(nNewType, m_pOwner->m_nOwner, 0))
        return;
    if (pGeneral != nullptr)
        pGeneral->OnUnitClassChanged(m_pOwner, nOldClass);
    RaiseLocalEvent(m_pOwner, EVENT_PROFESSION_CHANGED);
}
