#pragma once

// The defend chief: turns workers into soldiers and machine crews, asks for the barracks and
// factories its leaders need, crews towers, machines and gates, carries out the mission script's
// custom army orders, starts soldier upgrades, and hands every soldier, medic and trainee to one of
// its two military leaders (the Protector guards the town, the Attacker goes out).
//
// Invariants: m_aCrewLists[i] belongs to m_vecCrewHosts[i], always the same length; a custom order
// lives until the last unit it asked for is counted, or until ClearUnits. While m_bDisabled is set
// (the script's switch) the chief gives no orders and takes no units.
//
// Main thread only.

#include "core/CDynArray.h"
#include "core/Geometry2D.h"
#include "players/CAIAttacker.h"
#include "players/CAICommander.h"
#include "players/CAIMilitaryLeader.h"
#include "players/CAIProtector.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <memory>
#include <vector>

class CAIDefender;
class CBinaryFile;
class CEntity;

// One custom army order of the mission script: how many units of a class, and the workers sent
// to be trained for it.
struct SMilitaryCustomOrder
{
    int32_t nClass = 37;
    int32_t nCount = 0;
    int32_t nGroup = -1;
    CEntityVector vecWorkers;
    int32_t nDone = 0;
};

// The search for the enemy group nearest to the town, asked through the defend chief's general.
class CAIThreatFinder
{
public:
    void Bind(CAIDefender* pDefender) { m_pDefender = pDefender; }
    // The threat's target point and summed combat strength; false without one.
    bool Find(SPoint2D* pTarget, float* pStrength) const;
    // Draws nothing.
    int DrawDebugInfo(int, int y) const { return y; }

private:
    CAIDefender* m_pDefender = nullptr;
};

class CAIDefender : public CAICommander
{
public:
    // The most custom orders and crew hosts a saved chief may hold.
    static constexpr int32_t MAX_SAVED_ENTRIES = 10000;

    static bool IsSoldierOrMachineClass(int nClass);
    static bool IsTrainingBuildingClass(int nClass);
    // A class a custom order may ask for: 21 to 25, 27 to 31.
    static bool IsCustomClass(int nClass) { return IsSoldierOrMachineClass(nClass); }

    explicit CAIDefender(CAIGeneral* pGeneral = nullptr);
    ~CAIDefender() override;

    // ---- The chief's operations ----
    bool CanGiveUpUnit(CEntity*) override { return true; }
    void Init(CAIGeneral* pGeneral, int nKind) override;
    void ClearUnits() override;
    void Update() override;
    bool AddUnit(CEntity* pUnit) override;
    // The unit leaves the leaders, the orders' and crews' lists and this chief.
    void ReleaseUnit(CEntity* pUnit) override;
    // Custom orders of units trained at that class get their missing workers.
    void OnBuildingComplete(int nUnitClass, CEntity* pBuilding) override;
    void OnUnitFree(CEntity* pUnit) override;
    void OnEntityRemoved(CEntity* pEntity, int nUnitClass) override;
    bool SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave) override;
    int DrawDebugInfo(int x, int y) override;

    // ---- Army buildings (mode 1 the Protector's wishes, 0 the Attacker's, 2 both) ----
    // Every wished class that has a training building has a usable one; true for no wishes.
    bool HasArmyBuildings(int nMode);
    // Asks the general for every wished training building it holds none of and has not asked for.
    void RequestArmyBuildings(int nMode);

    // ---- The general's questions and notices ----
    // With a finished barracks or factory: whether a leader can train one more wished unit.
    bool WantsUnits();
    // A custom order with a usable training building misses workers, or a crew host misses crew.
    bool NeedsWorkers();
    void OnClassUnavailable(int nUnitClass);
    void OnMachineBuilt(CEntity* pMachine);
    void StartLeaderUpgrades();
    // A LightTower is asked for beside a new storage building.
    void OnStorageBuilt(CEntity* pBuilding);
    // The script's custom order: classes 21 to 25 and 27 to 31, a count above 0.
    void AddMilitaryCustom(int nUnitClass, int nCount, int nGroup);
    // A tower (11, 12), a machine with an AI (25 to 31), a gate (36), or a barracks or factory
    // whose work place waits for its worker.
    void AddCrewHost(CEntity* pHost);
    // Crew hosts of the class that the general does not hold: finished towers, gates and work
    // places that stand without a player until their crew is in.
    int CountUnheldHosts(int nUnitClass) const;
    void SetDisabled(bool bDisabled) { m_bDisabled = bDisabled ? 1 : 0; }
    bool IsDisabled() const { return m_bDisabled != 0; }
    // The general's AI is off or the chief is disabled: it gives no orders.
    bool IsHeld() const;

    // ---- Orders to units ----
    // Assault order to a point beyond the town's edge, 30 degrees on from the unit's bearing.
    void SendToGuardPoint(CEntity* pUnit);
    // Order 42 on a barracks, 36 on a factory; with a custom order the worker joins its list.
    bool TrainWorker(SMilitaryCustomOrder* pOrder, CEntity* pWorker, CEntity* pBuilding);
    bool TrainWorkerForClass(CEntity* pWorker, int nSoldierClass);
    // Workers the order still needs and the entrance code they go in by.
    int GetMissingWorkers(const SMilitaryCustomOrder& order, int& nEntranceCode) const;
    // One more unit of the class for the first order of the class; the order closes when done.
    bool CountCustomProduced(int nUnitClass);
    void StartSoldierUpgrades(CEntity* pSoldier);
    // Ids of the set's upgrades with a result of the effect kind, in set order, each once.
    static void CollectUpgradesOfKind(int nType, int nKind, CDynArray<int32_t>& aIds);

    // ---- State for the leaders, the tests and the overlay ----
    CAIProtector& GetProtector() { return m_Protector; }
    CAIAttacker& GetAttacker() { return m_Attacker; }
    const CAIThreatFinder& GetThreatFinder() const { return m_ThreatFinder; }

    // The leaders' threat answer, kept while the update asks about its idle units one after the
    // other: nothing the answer reads (the review groups, the units' places, the town) changes
    // between two of those questions, and the search walks every group and the nearest one's
    // members, so a few hundred idle units asked it over again cost more than the rest of the
    // computer players' step. Empty outside that walk.
    struct SThreatMemo
    {
        bool bOpen = false;
        bool bKnown = false;
        bool bFound = false;
        SPoint2D ptThreat{0.0f, 0.0f};
        float fStrength = 0.0f;
    };
    SThreatMemo& GetThreatMemo() { return m_ThreatMemo; }
    int GetCustomOrderCount() const { return int(m_aCustomOrders.size()); }
    const SMilitaryCustomOrder& GetCustomOrder(int nIndex) const { return *m_aCustomOrders[size_t(nIndex)]; }
    const CEntityVector& GetCrewHosts() const { return m_vecCrewHosts; }
    const CEntityVector& GetCrewList(int nIndex) const { return *m_aCrewLists[size_t(nIndex)]; }

private:
    // The host at the index and its crew list go together.
    void RemoveCrewHostAt(int nIndex);
    void RemoveAllCrewHosts();
    void RemoveAllCustomOrders();
    // The order the worker gets for a host: 34 for a gate or a work place, 40 for an AI host's
    // empty drive place, else 46; 0 when the host cannot take it.
    static int CrewOrderFor(CEntity* pHost, bool bFirst);
    // Tries the hosts in order; the worker joins the first crew list that accepts it.
    bool PutIntoCrewHost(CEntity* pWorker);
    // The first usable building that trains the class; null when none.
    CEntity* FindTrainingBuilding(int nUnitClass) const;
    bool HasFinishedTrainingBuilding() const;
    // The general's own finished hosts that miss crew and are not listed become crew hosts.
    void TakeOwnCrewHosts();
    // Sends the order's missing workers from the resource chiefs to the building.
    void SupplyCustomOrder(SMilitaryCustomOrder& order, CEntity* pBuilding);
    bool SaveLoadLists(CBinaryFile& file, bool bSave);

    std::vector<std::unique_ptr<SMilitaryCustomOrder>> m_aCustomOrders;
    CEntityVector m_vecScratch;
    SThreatMemo m_ThreatMemo;
    CEntityVector m_vecCrewHosts;
    std::vector<std::unique_ptr<CEntityVector>> m_aCrewLists;
    CAIThreatFinder m_ThreatFinder;
    CAIProtector m_Protector;
    CAIAttacker m_Attacker;
    CDynArray<int32_t> m_aUpgradeIds{10};
    uint8_t m_bDisabled = 0;
};
