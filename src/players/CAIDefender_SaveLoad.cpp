// The defend chief's section of a saved game. A load reads into fresh lists and takes them only
// when the whole section is sound: a damaged file leaves the chief with empty lists, never with
// half an order or a host without its crew list.

#include "core/CBinaryFile.h"
#include "players/CAIDefender.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"

namespace
{
// A custom order as a file gives it: a class that can be ordered, a count still open.
bool IsSoundOrder(const SMilitaryCustomOrder& order)
{
    return CAIDefender::IsCustomClass(order.nClass) && order.nCount > 0 && order.nDone >= 0 &&
           order.nDone < order.nCount;
}

// The four numbers of an order, then its worker list: at least this many bytes each.
constexpr int ORDER_MIN_BYTES = 16 + 8;
// A host reference and its crew list's section.
constexpr int HOST_MIN_BYTES = 4 + 8;

bool SaveLoadCount(int32_t& nCount, CBinaryFile& file, bool bSave, int nMinBytes)
{
    if (!file.SaveLoadInt(nCount, bSave))
        return false;
    return bSave || (nCount >= 0 && nCount <= CAIDefender::MAX_SAVED_ENTRIES &&
                     EntityRefs::IsCountPossible(nCount, file, nMinBytes));
}
} // namespace

bool CAIDefender::SaveLoad(CAIGeneral* pGeneral, CBinaryFile& file, bool bSave)
{
    if (bSave)
        return file.SaveLoadMarker("CAIDefender", true) && CAICommander::SaveLoad(pGeneral, file, true) &&
               file.SaveLoadValue(m_bDisabled, true) && SaveLoadLists(file, true) &&
               file.SaveLoadMarker("CAIDefender", true);

    ClearUnits();
    const bool bLoaded = file.SaveLoadMarker("CAIDefender", false) &&
                         CAICommander::SaveLoad(pGeneral, file, false) &&
                         file.SaveLoadValue(m_bDisabled, false) && SaveLoadLists(file, false) &&
                         file.SaveLoadMarker("CAIDefender", false);
    m_ThreatFinder.Bind(this);
    m_Protector.Init(this);
    m_Attacker.Init(this);
    if (!bLoaded)
    {
        ClearUnits();
        m_bDisabled = 0;
    }
    return bLoaded;
}

bool CAIDefender::SaveLoadLists(CBinaryFile& file, bool bSave)
{
    int32_t nOrders = int32_t(m_aCustomOrders.size());
    if (!SaveLoadCount(nOrders, file, bSave, ORDER_MIN_BYTES))
        return false;
    for (int32_t i = 0; i < nOrders; ++i)
    {
        if (!bSave)
            m_aCustomOrders.push_back(std::make_unique<SMilitaryCustomOrder>());
        SMilitaryCustomOrder& order = *m_aCustomOrders[size_t(i)];
        if (!file.SaveLoadInt(order.nClass, bSave) || !file.SaveLoadInt(order.nCount, bSave) ||
            !file.SaveLoadInt(order.nGroup, bSave) || !file.SaveLoadInt(order.nDone, bSave) ||
            !order.vecWorkers.SaveLoad(file, bSave))
            return false;
        if (!bSave && !IsSoundOrder(order))
            return false;
    }

    int32_t nHosts = m_vecCrewHosts.GetSize();
    if (!SaveLoadCount(nHosts, file, bSave, HOST_MIN_BYTES))
        return false;
    for (int32_t i = 0; i < nHosts; ++i)
    {
        if (bSave)
        {
            CEntity* pHost = m_vecCrewHosts.GetAt(i);
            if (!EntityRefs::SaveLoad(pHost, file, true) || !m_aCrewLists[size_t(i)]->SaveLoad(file, true))
                return false;
            continue;
        }
        CEntity* pHost = nullptr;
        if (!EntityRefs::SaveLoad(pHost, file, false))
            return false;
        auto pCrew = std::make_unique<CEntityVector>();
        const bool bCrew = pCrew->SaveLoad(file, false);
        // A reference to a thing that was not saved names no host: its pair is dropped.
        if (bCrew && pHost != nullptr)
        {
            m_vecCrewHosts.Add(pHost);
            m_aCrewLists.push_back(std::move(pCrew));
        }
        if (pHost != nullptr)
            pHost->Release(); // the list holds its own now
        if (!bCrew)
            return false;
    }

    return m_vecScratch.SaveLoad(file, bSave) && m_Attacker.SaveLoad(this, file, bSave) &&
           m_Protector.SaveLoad(this, file, bSave);
}
