/*
 * Runs the army side of a general: it splits units between two leaders, the Protector and the
 * Attacker, trains workers for custom orders and crews towers, gates, machines and training
 * buildings. AddUnit tries a worker as crew first, then custom orders take their share, and the
 * leaders get what remains. Update purges the lists, settles hosts that are manned or lost, looks
 * for new ones and asks idle units again. Crew hosts and their crew lists are parallel arrays that
 * must change together, and m_vecScratch is a work list shared by several methods.
 */
#include "players/CAIDefender.h"

#include "core/Geometry2D.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "unitai/CAICinematic.h"
#include "unitai/OrderTargets.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SNavPoint.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

namespace
{
// Null counts as dead, so callers need no separate test for it.
bool IsDeadOrDying(const CEntity* pEntity)
{
    return pEntity == nullptr || EntityRefs::IsDeadOrDying(pEntity);
}

bool IsFinished(const CEntity* pEntity)
{
    return (pEntity->m_dwEntityFlags & efBUILT) != 0;
}

bool IsTowerClass(int nClass)
{
    return nClass == ucLIGHTTOWER || nClass == ucHEAVYTOWER;
}

// This test and the two below use ranges of the class enumeration, so a class inserted between the
// end points would silently belong to the group.
bool IsMachineHostClass(int nClass)
{
    return nClass >= ucARTILLERY && nClass <= ucLANDINGSHIP;
}

bool IsBarracksClass(int nClass)
{
    return nClass >= ucBARRACK_KEEPER && nClass <= ucBARRACK_MOBIL_SHOOTER;
}

bool IsFactoryClass(int nClass)
{
    return nClass >= ucFACTORY_ARTILLERY && nClass <= ucFACTORY_LANDINGSHIP;
}

// A barracks or factory that a worker runs from its work place: it stands without a player until
// the worker is in, so no leader could train there and no wished building would count as standing.
bool IsManagedWorkPlace(CEntity* pHost, int nClass)
{
    return (IsBarracksClass(nClass) || IsFactoryClass(nClass)) && pHost->GetAI() == nullptr &&
           pHost->IsWorkPlacePresent();
}

// The general's own hosts that may stand without crew: towers, the stationary gun, the gate, and
// the training buildings with a work place.
constexpr int OWN_HOST_CLASSES[] = {
    ucLIGHTTOWER,        ucHEAVYTOWER,         ucSTATIONARYARTILLERY, ucGATE,
    ucBARRACK_KEEPER,    ucBARRACK_STRIKER,    ucBARRACK_SHOOTER,     ucBARRACK_MOBIL_SHOOTER,
    ucFACTORY_ARTILLERY, ucFACTORY_RAM,        ucFACTORY_BATTLESHIP,  ucFACTORY_CRUISER,
    ucFACTORY_TROOPER,   ucFACTORY_LANDINGSHIP};

// Where a guard stands beyond the town's edge.
constexpr float GUARD_DISTANCE = 15.0f;
constexpr float GUARD_TURN_DEGREES = 30.0f;
constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;
} // namespace

// Passes the question on to the general of the bound defender; false while either is absent.
bool CAIThreatFinder::Find(SPoint2D* pTarget, float* pStrength) const
{
    CAIGeneral* pGeneral = m_pDefender != nullptr ? m_pDefender->GetGeneral() : nullptr;
    return pGeneral != nullptr && pGeneral->FindNearestThreat(pTarget, pStrength, nullptr, nullptr);
}

bool CAIDefender::IsSoldierOrMachineClass(int nClass)
{
    return CAIMilitaryLeader::IsWarriorClass(nClass);
}

bool CAIDefender::IsTrainingBuildingClass(int nClass)
{
    return IsBarracksClass(nClass) || IsFactoryClass(nClass);
}

CAIDefender::CAIDefender(CAIGeneral* pGeneral) : CAICommander(pGeneral)
{
    m_ThreatFinder.Bind(this);
    m_Protector.Init(this);
    m_Attacker.Init(this);
}

CAIDefender::~CAIDefender()
{
    RemoveAllCustomOrders();
    RemoveAllCrewHosts();
}

// The base binds the general first, because the threat finder reaches it through this chief.
void CAIDefender::Init(CAIGeneral* pGeneral, int nKind)
{
    CAICommander::Init(pGeneral, nKind);
    m_ThreatFinder.Bind(this);
    m_Protector.Init(this);
    m_Attacker.Init(this);
}

// A chief without a general counts as held, which lets SendToGuardPoint use m_pGeneral untested
// after asking this.
bool CAIDefender::IsHeld() const
{
    return m_pGeneral == nullptr || m_pGeneral->IsAIOff() || m_bDisabled != 0;
}

void CAIDefender::RemoveAllCustomOrders()
{
    for (std::unique_ptr<SMilitaryCustomOrder>& pOrder : m_aCustomOrders)
        pOrder->vecWorkers.RemoveAll();
    m_aCustomOrders.clear();
}

// Removes the host and its crew list at the same index; dropping only one would pair every later
// host with the wrong crew. The workers stay in m_vecUnits.
void CAIDefender::RemoveCrewHostAt(int nIndex)
{
    m_aCrewLists[size_t(nIndex)]->RemoveAll();
    m_aCrewLists.erase(m_aCrewLists.begin() + nIndex);
    m_vecCrewHosts.RemoveAt(nIndex);
}

void CAIDefender::RemoveAllCrewHosts()
{
    for (std::unique_ptr<CEntityVector>& pList : m_aCrewLists)
        pList->RemoveAll();
    m_aCrewLists.clear();
    m_vecCrewHosts.RemoveAll();
}

void CAIDefender::ClearUnits()
{
    CAICommander::ClearUnits();
    m_Protector.Clear();
    m_Attacker.Clear();
    m_vecScratch.RemoveAll();
    RemoveAllCustomOrders();
    RemoveAllCrewHosts();
}

// The purging and the settling of hosts run even while the chief is held; only taking new hosts
// and giving orders stops.
void CAIDefender::Update()
{
    CAICommander::Update();
    m_Protector.Update();
    m_Attacker.Update();
    for (std::unique_ptr<SMilitaryCustomOrder>& pOrder : m_aCustomOrders)
        pOrder->vecWorkers.PurgeDead(true);
    for (std::unique_ptr<CEntityVector>& pList : m_aCrewLists)
        pList->PurgeDead(true);
    const CAIRivalManager* pRivals = g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
    // Manned buildings are collected during the walk and reported after it, so a reaction that
    // changes the host arrays cannot upset the index. Both walks run backwards, so the reports
    // come in host order.
    CEntityVector vecManned;
    // Backwards, because RemoveCrewHostAt shifts the entries behind the removed one.
    for (int i = m_vecCrewHosts.GetSize() - 1; i >= 0; --i)
    {
        CEntity* pHost = m_vecCrewHosts.GetAt(i);
        // A host whose owner is now an enemy is given up like a dead one, crew list included.
        const bool bCaptured = pRivals != nullptr && m_pGeneral != nullptr &&
                               pRivals->AreEnemies(m_pGeneral->GetPlayer(), pHost->m_nOwner);
        const bool bLost = IsDeadOrDying(pHost) || bCaptured;
        // Still standing and short of crew: the host stays listed and goes on drawing workers.
        if (!bLost && !pHost->HasRequiredCrew())
            continue;
        if (!bLost && m_pGeneral != nullptr && IsManagedWorkPlace(pHost, pHost->GetUnitClass()) &&
            pHost->m_nOwner == m_pGeneral->GetPlayer())
        {
            // Its worker made it the player's; the general takes it with the rival manager's next
            // pass, and only then does it count as standing.
            if (!m_pGeneral->HoldsEntity(pHost))
                continue;
            vecManned.Add(pHost);
        }
        RemoveCrewHostAt(i);
    }
    // A barracks or factory starts to count only now: the general reacts as to a finished
    // building (the other leader's buildings, the fortress).
    for (int i = vecManned.GetSize() - 1; i >= 0; --i)
        m_pGeneral->OnBuildingBuilt(vecManned.GetAt(i)->GetUnitClass(), vecManned.GetAt(i));
    vecManned.RemoveAll();
    if (IsHeld())
        return;
    TakeOwnCrewHosts();
    // A unit standing idle is asked about again; OnUnitFree may drop it from the list, so the
    // list is walked from a copy.
    m_vecScratch.RemoveAll();
    m_vecScratch.Assign(m_vecUnits);
    // The memo is open only during this walk and is reset before and after it, so nothing kept in
    // it carries over to the next update.
    m_ThreatMemo = SThreatMemo{};
    m_ThreatMemo.bOpen = true;
    for (int i = 0; i < m_vecScratch.GetSize(); ++i)
    {
        // Tested again for each unit, since the orders given to earlier units in this walk may
        // have had effects on later ones.
        CEntity* pUnit = m_vecScratch.GetAt(i);
        if (!IsDeadOrDying(pUnit) && pUnit->GetAI() != nullptr &&
            pUnit->GetAI()->GetBehaviour() == tubPATROL_STAY)
            OnUnitFree(pUnit);
    }
    m_ThreatMemo = SThreatMemo{};
    m_vecScratch.RemoveAll();
}

// Picks the order that brings a worker into the host, or 0 when there is none; callers must not
// issue a 0. A host without AI is entered as a work place. With AI, the first worker goes for an
// empty driver's seat and the others become gunners.
int CAIDefender::CrewOrderFor(CEntity* pHost, bool bFirst)
{
    CAICinematic* pHostAI = pHost->GetAI();
    if (pHostAI == nullptr)
        return pHost->GetUnitClass() == ucGATE || pHost->IsWorkPlacePresent() ? tubIN_WORKHOUSE : 0;
    if (bFirst && pHostAI->HasDriverPlace() && !pHostAI->HasDriver())
        return tubIN_DRIVE_PLACE;
    return tubIN_GUNNER_PASSIVE;
}

// Sends the worker to the first host in list order that has room and whose order it accepts. It
// joins the host's crew list here, while putting it into m_vecUnits is left to AddUnit.
bool CAIDefender::PutIntoCrewHost(CEntity* pWorker)
{
    CAICinematic* pAI = pWorker->GetAI();
    if (pAI == nullptr)
        return false;
    for (int i = 0; i < m_vecCrewHosts.GetSize(); ++i)
    {
        CEntity* pHost = m_vecCrewHosts.GetAt(i);
        CEntityVector& crew = *m_aCrewLists[size_t(i)];
        // The crew list counts workers already sent, including those still on their way, so a host
        // is not given more than it has places for.
        if (crew.GetSize() >= pHost->GetCrewPlaceCount())
            continue;
        const int nOrder = CrewOrderFor(pHost, true);
        if (nOrder != 0 && pAI->SetNewBehaviorOnEntity(nOrder, pHost, false, 0, 0))
        {
            crew.AddUnique(pWorker);
            return true;
        }
    }
    return false;
}

// Null for a class that no building trains, as well as when the general has no such building.
CEntity* CAIDefender::FindTrainingBuilding(int nUnitClass) const
{
    const int nBuildingClass = GetTrainingBuildingClass(nUnitClass);
    if (m_pGeneral == nullptr || nBuildingClass == ucNONE)
        return nullptr;
    return m_pGeneral->GetFirstOfClass(nBuildingClass, true, nullptr);
}

// Counts living hosts of the class that wait for crew and are not yet held by the general.
// RequestArmyBuildings needs this, as the general's own lists do not show them.
int CAIDefender::CountUnheldHosts(int nUnitClass) const
{
    int nCount = 0;
    for (int i = 0; i < m_vecCrewHosts.GetSize(); ++i)
    {
        CEntity* pHost = m_vecCrewHosts.GetAt(i);
        if (pHost->GetUnitClass() == nUnitClass && !IsDeadOrDying(pHost) &&
            (m_pGeneral == nullptr || !m_pGeneral->HoldsEntity(pHost)))
            ++nCount;
    }
    return nCount;
}

// Walks the class range from the first barracks to the last factory and filters it, so classes in
// between that train nobody are skipped. Only buildings the general holds are seen.
bool CAIDefender::HasFinishedTrainingBuilding() const
{
    if (m_pGeneral == nullptr)
        return false;
    for (int nClass = ucBARRACK_KEEPER; nClass <= ucFACTORY_LANDINGSHIP; ++nClass)
    {
        if (!IsTrainingBuildingClass(nClass))
            continue;
        CEntityVector buildings;
        m_pGeneral->GetEntitiesOfClass(nClass, buildings);
        for (int i = 0; i < buildings.GetSize(); ++i)
            if (IsFinished(buildings.GetAt(i)) && !IsDeadOrDying(buildings.GetAt(i)))
                return true;
    }
    return false;
}

// False means the unit is not wanted and stays the caller's concern. The order of the tests
// matters: crew places come before custom orders, and custom orders before the leaders.
bool CAIDefender::AddUnit(CEntity* pUnit)
{
    if (pUnit == nullptr || IsHeld())
        return false;
    const int nClass = pUnit->GetUnitClass();
    if (nClass == ucWORKER && m_vecCrewHosts.GetSize() > 0)
    {
        if (pUnit->GetAI() == nullptr)
            return false;
        if (PutIntoCrewHost(pUnit))
            return CAICommander::AddUnit(pUnit);
    }
    if (!m_aCustomOrders.empty())
    {
        // While custom orders are open, a worker not needed as crew is turned away;
        // SupplyCustomOrder fetches the workers it needs by itself.
        if (nClass == ucWORKER)
            return false;
        // A soldier or machine that fills a custom order joins the unit list but is not offered to
        // either leader.
        if (IsSoldierOrMachineClass(nClass) && CountCustomProduced(nClass))
            return CAICommander::AddUnit(pUnit);
        if (IsTrainingBuildingClass(nClass) && IsFinished(pUnit))
        {
            // A building is taken note of, never put into the unit list, though the answer is
            // true.
            OnBuildingComplete(nClass, pUnit);
            return true;
        }
    }
    if (nClass == ucWORKER || nClass == ucMEDIC || IsSoldierOrMachineClass(nClass))
    {
        // Until a finished training building stands, a worker that can take a tool is refused, as
        // it could not be trained here yet.
        if (nClass == ucWORKER && !HasFinishedTrainingBuilding() && pUnit->GetAI() != nullptr &&
            OrderTargets::CanTakeTool(*pUnit->GetAI()))
            return false;
        // The Protector has first choice. The unit enters the chief's list only after a leader has
        // accepted it.
        if (!m_Protector.AddUnit(pUnit) && !m_Attacker.AddUnit(pUnit))
            return false;
        return CAICommander::AddUnit(pUnit);
    }
    return false;
}

// Clears the unit out of the leaders, custom orders and crew lists before the base class hands it
// to the general. The Attacker is asked only if the Protector did not hold the unit.
void CAIDefender::ReleaseUnit(CEntity* pUnit)
{
    if (pUnit == nullptr)
        return;
    // A unit the general lets go (captured, given away) must leave every list here too, or the
    // chief would go on ordering another player's unit; a trainee or crew member no leader holds
    // is let go the same way.
    if (!m_Protector.RemoveUnit(pUnit))
        m_Attacker.RemoveUnit(pUnit);
    for (std::unique_ptr<SMilitaryCustomOrder>& pOrder : m_aCustomOrders)
        pOrder->vecWorkers.Remove(pUnit);
    for (std::unique_ptr<CEntityVector>& pCrew : m_aCrewLists)
        pCrew->Remove(pUnit);
    CAICommander::ReleaseUnit(pUnit);
}

// Asks the general for the workers the order still lacks and sends them into the building. A
// worker that refuses stays with the chief but is not counted as sent, so it is still missing from
// the order.
void CAIDefender::SupplyCustomOrder(SMilitaryCustomOrder& order, CEntity* pBuilding)
{
    int nCode = 0;
    const int nMissing = GetMissingWorkers(order, nCode);
    if (nMissing <= 0 || m_pGeneral == nullptr)
        return;
    // nCode was filled in by GetMissingWorkers above, so that call has to come first.
    const SNavPoint entrance = pBuilding->GetEntrancePoint(nCode);
    // Update, AddCrewHost and this method each empty m_vecScratch, so none of them may run inside
    // another's loop over it.
    m_vecScratch.RemoveAll();
    m_pGeneral->TakeWorkersFromProviders(uint32_t(nMissing), &entrance, pBuilding, m_vecScratch);
    for (int i = 0; i < m_vecScratch.GetSize(); ++i)
    {
        CEntity* pWorker = m_vecScratch.GetAt(i);
        // The general marked them as this chief's; the list makes that true.
        m_vecUnits.AddUnique(pWorker);
        TrainWorker(&order, pWorker, pBuilding);
    }
    m_vecScratch.RemoveAll();
}

// Does two things: a work place without a worker becomes a crew host, and each custom order
// trained in this class of building gets its missing workers.
void CAIDefender::OnBuildingComplete(int nUnitClass, CEntity* pBuilding)
{
    if (pBuilding == nullptr)
        return;
    // A finished training building with an empty work place belongs to nobody until its worker is
    // in: the general would never hold it, train there or count it among the wished buildings.
    if (!IsHeld() && IsManagedWorkPlace(pBuilding, pBuilding->GetUnitClass()) &&
        !pBuilding->HasRequiredCrew())
        AddCrewHost(pBuilding);
    for (std::unique_ptr<SMilitaryCustomOrder>& pOrder : m_aCustomOrders)
        if (GetTrainingBuildingClass(pOrder->nClass) == nUnitClass)
            SupplyCustomOrder(*pOrder, pBuilding);
}

// Finds new work for a unit by going from the narrowest claim to the widest: its custom order, its
// crew host, its leader. A unit that nobody claims goes back to the general.
void CAIDefender::OnUnitFree(CEntity* pUnit)
{
    if (pUnit == nullptr || IsHeld())
        return;
    if (pUnit->GetUnitClass() == ucWORKER && pUnit->GetAI() != nullptr)
    {
        for (std::unique_ptr<SMilitaryCustomOrder>& pOrder : m_aCustomOrders)
        {
            if (pOrder->vecWorkers.Find(pUnit) < 0)
                continue;
            if (CEntity* pBuilding = FindTrainingBuilding(pOrder->nClass))
            {
                TrainWorker(pOrder.get(), pUnit, pBuilding);
                return;
            }
            // Without a building the worker leaves the order, so GetMissingWorkers counts its
            // place as open again; the search then goes on with the crew lists.
            pOrder->vecWorkers.Remove(pUnit);
            break;
        }
        for (int i = 0; i < m_vecCrewHosts.GetSize(); ++i)
        {
            CEntityVector& crew = *m_aCrewLists[size_t(i)];
            if (crew.Find(pUnit) < 0)
                continue;
            CEntity* pHost = m_vecCrewHosts.GetAt(i);
            const int nOrder = CrewOrderFor(pHost, true);
            if (nOrder != 0 && pUnit->GetAI()->SetNewBehaviorOnEntity(nOrder, pHost, false, 0, 0))
                return;
            // The host refused or has no order for it, so its place in the crew list is freed for
            // another worker.
            crew.Remove(pUnit);
            break;
        }
    }
    if (m_Protector.IsMine(pUnit, ucNONE))
        m_Protector.OnUnitFree(pUnit);
    else if (m_Attacker.IsMine(pUnit, ucNONE))
        m_Attacker.OnUnitFree(pUnit);
    else
    {
        // The general's reference keeps the unit alive while ours goes.
        pUnit->AddRef();
        m_vecUnits.Remove(pUnit);
        if (m_pGeneral != nullptr)
            m_pGeneral->ReassignUnit(pUnit);
        pUnit->Release();
    }
}

void CAIDefender::OnEntityRemoved(CEntity* pEntity, int nUnitClass)
{
    if (pEntity == nullptr)
        return;
    if (!m_aCustomOrders.empty())
    {
        const int nPresent = pEntity->GetUnitClass();
        if (nPresent == ucWORKER)
            return;
        if (CountCustomProduced(nPresent))
            return;
    }
    if (m_Protector.IsMine(pEntity, nUnitClass))
        m_Protector.OnEntityRemoved(pEntity, nUnitClass);
    else if (m_Attacker.IsMine(pEntity, nUnitClass))
        m_Attacker.OnEntityRemoved(pEntity, nUnitClass);
}

// True when every building needed for the wishes of the chosen leaders stands. Wishes without a
// training building are passed over, so leaders without wishes also give true; without a general
// the first wish that needs a building gives false.
bool CAIDefender::HasArmyBuildings(int nMode)
{
    for (int nLeader = 0; nLeader < 2; ++nLeader)
    {
        // Leader 0 is the Protector (modes 1 and 2), leader 1 the Attacker (modes 0 and 2).
        if ((nLeader == 0 && nMode == 0) || (nLeader == 1 && nMode == 1))
            continue;
        // The cast gives both branches the common base type; two different leader classes could
        // not meet in one conditional expression.
        CAIMilitaryLeader& leader = nLeader == 0 ? static_cast<CAIMilitaryLeader&>(m_Protector) : m_Attacker;
        int nWishes = 0;
        const int32_t* pWishes = leader.GetWishes(nWishes);
        for (int i = 0; i < nWishes; ++i)
        {
            const int nBuilding = GetTrainingBuildingClass(pWishes[i]);
            if (nBuilding != ucNONE &&
                (m_pGeneral == nullptr || !m_pGeneral->HasClassEntity(nBuilding, true)))
                return false;
        }
    }
    return true;
}

// Requests each building the chosen leaders' wishes need, unless one exists, is on order or waits
// as a crew host. The mode selects leaders as in HasArmyBuildings.
void CAIDefender::RequestArmyBuildings(int nMode)
{
    if (m_pGeneral == nullptr)
        return;
    for (int nLeader = 0; nLeader < 2; ++nLeader)
    {
        if ((nLeader == 0 && nMode == 0) || (nLeader == 1 && nMode == 1))
            continue;
        CAIMilitaryLeader& leader = nLeader == 0 ? static_cast<CAIMilitaryLeader&>(m_Protector) : m_Attacker;
        int nWishes = 0;
        const int32_t* pWishes = leader.GetWishes(nWishes);
        for (int i = 0; i < nWishes; ++i)
        {
            const int nBuilding = GetTrainingBuildingClass(pWishes[i]);
            // One that stands finished and waits for its worker is no missing building either.
            if (nBuilding == ucNONE || m_pGeneral->HasClassEntity(nBuilding, false) ||
                HasBuildOrder(nBuilding) || CountUnheldHosts(nBuilding) > 0)
                continue;
            // A count of 0 tells the build chief to place the building at the town. m_nPriority is
            // the asking chief's kind, not a rank, and is the key by which HasBuildOrder looks for
            // the order later.
            SBuildOrder order;
            order.m_nType = nBuilding;
            order.m_nCount = 0;
            order.m_fZ = 0.0f;
            order.m_nFlags = 0;
            order.m_nPriority = cnDEFENDCHIEF;
            m_pGeneral->RequestBuilding(order);
        }
    }
}

// Asks both leaders only whether they have a wished class, passing null for the details. Without a
// finished training building no wish could be met, so the answer is false.
bool CAIDefender::WantsUnits()
{
    if (!HasFinishedTrainingBuilding())
        return false;
    return m_Protector.ChooseWishedClass(nullptr) || m_Attacker.ChooseWishedClass(nullptr);
}

// A custom order counts only if its building can be found, since workers fetched earlier would
// have nowhere to go. A crew host counts while fewer workers were sent than it has places.
bool CAIDefender::NeedsWorkers()
{
    for (std::unique_ptr<SMilitaryCustomOrder>& pOrder : m_aCustomOrders)
    {
        int nCode = 0;
        if (GetMissingWorkers(*pOrder, nCode) != 0 && FindTrainingBuilding(pOrder->nClass) != nullptr)
            return true;
    }
    for (int i = 0; i < m_vecCrewHosts.GetSize(); ++i)
        if (m_aCrewLists[size_t(i)]->GetSize() < m_vecCrewHosts.GetAt(i)->GetCrewPlaceCount())
            return true;
    return false;
}

void CAIDefender::OnClassUnavailable(int nUnitClass)
{
    m_Protector.OnClassUnavailable(nUnitClass);
    m_Attacker.OnClassUnavailable(nUnitClass);
}

void CAIDefender::OnMachineBuilt(CEntity* pMachine)
{
    m_Protector.OnMachineBuilt(pMachine);
    m_Attacker.OnMachineBuilt(pMachine);
}

void CAIDefender::StartLeaderUpgrades()
{
    m_Protector.StartUpgrades();
    m_Attacker.StartUpgrades();
}

// Orders a light tower with the new building's position as the wished place; the build chief tries
// that spot and then rings around it.
void CAIDefender::OnStorageBuilt(CEntity* pBuilding)
{
    if (pBuilding == nullptr || m_pGeneral == nullptr)
        return;
    SBuildOrder order;
    order.m_nType = ucLIGHTTOWER;
    order.m_nCount = 1; // has a place
    order.m_fX = pBuilding->m_vOrigin.x;
    order.m_fY = pBuilding->m_vOrigin.y;
    order.m_fZ = 0.0f;
    order.m_nFlags = 0;
    // Names no chief, so PlaceOrder asks nobody for a better place and keeps the one given here.
    order.m_nPriority = cnNONDEFINE;
    m_pGeneral->RequestBuilding(order);
}

// Records the order, then either supplies it from a building or requests one. An unsuitable class
// or a count below 1 is dropped without notice.
void CAIDefender::AddMilitaryCustom(int nUnitClass, int nCount, int nGroup)
{
    if (!IsCustomClass(nUnitClass) || nCount <= 0)
        return;
    auto pOrder = std::make_unique<SMilitaryCustomOrder>();
    pOrder->nClass = nUnitClass;
    pOrder->nCount = nCount;
    pOrder->nGroup = nGroup;
    // Refers to the order on the heap, not to the pointer in the list, so it stays valid when the
    // list grows or the pointer moves.
    SMilitaryCustomOrder& order = *pOrder;
    m_aCustomOrders.push_back(std::move(pOrder));
    const int nBuilding = GetTrainingBuildingClass(nUnitClass);
    if (m_pGeneral == nullptr)
        return;
    if (m_pGeneral->HasClassEntity(nBuilding, false))
    {
        // If no building is returned, the order simply waits; OnBuildingComplete supplies it
        // later.
        if (CEntity* pBuilding = m_pGeneral->GetFirstOfClass(nBuilding, true, nullptr))
            SupplyCustomOrder(order, pBuilding);
    }
    else if (!HasBuildOrder(nBuilding))
    {
        SBuildOrder request;
        request.m_nType = nBuilding;
        request.m_nCount = 0;
        request.m_fZ = 0.0f;
        request.m_nFlags = 0;
        request.m_nPriority = cnDEFENDCHIEF;
        m_pGeneral->RequestBuilding(request);
    }
}

// Registers a host and gathers workers for its free places, asking the Protector, then the
// Attacker, then the general's other providers. A host that is dead, already listed or of an
// unsuitable kind is ignored. It stays listed even if no worker is found, so PutIntoCrewHost can
// fill it later.
void CAIDefender::AddCrewHost(CEntity* pHost)
{
    if (pHost == nullptr || IsDeadOrDying(pHost) || m_vecCrewHosts.Find(pHost) >= 0)
        return;
    const int nClass = pHost->GetUnitClass();
    const bool bAIHost = (IsTowerClass(nClass) || IsMachineHostClass(nClass)) && pHost->GetAI() != nullptr;
    const bool bWorkPlace = nClass == ucGATE || IsManagedWorkPlace(pHost, nClass);
    if (!bAIHost && !bWorkPlace)
        return;
    // The host and its crew list are appended together to keep the indices equal.
    m_vecCrewHosts.Add(pHost);
    m_aCrewLists.push_back(std::make_unique<CEntityVector>());
    CEntityVector& crew = *m_aCrewLists.back();

    // Only the places still free: a tower that lost one of its gunners keeps the other.
    const int nPlaces = pHost->GetCrewPlaceCount() - pHost->GetCrewCount() - (pHost->HasOccupant() ? 1 : 0);
    m_vecScratch.RemoveAll();
    m_Protector.GiveUpWorkers(nPlaces, m_vecScratch);
    if (m_vecScratch.GetSize() < nPlaces)
        m_Attacker.GiveUpWorkers(nPlaces - m_vecScratch.GetSize(), m_vecScratch);
    if (m_vecScratch.GetSize() < nPlaces && m_pGeneral != nullptr)
    {
        const int nCode = bWorkPlace ? tubIN_WORKHOUSE : tubIN_GUNNER_PASSIVE;
        const SNavPoint entrance = pHost->GetEntrancePoint(nCode);
        // Workers from the leaders are in m_vecUnits already, so only those from this index on
        // have to be added. The test above also keeps the unsigned count from wrapping.
        const int nFirstTaken = m_vecScratch.GetSize();
        m_pGeneral->TakeWorkersFromProviders(uint32_t(nPlaces - m_vecScratch.GetSize()), &entrance, pHost,
                                             m_vecScratch);
        // The general marked them as this chief's; the list makes that true.
        for (int i = nFirstTaken; i < m_vecScratch.GetSize(); ++i)
            m_vecUnits.AddUnique(m_vecScratch.GetAt(i));
    }
    for (int i = 0; i < m_vecScratch.GetSize(); ++i)
    {
        CEntity* pWorker = m_vecScratch.GetAt(i);
        CAICinematic* pAI = pWorker->GetAI();
        // Only the first worker may be sent to the driver's place. None has arrived yet when the
        // others are ordered, so without this each of them would go for the same empty seat.
        const int nOrder = CrewOrderFor(pHost, i == 0);
        if (pAI != nullptr && nOrder != 0 && pAI->SetNewBehaviorOnEntity(nOrder, pHost, false, 0, 0))
            crew.AddUnique(pWorker);
    }
    m_vecScratch.RemoveAll();
}

void CAIDefender::TakeOwnCrewHosts()
{
    if (m_pGeneral == nullptr)
        return;
    // The general's own towers never show in its units' scans, which look at neutral and enemy
    // entities only; a tower raised from a wall tower keeps its player too. Those that stand
    // finished and miss crew are taken as hosts here, also after their crew has fallen.
    CEntityVector hosts;
    for (const int nClass : OWN_HOST_CLASSES)
    {
        hosts.RemoveAll();
        m_pGeneral->GetEntitiesOfClass(nClass, hosts);
        for (int i = 0; i < hosts.GetSize(); ++i)
        {
            CEntity* pHost = hosts.GetAt(i);
            // Previews and hosts without crew places are skipped, and so is one already listed,
            // which keeps its present crew list.
            if (IsDeadOrDying(pHost) || !IsFinished(pHost) || (pHost->m_dwEntityFlags & efPREVIEW) != 0 ||
                pHost->GetCrewPlaceCount() == 0 || pHost->HasRequiredCrew() ||
                m_vecCrewHosts.Find(pHost) >= 0)
                continue;
            AddCrewHost(pHost);
        }
    }
    hosts.RemoveAll();
}

// Sends the unit to a point outside the town, turned a little from where it stands now, so
// repeated calls lead it around the town. Units without AI, set calm, withdrawn from the general
// or able to harvest are left alone.
void CAIDefender::SendToGuardPoint(CEntity* pUnit)
{
    if (pUnit == nullptr || IsHeld())
        return;
    CAICinematic* pAI = pUnit->GetAI();
    if (pAI == nullptr || pAI->m_bDisableGeneral == 1 || pAI->m_bCalm == 1 || pAI->CanHarvest())
        return;
    SPoint2D ptTown{0.0f, 0.0f};
    if (!m_pGeneral->GetTownPosition(ptTown))
        return;
    const SPoint2D ptEast{ptTown.x + 1.0f, ptTown.y};
    const SPoint2D ptUnit{pUnit->m_vOrigin.x, pUnit->m_vOrigin.y};
    // A unit due east has angle 0 and gets 30 degrees. With a town radius of 25 the distance is
    // 40, so the point lies about 34.6 east and 20 north of the town's centre, taking x as east
    // and y as north.
    const float fAngle = (AngleAtVertex(ptTown, ptEast, ptUnit) + GUARD_TURN_DEGREES) * DEGREES_TO_RADIANS;
    const float fDistance = m_pGeneral->GetBuildChief().GetTownRadius() + GUARD_DISTANCE;
    const SNavPoint place(ptTown.x + fDistance * std::cos(fAngle), ptTown.y + fDistance * std::sin(fAngle),
                          0.0f);
    pAI->SetNewBehaviorAtPoint(tubASSAULT, &place, 0, false, 0);
}

// Chooses the order by the kind of building: barracks change the worker's profession, factories
// take it in. The worker is entered in pOrder only after accepting; pOrder may be null when the
// training belongs to no custom order.
bool CAIDefender::TrainWorker(SMilitaryCustomOrder* pOrder, CEntity* pWorker, CEntity* pBuilding)
{
    if (pWorker == nullptr || pBuilding == nullptr || pWorker->GetAI() == nullptr)
        return false;
    const int nClass = pBuilding->GetUnitClass();
    int nOrder = 0;
    if (IsBarracksClass(nClass))
        nOrder = tubCHANGE_PROFESSION;
    else if (IsFactoryClass(nClass))
        nOrder = tubIN_FACTORY;
    else
        return false;
    if (!pWorker->GetAI()->SetNewBehaviorOnEntity(nOrder, pBuilding, false, 0, 0))
        return false;
    // Units carry no script group number yet, so the order's group is only kept with the order.
    if (pOrder != nullptr)
        pOrder->vecWorkers.AddUnique(pWorker);
    return true;
}

bool CAIDefender::TrainWorkerForClass(CEntity* pWorker, int nSoldierClass)
{
    CEntity* pBuilding = FindTrainingBuilding(nSoldierClass);
    return pBuilding != nullptr && TrainWorker(nullptr, pWorker, pBuilding);
}

// Gives how many workers the order still needs and, for a class it handles, sets the entrance
// code. A soldier takes one worker: 5 ordered and 2 sent leave 3. A machine takes a full crew: 2
// machines with 3 places each and 2 workers sent leave 4.
int CAIDefender::GetMissingWorkers(const SMilitaryCustomOrder& order, int& nEntranceCode) const
{
    const int nSent = order.vecWorkers.GetSize();
    if (order.nClass >= ucKEEPER && order.nClass <= ucMOBILSHOOTER)
    {
        nEntranceCode = tubCHANGE_PROFESSION;
        return order.nCount - nSent;
    }
    if (order.nClass != ucARTILLERY && (order.nClass < ucRAM || order.nClass > ucLANDINGSHIP))
        return 0;
    nEntranceCode = tubIN_WORKHOUSE;
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const CAIDescriptionManager* pBrains = g_GameTables.m_pAIDescriptions;
    if (pTypes == nullptr || pBrains == nullptr || m_pGeneral == nullptr)
        return 0;
    std::vector<const SUnitDescription*> aFactories;
    GetUnitDescriptionsByClass(GetTrainingBuildingClass(order.nClass), m_pGeneral->GetNation(), aFactories);
    if (aFactories.empty() || aFactories.front()->m_pFactory == nullptr)
        return 0;
    // The crew size is found by way of the nation's first factory type: its product names an AI,
    // and the AI description holds the number of places.
    const SUnitDescription* pProduct =
        pTypes->FindDescription(aFactories.front()->m_pFactory->m_strProduction.GetView());
    // A product without AI has no crew, so no workers are asked for.
    if (pProduct == nullptr || pProduct->m_strAI == "None")
        return 0;
    // Crews of a whole order: the counts come from the script, so the product is taken wide.
    const int64_t nNeeded = int64_t(pBrains->GetCrewPlaceCount(pProduct->m_strAI.GetView())) * order.nCount;
    const int64_t nMissing = nNeeded - nSent;
    return nMissing > INT32_MAX ? INT32_MAX : int(nMissing);
}

// Credits one finished unit to the first open order of its class and tells whether there was one.
// With a count of 2 the first unit leaves the order open and the second removes it.
bool CAIDefender::CountCustomProduced(int nUnitClass)
{
    for (size_t i = 0; i < m_aCustomOrders.size(); ++i)
    {
        SMilitaryCustomOrder& order = *m_aCustomOrders[i];
        if (order.nClass != nUnitClass)
            continue;
        if (++order.nDone >= order.nCount)
        {
            order.vecWorkers.RemoveAll();
            // The order is destroyed here, so the reference above must not be used afterwards;
            // returning at once also spares the loop from the shifted indices.
            m_aCustomOrders.erase(m_aCustomOrders.begin() + std::ptrdiff_t(i));
        }
        return true;
    }
    return false;
}

// Appends the upgrades of a unit type that have at least one effect of the wanted kind. Ids
// already in the list are skipped, so calls for several kinds can share one list without starting
// an upgrade twice.
void CAIDefender::CollectUpgradesOfKind(int nType, int nKind, CDynArray<int32_t>& aIds)
{
    const CUnitDescriptionManager* pTypes = g_GameTables.m_pUnitDescriptions;
    const SUpgradeSet* pSet = pTypes != nullptr ? pTypes->GetUpgradeSet(nType) : nullptr;
    if (pSet == nullptr)
        return;
    for (const SUpgradeResult& result : pSet->m_aResults)
    {
        bool bKind = false;
        for (const SUpgradeEffect& effect : result.m_aEffects)
            bKind = bKind || effect.m_nKind == nKind;
        bool bHeld = false;
        for (int i = 0; i < aIds.GetSize(); ++i)
            bHeld = bHeld || aIds[i] == result.m_nUpgrade;
        if (bKind && !bHeld)
            aIds.Add(result.m_nUpgrade);
    }
}

void CAIDefender::StartSoldierUpgrades(CEntity* pSoldier)
{
    if (pSoldier == nullptr || m_pGeneral == nullptr)
        return;
    m_aUpgradeIds.RemoveAll();
    // The order of the kinds is the order in which the upgrades are started: weapon, armour,
    // speed, then rush.
    for (const int nKind : {ueWEAPON_UPGRADE, ueARMOR_UPGRADE, ueSPEED, ueRUSH})
        CollectUpgradesOfKind(pSoldier->m_nType, nKind, m_aUpgradeIds);
    for (int i = 0; i < m_aUpgradeIds.GetSize(); ++i)
        m_pGeneral->StartUpgradeAnywhere(m_aUpgradeIds[i]);
    m_aUpgradeIds.RemoveAll();
}

// Each call returns the next free line, which the following one starts from; the leaders are
// indented by 20 under their chief.
int CAIDefender::DrawDebugInfo(int x, int y)
{
    int nLine = CAICommander::DrawDebugInfo(x, y);
    nLine = m_Protector.DrawDebugInfo(x + 20, nLine);
    return m_Attacker.DrawDebugInfo(x + 20, nLine);
}
