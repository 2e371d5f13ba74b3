#pragma once

// The build chief: the general's list of build orders. It places each ordered building as a
// construction site, keeps up to m_nBuildersCount builders busy building, repairing and raising the
// fortress wall, asks the general for builders while it has work and gives them back when it has
// none, and tells the requesting chief when its building stands.
//
// "The chief has work": (an order is held, or the fortress is planned and not complete) while
// building is not disabled; or a repair target is waiting.
//
// Searches are fixed so that every machine of a game picks the same: the place search scans rings
// with x fastest, builders are taken from the last order first, and of equally near sites the first
// in list order wins.
//
// Main thread only.

#include "core/Geometry2D.h"
#include "players/CAICommander.h"
#include "players/CFortressPlan.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <vector>

class CAIRivalManager;

class CAIBuilder : public CAICommander
{
public:
    // The town radius while the general knows no town or no building.
    static constexpr float TOWN_RADIUS = 50.0f;
    // Added to the farthest building (or fortress corner) for the town radius.
    static constexpr float TOWN_MARGIN = 10.0f;
    static constexpr int32_t DEFAULT_BUILDERS = 4;
    static constexpr float DEFAULT_PLACE_STEP = 6.0f;

    explicit CAIBuilder(CAIGeneral* pGeneral = nullptr) : CAICommander(pGeneral) {}
    ~CAIBuilder() override;

    // ---- The chief operations ----
    bool CanGiveUpUnit(CEntity* pUnit) override;
    // The units, every order (its site released), the scratch and repair lists and the wall
    // pieces' references go; the fortress plan stays.
    void ClearUnits() override;
    // Drops the dead, sends idle builders looking for work, asks for builders, lets repaired
    // buildings go, reports finished buildings, gives the builders back when there is no work and
    // plans the fortress gaps again.
    void Update() override;
    // Takes the unit only when it gets a job; false for null or while the general's AI is off.
    bool AddUnit(CEntity* pUnit) override;
    // 1 without orders (units held or not), else 2 without units, else 0.
    int GetWorkState() override;
    // A builder without a job is given back to the general.
    void OnUnitFree(CEntity* pUnit) override;
    // A builder that neither builds, repairs nor leaves a workhouse (and is not leaving its
    // birth house) is given back.
    void OnUnitBehaviourChanged(CEntity* pUnit) override;
    // Marker "CAIBuilder", the chief's section, the builders count, the place step, the disable
    // flag, the fortress side count and sides, the scratch and repair lists, the orders, marker.
    // A failed load leaves no fortress plan and no orders.
    bool SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave) override;
    // The chief's line, "BuildOrder:" and one line per order, then the fortress in the world.
    int DrawDebugInfo(int x, int y) override;

    // ---- Orders ----
    // Appends the order. While the general leads: when no builder is wanted, builders are taken
    // from other sites (CollectBuilders) and the order is placed at once for them; else the
    // general is asked for builders near the order's place or the town.
    void AddBuildOrder(const SBuildOrder& order);
    // An order of the class asked for by the chief kind (any chief for a negative kind).
    bool HasBuildOrder(int nUnitClass, int nChief) const;
    // The first order of the class whose place is not fixed gets the place and heading and keeps
    // them; false when there is none.
    bool FixOrderPlace(int nUnitClass, SPoint2D ptPlace, float fHeading);
    bool HasPlacedOrder(int nUnitClass) const;
    void RemoveOrdersOfClass(int nUnitClass);
    int CountOrdersOfClass(int nUnitClass) const;
    int GetOrderCount() const { return m_aBuildOrders.GetSize(); }
    SBuildOrder GetOrder(int nIndex) const;
    // The order's site or building; null while not placed.
    CEntity* GetOrderSite(int nIndex) const { return m_aBuildOrders.GetEntity(nIndex); }

    // ---- Builders ----
    bool HasWork() const;
    // How many of the chief's units work on the entity (their AI's host); all bits for null.
    uint32_t CountBuildersAt(const CEntity* pEntity) const;
    bool NeedsBuilders() const;
    uint32_t GetMissingBuilders() const;
    // Idle units first; when none is idle, units taken from the busiest site (searched from the
    // last order): 2 from a site with more than 3, else 1 from a repair with more than 1, else 1
    // from a site with more than 1, else with bAnySite 1 from any attended site. Appended to vecOut.
    void CollectBuilders(bool bAnySite, CEntityVector& vecOut);
    // Gives the unit the most useful building work: an unattended site, an unattended repair, an
    // unfinished wall piece, the next wall piece or the next order to place, any repair, any site.
    // True when the unit took an order.
    bool FindJob(CEntity* pUnit);
    // Every idle unit looks for a job; one that finds none stays.
    void FindJobsForIdleUnits();
    // A damaged building waits for repair (once); while the general leads, builders are sent.
    void AddRepairTarget(CEntity* pBuilding);
    const CEntityVector& GetRepairTargets() const { return m_vecRepairs; }
    // Set: the general takes every builder back.
    void SetDisableBuild(bool bDisable);
    bool IsBuildDisabled() const { return m_bDisableBuild != 0; }
    // Raising asks for builders; lowering hands the first units over until no more are held.
    void SetBuildersCount(int nCount);
    int GetBuildersCount() const { return m_nBuildersCount; }

    // ---- Placing ----
    // A construction site of the class for the general's player on the first free grid place
    // round the point (rings of m_fPlaceStep, x fastest), headed by fAngle degrees (-1: none).
    // Null for class 37, a class the nation lacks (the general is told), or no free place before
    // the search leaves the map.
    CEntity* PlaceBuilding(int nUnitClass, SPoint2D ptPlace, float fAngle);
    // The same at the town position without heading; null without a town.
    CEntity* PlaceBuildingAtTown(int nUnitClass);
    // The farthest building (or planned fortress corner) from the town, plus 10; 50 without any.
    float GetTownRadius() const;

    // ---- Fortress ----
    // Plans the wall round the general's buildings once.
    void PlanFortress();
    CFortressPlan& GetFortress() { return m_Fortress; }
    const CFortressPlan& GetFortress() const { return m_Fortress; }
    // Appends the start and then the end of every gate and gap of the planned fortress.
    void GetFortressOpenings(std::vector<SPoint2D>& aOpenings) const
    {
        m_Fortress.GetFortressOpenings(aOpenings);
    }

private:
    // Places the order for a builder (FindJob) or on request (AddBuildOrder); a chief that knows a
    // better place gives it first unless the place is fixed.
    CEntity* PlaceOrder(int nIndex, bool bAskChief);
    bool GiveOrder(CEntity* pUnit, int nCode, CEntity* pTarget, bool bAppend);
    CEntity* FindNearestUnattended(const CEntity* pUnit, bool bSites);
    bool FindWallJob(CEntity* pUnit, SWallElementIndex index);
    // The wall towers at the two points that are still unbegun sites, after what the unit holds.
    void AppendTowerJobs(CEntity* pUnit, SPoint2D ptStart, SPoint2D ptEnd);
    bool SaveLoadFields(CBinaryFile& file, bool bSave);
    bool AreOrdersValid() const;
    void ReleaseDeadWallPieces();
    void ReportFinishedOrders();

    int32_t m_nBuildersCount = DEFAULT_BUILDERS;
    float m_fPlaceStep = DEFAULT_PLACE_STEP;
    int32_t m_bDisableBuild = 0;
    // Scratch list of building positions for the town radius; empty between calls.
    mutable std::vector<SPoint2D> m_aPoints;
    CDataEntityVector<SBuildOrder> m_aBuildOrders;
    // Scratch list of collected builders; empty between calls.
    CEntityVector m_vecScratch;
    CEntityVector m_vecRepairs;
    // The fortress sides; their count is the saved side count.
    CFortressPlan m_Fortress;
};
