#pragma once

// A resource chief: one each for wood, stone and iron in every general. It keeps the general's
// stock of its resource, keeps its workers gathering (or waiting near the town while no source is
// known), asks for its storage building (Lumbermill, Stonequarry, Blacksmith), puts one worker to
// work inside it, starts the storage's resource upgrades and has a surplus once its stock passes
// its target.
//
// The stock saturates at 2^31 - 1 so that it stays positive wherever it is read as a signed number
// (the proxy's figures, the scripts). The waiting-place counters are saved unsigned; the offsets
// made from them are signed.
//
// Main thread only.

#include "core/CDynArray.h"
#include "players/CAICommander.h"
#include "units/CEntityPtr.h"

#include <cstdint>

struct SPoint2D;
struct SNavPoint;

class CAIProvider : public CAICommander
{
public:
    // The most a stock holds.
    static constexpr uint32_t MAX_STOCK = 0x7fffffffu;

    explicit CAIProvider(CAIGeneral* pGeneral = nullptr) : CAICommander(pGeneral) {}
    ~CAIProvider() override;

    // ---- The chief operations ----
    // False for null, the storage worker and a unit in an action that must not be broken off.
    bool CanGiveUpUnit(CEntity* pUnit) override;
    // The resource, starting stock and target of the kind (wood 1/50/300, stone 2/0/100,
    // iron 3/0/50).
    void Init(CAIGeneral* pGeneral, int nKind) override;
    // Also forgets the storage and its worker.
    void ClearUnits() override;
    void Update() override;
    // False for null, a unit without AI, while the general's AI is off or the chief is disabled,
    // or when the unit refuses its gathering order; else the unit joins and the storage is asked
    // for.
    bool AddUnit(CEntity* pUnit) override;
    // A finished storage of the chief's class becomes its storage while it has none.
    void OnBuildingComplete(int nUnitClass, CEntity* pBuilding) override;
    // A free unit is sent gathering again, else given back to the general.
    void OnUnitFree(CEntity* pUnit) override;
    // Near the gather place nearest the town: at it within 20 units of the town, else 20 units
    // from it towards the town. False without a town or a gather place.
    bool GetBuildPlace(int nUnitClass, SPoint2D& ptPlace) override;
    // Marker "CAIProvider", the chief's part, the search counters, the resource, the stock and
    // its target, the disabled byte, the storage and the worker, marker "CAIProvider". A load
    // checks the resource against the kind and keeps the stock within MAX_STOCK.
    bool SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave) override;

    // ---- The stock ----
    // Takes the amount, stopping at 0.
    void TakeResource(uint32_t nAmount);
    // Adds the amount, stopping at MAX_STOCK.
    void AddResource(uint32_t nAmount);
    bool HasSurplus() const { return m_nStock > m_nStockTarget; }
    uint32_t GetStock() const { return m_nStock; }
    // Kept within MAX_STOCK.
    void SetStock(uint32_t nStock);
    uint32_t GetStockTarget() const { return m_nStockTarget; }
    int GetResource() const { return m_nResource; }

    // ---- Work ----
    // Makes sure the storage building is asked for of the general (once per class and chief).
    void RequestStorage();
    // Sends every unit that is left to the general's rule and not harvesting to the gather place;
    // the storage's worker stays inside.
    void GatherAll();
    // Idle units are sent gathering again; those that refuse go back to the general.
    void ResumeGathering();
    // Starts every resource upgrade the storage can start now.
    void StartStorageUpgrades();
    // A place around the town where workers wait while no source is known: the town first, then
    // ring after ring of 50-unit steps, continuing where the last call stopped; at most 1,000
    // candidates a call. The ring starts again at the town once it lies wholly off the map.
    bool FindWaitingPlace(SNavPoint& place);
    // Puts the preferred unit (or, without one, the unit nearest the storage) to work inside the
    // storage; true only when the preferred unit took the work.
    bool AssignWorkplaceWorker(CEntity* pPreferred);
    // The unit's next order: gather this resource, carry what it holds home, or wait near the town.
    bool GiveGatherOrder(CEntity* pUnit);

    bool IsDisabled() const { return m_bDisabled != 0; }
    void SetDisabled(bool bDisabled) { m_bDisabled = bDisabled ? 1 : 0; }
    CEntity* GetStorage() const { return m_pStorage.Get(); }
    CEntity* GetWorker() const { return m_pWorker.Get(); }
    uint32_t GetSearchRing() const { return m_nSearchRing; }
    uint32_t GetSearchX() const { return m_nSearchX; }
    uint32_t GetSearchY() const { return m_nSearchY; }

private:
    // Drops the storage and the worker when they are dead or dying.
    void DropDeadLinks();
    bool IsAIOff() const;

    uint32_t m_nSearchRing = 0;
    uint32_t m_nSearchX = 0;
    uint32_t m_nSearchY = 0;
    CEntityPtr m_pStorage;
    CEntityPtr m_pWorker;
    uint32_t m_nStockTarget = 0;
    uint32_t m_nStock = 0;
    CDynArray<int32_t> m_aUpgradeIds{10};
    uint8_t m_bDisabled = 0;
    int32_t m_nResource = 0;
};
