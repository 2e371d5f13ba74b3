/*
 * Turns a chief's units into a flow of one resource. GiveGatherOrder chooses between storage work,
 * hauling a load home, gathering and waiting; AddUnit, OnUnitFree and ResumeGathering act on its
 * answer, where false means the unit is not kept. Init has to set the resource first, since
 * sources, drop-offs and the storage class are looked up by it. The storage and worker links are
 * shared by most of these steps, so dead ones are dropped before work is given out. Update
 * replaces a lost storage or worker.
 */
#include "players/CAIProvider.h"

#include "core/CBinaryFile.h"
#include "movement/Proximity.h"
#include "navigation/CAIMap.h"
#include "players/CAIGeneral.h"
#include "players/CommandRunner.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <algorithm>

namespace
{
// The candidates one waiting-place search tries before it gives up until the next call.
constexpr int MAX_WAITING_CANDIDATES = 1000;
// The spacing of the waiting places around the town.
constexpr float WAITING_STEP = 50.0f;
// The room a waiting place must have on the navigation map.
constexpr float WAITING_ROOM = 5.0f;
// Far beyond any map's rings (50 units each): a saved counter past it is damage.
constexpr uint32_t MAX_SEARCH_RING = 1u << 20;
// A storage farther than this from its gather place is put this far from it towards the town.
constexpr float STORAGE_REACH = 20.0f;

// One row per chief kind: the resource it gathers, the stock it starts with and the target above
// which it has a surplus.
struct SKindValues
{
    int32_t m_nResource;
    uint32_t m_nStock;
    uint32_t m_nTarget;
};
// Indexed by the chief's kind itself, with no offset, so the rows must stay in the order of the
// chief kinds. SaveLoad checks a loaded resource against the same rows.
constexpr SKindValues KIND_VALUES[] = {{1, 50, 300}, {2, 0, 100}, {3, 0, 50}};

// Null counts as neither dead nor dying, so an empty link can be passed in directly.
bool IsDeadOrDying(const CEntity* pEntity)
{
    return pEntity != nullptr && EntityRefs::IsDeadOrDying(pEntity);
}

// The resource kind of the load the unit carries home; 0 when it carries none.
int CarriedResource(const CAICinematic& ai)
{
    // The resource type in the harvest data counts only while the load flag is set; without a load
    // it is ignored.
    return ai.m_bCarriesLoad != 0 ? ai.m_Harvest.m_nResourceType : 0;
}

// Units the general's rules leave alone: scripted ones and calmed ones.
bool IsLeftAlone(const CAICinematic& ai)
{
    return ai.m_bDisableGeneral != 0 || ai.m_bCalm == 1;
}

// Saturating for amounts that may come from anywhere (cheats, scripts, refunds).
uint32_t AddCapped(uint32_t nStock, uint32_t nAmount)
{
    // Compares the amount with the room left instead of adding first, so the sum can't wrap. With
    // a stock of 2147483600 the room is 47: adding 100 gives the cap, adding 40 gives 2147483640.
    return nAmount > CAIProvider::MAX_STOCK - std::min(nStock, CAIProvider::MAX_STOCK)
               ? CAIProvider::MAX_STOCK
               : nStock + nAmount;
}
} // namespace

CAIProvider::~CAIProvider() = default;

bool CAIProvider::CanGiveUpUnit(CEntity* pUnit)
{
    return pUnit != nullptr && pUnit != m_pWorker.Get() && !pUnit->IsBusy();
}

void CAIProvider::Init(CAIGeneral* pGeneral, int nKind)
{
    CAICommander::Init(pGeneral, nKind);
    // A kind outside the three resource chiefs would index past the table; it keeps the base setup
    // and its resource, stock and target stay as they were.
    if (nKind < cnLUMBERCHIEF || nKind > cnIRONCHIEF)
        return;
    const SKindValues& values = KIND_VALUES[nKind];
    m_nResource = values.m_nResource;
    m_nStock = values.m_nStock;
    m_nStockTarget = values.m_nTarget;
}

void CAIProvider::ClearUnits()
{
    CAICommander::ClearUnits();
    m_pStorage = nullptr;
    m_pWorker = nullptr;
}

bool CAIProvider::IsAIOff() const
{
    // A missing general counts as AI off, so code that has passed this check may use m_pGeneral
    // without testing it again.
    return m_pGeneral == nullptr || m_pGeneral->IsAIOff();
}

void CAIProvider::DropDeadLinks()
{
    if (IsDeadOrDying(m_pWorker.Get()))
        m_pWorker = nullptr;
    if (IsDeadOrDying(m_pStorage.Get()))
        m_pStorage = nullptr;
}

void CAIProvider::Update()
{
    CAICommander::Update();
    // Noted before dead links are dropped, so that a storage lost in this very call is told apart
    // from one that never existed. Only the loss leads to a request here; a chief without a
    // storage asks through AddUnit or GatherAll.
    const bool bHadStorage = static_cast<bool>(m_pStorage);
    DropDeadLinks();
    // A storage another player took is no longer ours to use.
    if (m_pStorage && m_pStorage->m_nOwner != -1 && m_pGeneral != nullptr &&
        m_pStorage->m_nOwner != m_pGeneral->GetPlayer())
        m_pStorage = nullptr;
    if (IsAIOff() || m_bDisabled != 0)
        return;
    if (!bHadStorage)
        return;
    if (!m_pStorage)
    {
        RequestStorage();
        return;
    }
    if (!m_pStorage->IsWorkPlacePresent())
        return;
    // An empty post is filled with the unit nearest the storage; a worker that has lost its inside
    // order, for example through another command, is given it again.
    if (!m_pWorker)
        AssignWorkplaceWorker(nullptr);
    else if (CAICinematic* pAI = m_pWorker->GetAI(); pAI != nullptr && !pAI->HasOrder(tubIN_WORKHOUSE))
        pAI->SetNewBehaviorOnEntity(tubIN_WORKHOUSE, m_pStorage.Get(), false, 0, 0);
}

bool CAIProvider::AddUnit(CEntity* pUnit)
{
    // The order is given before the unit joins, so a unit that refuses it never enters the list.
    // GiveGatherOrder therefore sees the list's size without the newcomer.
    if (pUnit == nullptr || pUnit->GetAI() == nullptr || IsAIOff() || m_bDisabled != 0 ||
        !GiveGatherOrder(pUnit))
        return false;
    CAICommander::AddUnit(pUnit);
    RequestStorage();
    return true;
}

void CAIProvider::OnBuildingComplete(int nUnitClass, CEntity* pBuilding)
{
    if (nUnitClass < ucLUMBERMILL || nUnitClass > ucBLACKSMITH || m_pStorage || pBuilding == nullptr)
        return;
    m_pStorage = pBuilding;
    // With no preferred unit the result is false even when a worker was chosen, so it is not
    // looked at.
    AssignWorkplaceWorker(nullptr);
    if (m_pGeneral != nullptr)
        m_pGeneral->GetDefendChief().OnStorageBuilt(pBuilding);
}

void CAIProvider::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || IsAIOff() || m_bDisabled != 0)
        return;
    // The link is cleared first so that the post counts as open; GiveGatherOrder may then put this
    // same unit, or leave another, to fill it.
    if (pUnit == m_pWorker.Get())
        m_pWorker = nullptr;
    if (!GiveGatherOrder(pUnit))
        ReleaseUnit(pUnit);
}

bool CAIProvider::GetBuildPlace(int, SPoint2D& ptPlace)
{
    SPoint2D ptTown;
    if (m_pGeneral == nullptr || !m_pGeneral->GetTownPosition(ptTown))
        return false;
    CEntity* pSource = m_pGeneral->GetGatherPlace(m_nResource);
    if (pSource == nullptr)
        return false;
    const CVector3 vSource = pSource->m_vPosition;
    const float dx = ptTown.x - vSource.x;
    const float dy = ptTown.y - vSource.y;
    const float fDistanceSquared = dx * dx + dy * dy;
    // This branch also covers a source exactly at the town, where the division below would be by
    // zero.
    if (fDistanceSquared < STORAGE_REACH * STORAGE_REACH)
    {
        ptPlace = SPoint2D{vSource.x, vSource.y};
        return true;
    }
    // Shortens the line from source to town to 20 units. With the source at (100, 100) and the
    // town at (160, 180) the distance is 100 and the scale 0.2, which gives (112, 116).
    const float fScale = STORAGE_REACH / std::sqrt(fDistanceSquared);
    ptPlace = SPoint2D{vSource.x + dx * fScale, vSource.y + dy * fScale};
    return true;
}

bool CAIProvider::SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave)
{
    // Kept from before the read, since SaveLoadInt overwrites the member and a rejected load puts
    // this value back.
    const int32_t nResource = m_nResource;
    if (!file.SaveLoadMarker("CAIProvider", bSave) || !CAICommander::SaveLoad(pGeneral, file, bSave) ||
        !file.SaveLoadValue(m_nSearchRing, bSave) || !file.SaveLoadValue(m_nSearchX, bSave) ||
        !file.SaveLoadValue(m_nSearchY, bSave) || !file.SaveLoadInt(m_nResource, bSave) ||
        !file.SaveLoadValue(m_nStock, bSave) || !file.SaveLoadValue(m_nStockTarget, bSave) ||
        !file.SaveLoadValue(m_bDisabled, bSave) || !EntityRefs::SaveLoad(m_pStorage, file, bSave) ||
        !EntityRefs::SaveLoad(m_pWorker, file, bSave))
        return false;
    if (!bSave)
    {
        // The chief's kind fixes its resource; a stock past the cap or a search counter outside its
        // ring comes from a damaged file.
        const bool bResourceOk = m_cnCommanderName >= cnLUMBERCHIEF && m_cnCommanderName <= cnIRONCHIEF &&
                                 m_nResource == KIND_VALUES[m_cnCommanderName].m_nResource;
        // Ring r has indices 0 to 2r on both axes, so ring 3 allows up to 6. The ring limit is
        // tested first and keeps the doubling from overflowing.
        const bool bSearchOk = m_nSearchRing < MAX_SEARCH_RING && m_nSearchX <= 2 * m_nSearchRing &&
                               m_nSearchY <= 2 * m_nSearchRing;
        if (!bResourceOk || m_nStock > MAX_STOCK || !bSearchOk)
        {
            m_nResource = nResource;
            m_nStock = std::min(m_nStock, MAX_STOCK);
            m_nSearchRing = m_nSearchX = m_nSearchY = 0;
            return false;
        }
    }
    return file.SaveLoadMarker("CAIProvider", bSave);
}

void CAIProvider::TakeResource(uint32_t nAmount)
{
    // The stock is unsigned: a plain subtraction of more than it holds would wrap to a huge
    // number.
    m_nStock = m_nStock > nAmount ? m_nStock - nAmount : 0;
}

void CAIProvider::AddResource(uint32_t nAmount)
{
    m_nStock = AddCapped(m_nStock, nAmount);
}

void CAIProvider::SetStock(uint32_t nStock)
{
    m_nStock = std::min(nStock, MAX_STOCK);
}

void CAIProvider::RequestStorage()
{
    if (m_pStorage || m_pGeneral == nullptr)
        return;
    const int nStorageClass = GetStorageClassOfResource(m_nResource);
    // This method is called again on each added unit and each GatherAll; the check keeps those
    // calls from piling up orders for the same building.
    if (HasBuildOrder(nStorageClass))
        return;
    SPoint2D ptPlace;
    if (!GetBuildPlace(nStorageClass, ptPlace))
        return;
    SBuildOrder order;
    order.m_nType = nStorageClass;
    order.m_nCount = 1; // has a place
    order.m_fX = ptPlace.x;
    order.m_fY = ptPlace.y;
    order.m_fZ = 0.0f;  // heading
    order.m_nFlags = 0; // the place is asked again each time the order is placed
    order.m_nPriority = m_cnCommanderName;
    m_pGeneral->RequestBuilding(order);
}

void CAIProvider::GatherAll()
{
    if (IsAIOff() || m_bDisabled != 0)
        return;
    RequestStorage();
    // Asked once: nothing the orders do changes the marks or the town.
    CEntity* pSource = m_pGeneral->GetGatherPlace(m_nResource);
    // With no source known the units keep their present orders; waiting places are handed out by
    // GiveGatherOrder, not here.
    if (pSource == nullptr)
        return;
    for (int i = 0; i < m_vecUnits.GetSize(); ++i)
    {
        // The storage's worker stays inside: called out, it would block the door for the loads.
        CEntity* pUnit = m_vecUnits.GetAt(i);
        CAICinematic* pAI = pUnit->GetAI();
        if (pAI != nullptr && pUnit != m_pWorker.Get() && !IsLeftAlone(*pAI) &&
            pAI->GetBehaviour() != tubHARVEST)
            pAI->SetNewBehaviorOnEntity(tubHARVEST, pSource, false, 0, 0);
    }
}

void CAIProvider::ResumeGathering()
{
    // The index moves only past units that stay, so ReleaseUnit has to take the unit out of the
    // list or the loop would not end. The order of the list holds meanwhile: GiveGatherOrder names
    // a preferred unit, and sorting happens only without one.
    for (int i = 0; i < m_vecUnits.GetSize();)
    {
        CEntity* pUnit = m_vecUnits.GetAt(i);
        CAICinematic* pAI = pUnit->GetAI();
        if (pAI != nullptr && pAI->IsIdle() && !GiveGatherOrder(pUnit))
        {
            // The next unit has moved into this place: try it before stepping on.
            ReleaseUnit(pUnit);
            continue;
        }
        ++i;
    }
}

void CAIProvider::StartStorageUpgrades()
{
    if (!m_pStorage || g_GameTables.m_pUnitDescriptions == nullptr)
        return;
    const SUpgradeSet* pSet = g_GameTables.m_pUnitDescriptions->GetUpgradeSet(m_pStorage->m_nType);
    if (pSet == nullptr)
        return;
    // Collects the upgrades with at least one resource effect, each id once even if several
    // results name it.
    for (const SUpgradeResult& result : pSet->m_aResults)
    {
        const bool bResource = std::any_of(result.m_aEffects.begin(), result.m_aEffects.end(),
                                           [](const SUpgradeEffect& e) { return e.m_nKind == ueRESOURCE; });
        if (bResource &&
            std::find(m_aUpgradeIds.begin(), m_aUpgradeIds.end(), result.m_nUpgrade) == m_aUpgradeIds.end())
            m_aUpgradeIds.Add(result.m_nUpgrade);
    }
    for (int32_t nUpgrade : m_aUpgradeIds)
        if (m_pStorage->IsUpgradeAvailable(nUpgrade))
            PostStartUpgrade(m_pStorage.Get(), nUpgrade);
    // The list is only scratch space for one call. Upgrades that were not available are forgotten
    // too and collected afresh next time.
    m_aUpgradeIds.RemoveAll();
}

bool CAIProvider::FindWaitingPlace(SNavPoint& place)
{
    SPoint2D ptTown;
    if (m_pGeneral == nullptr || !m_pGeneral->GetTownPosition(ptTown))
        return false;
    const CAIMap* pMap = GetAIMap();
    const float fSide = pMap != nullptr ? pMap->GetSide() : 0.0f;
    // The counters are members, so a search that runs out of tries resumes at the next candidate
    // instead of repeating the same thousand.
    for (int nTried = 0; nTried < MAX_WAITING_CANDIDATES; ++nTried)
    {
        // Signed offsets: the ring reaches below the town on both axes.
        const float fRing = float(int64_t(m_nSearchRing)) * WAITING_STEP;
        // A ring that surrounds the whole map has no place on it, nor has any ring after it: the
        // search starts again at the town.
        if (m_nSearchRing > 0 && ptTown.x - fRing <= 0.0f && ptTown.x + fRing >= fSide &&
            ptTown.y - fRing <= 0.0f && ptTown.y + fRing >= fSide)
        {
            // The restart uses up one try as well, so the loop ends even if no ring offers a
            // place.
            m_nSearchRing = m_nSearchX = m_nSearchY = 0;
            continue;
        }
        // The counters walk a square grid from its low corner, x first. With the town at (500,
        // 500), ring 2, x 0 and y 4 give (400, 600). Ring r covers all (2r + 1) squared points,
        // inner ones included: 1, then 9, then 25.
        const SPoint2D ptCandidate{ptTown.x - fRing + float(int64_t(m_nSearchX)) * WAITING_STEP,
                                   ptTown.y - fRing + float(int64_t(m_nSearchY)) * WAITING_STEP};
        const SNavPoint candidate(ptCandidate.x, ptCandidate.y, GetGroundHeight(ptCandidate));

        // The next call goes on after this candidate, taken or not.
        if (++m_nSearchX >= 2 * m_nSearchRing + 1)
        {
            m_nSearchX = 0;
            if (++m_nSearchY >= 2 * m_nSearchRing + 1)
            {
                m_nSearchY = 0;
                ++m_nSearchRing;
            }
        }

        // Without a navigation map no candidate is accepted and the call ends in false.
        if (pMap != nullptr && pMap->IsPlaceFree(false, WAITING_ROOM, candidate, nullptr, false))
        {
            place = candidate;
            return true;
        }
    }
    return false;
}

bool CAIProvider::AssignWorkplaceWorker(CEntity* pPreferred)
{
    DropDeadLinks();
    if (!m_pStorage || !m_pStorage->IsWorkPlacePresent() || m_pWorker)
        return false;
    // Someone is already inside. A unit of our own player is adopted as the worker, while another
    // player's leaves the post unfilled; neither case gives an order, so the answer is false.
    if (CAIInfo* pInfo = m_pStorage->GetAIInfo(); pInfo != nullptr && pInfo->GetOccupant() != nullptr)
    {
        CEntity* pOccupant = pInfo->GetOccupant();
        if (m_pGeneral != nullptr && pOccupant->m_nOwner == m_pGeneral->GetPlayer())
            m_pWorker = pOccupant;
        return false;
    }
    // A lone unit is left to gather, since taking it inside would stop the flow of loads.
    if (m_vecUnits.GetSize() <= 1)
        return false;
    CEntity* pCandidate = pPreferred;
    if (pCandidate == nullptr)
    {
        // Sorting reorders the chief's own list, so callers must not hold indices into it across a
        // call without a preferred unit.
        m_vecUnits.SortByDistance(m_pStorage->m_vPosition);
        pCandidate = m_vecUnits.GetAt(0);
    }
    CAICinematic* pAI = pCandidate->GetAI();
    if (pAI == nullptr)
        return false;
    m_pWorker = pCandidate;
    pAI->SetNewBehaviorOnEntity(tubIN_WORKHOUSE, m_pStorage.Get(), false, 0, 0);
    // True tells GiveGatherOrder that its unit is settled and needs no gathering order. If the
    // inside order did not take, the link remains and Update gives the order again.
    return pAI->HasOrder(tubIN_WORKHOUSE) && pCandidate == pPreferred;
}

bool CAIProvider::GiveGatherOrder(CEntity* pUnit)
{
    CAICinematic* pAI = pUnit != nullptr ? pUnit->GetAI() : nullptr;
    if (pAI == nullptr || m_pGeneral == nullptr)
        return false;
    // Reported as success although nothing was ordered: false would make the callers release or
    // reject a scripted or calmed unit.
    if (IsLeftAlone(*pAI))
        return true;
    if (IsDeadOrDying(m_pStorage.Get()))
        m_pStorage = nullptr;
    if (m_pStorage && !m_pWorker && m_vecUnits.GetSize() > 1 && AssignWorkplaceWorker(pUnit))
        return true;
    const CVector3 vUnit = pUnit->m_vPosition;
    CEntity* pDropOff = m_pGeneral->FindResourceDropOff(m_nResource, SPoint2D{vUnit.x, vUnit.y});
    // Gathering needs both a known source and somewhere to bring the load; if either is missing
    // the unit patrols to a waiting place.
    if (m_pGeneral->GetGroup(m_nResource).GetSize() == 0 || pDropOff == nullptr)
    {
        SNavPoint place;
        if (!FindWaitingPlace(place))
            return false;
        return pAI->SetNewBehaviorAtPoint(tubPATROL_TO_POINT, &place, 0, false, 0);
    }
    // A unit already loaded with this chief's resource starts at the drop-off; an empty one, or
    // one carrying another kind, starts at the source. Both get the same harvest order, only with
    // a different target.
    CEntity* pTarget = pDropOff;
    if (CarriedResource(*pAI) != m_nResource)
    {
        pTarget = m_pGeneral->GetGatherPlace(m_nResource);
        if (pTarget == nullptr)
            return false;
    }
    return pAI->SetNewBehaviorOnEntity(tubHARVEST, pTarget, false, 0, 0);
}
