#pragma once

// The build chief: the general's list of build orders. This form keeps the orders and answers
// the questions the general and the other chiefs ask of them; it places nothing, wants no builders
// and has no repair or fortress work. The town radius is a constant.
//
// Main thread only.

#include "core/Geometry2D.h"
#include "players/CAICommander.h"
#include "units/CEntityVector.h"

#include <cstdint>
#include <vector>

class CAIBuilder : public CAICommander
{
public:
    static constexpr float TOWN_RADIUS = 50.0f;

    explicit CAIBuilder(CAIGeneral* pGeneral = nullptr) : CAICommander(pGeneral) {}

    bool CanGiveUpUnit(CEntity* pUnit) override;
    // The units and every order go (their entities released).
    void ClearUnits() override;
    // Drops the dead units; an order whose placed building died keeps its place unless it holds
    // the defaults.
    void Update() override;
    // No work for builders in this form: refuses every unit.
    bool AddUnit(CEntity* pUnit) override;
    // 1 without orders, 2 with orders and no unit, else 0.
    int GetWorkState() override;
    // Marker "CAIBuilder", the chief's section, the builders count, the place step, the disable
    // flag, the fortress side count (0 here), the scratch and repair lists, the orders, marker.
    bool SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave) override;
    // The chief's line, "BuildOrder:" and one line per order.
    int DrawDebugInfo(int x, int y) override;

    // Appends the order; an order that already names a placed building keeps it.
    void AddBuildOrder(const SBuildOrder& order);
    // An order of the class asked for by the chief kind (any chief for a negative kind).
    bool HasBuildOrder(int nUnitClass, int nChief) const;
    bool HasPlacedOrder(int nUnitClass) const;
    void RemoveOrdersOfClass(int nUnitClass);
    int CountOrdersOfClass(int nUnitClass) const;
    int GetOrderCount() const { return m_aBuildOrders.GetSize(); }
    SBuildOrder GetOrder(int nIndex) const;
    // No builders are wanted in this form.
    bool NeedsBuilders() const { return false; }
    int GetMissingBuilders() const { return 0; }
    float GetTownRadius() const { return TOWN_RADIUS; }
    // Appends the start and then the end of every gate and gap of the fortress; this form plans
    // no fortress and appends nothing.
    void GetFortressOpenings(std::vector<SPoint2D>&) const {}

private:
    int32_t m_nBuildersCount = 4;
    int32_t m_nFortressSides = 0;
    float m_fPlaceStep = 6.0f;
    int32_t m_bDisableBuild = 0;
    CEntityVector m_vecScratch;
    CEntityVector m_vecRepairs;
    CDataEntityVector<SBuildOrder> m_aBuildOrders;
};
