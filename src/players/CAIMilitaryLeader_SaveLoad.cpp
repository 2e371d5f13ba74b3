#include "core/CBinaryFile.h"
#include "players/CAIMilitaryLeader.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <vector>

namespace
{
// The smallest saved squad: its two markers round an empty list (two markers and a count).
constexpr int64_t MIN_SQUADRON_BYTES = 20;

bool IsCountPossible(int32_t nCount, int32_t nMax, CBinaryFile& file, int64_t nBytesEach)
{
    if (nCount < 0 || nCount > nMax)
        return false;
    const int64_t nRemaining = file.GetRemaining();
    return nRemaining < 0 || int64_t(nCount) * nBytesEach <= nRemaining;
}

bool IsTargetClass(int32_t nClass)
{
    return (nClass >= ucKEEPER && nClass <= ucLANDINGSHIP) || nClass == ucNONE;
}

// Reads the references of a saved entity list after its count, noting which named an entity; the
// list gets the entities in order.
bool ReadReferences(CEntityVector& vecUnits, std::vector<bool>& aNamed, int32_t nCount, CBinaryFile& file)
{
    for (int i = 0; i < nCount; ++i)
    {
        CEntity* pEntity = nullptr;
        if (!EntityRefs::SaveLoad(pEntity, file, false))
            return false;
        aNamed.push_back(pEntity != nullptr);
        if (pEntity == nullptr)
            continue;
        vecUnits.Add(pEntity);
        pEntity->Release(); // the list holds its own now
    }
    return true;
}
} // namespace

bool CAIMilitaryLeader::LoadUnitList(CEntityVector& vecUnits, CBinaryFile& file, int nMax)
{
    vecUnits.RemoveAll();
    int32_t nCount = 0;
    std::vector<bool> aNamed;
    if (!file.CheckMarker("CEntityVector") || !file.ReadInt(nCount) ||
        !IsCountPossible(nCount, nMax, file, 4) || !ReadReferences(vecUnits, aNamed, nCount, file) ||
        !file.CheckMarker("CEntityVector"))
    {
        vecUnits.RemoveAll();
        return false;
    }
    return true;
}

bool CAIMilitaryLeader::SaveLoad(CAIDefender* pOwner, CBinaryFile& file, bool bSave)
{
    if (!bSave)
    {
        m_pDefender = pOwner;
        Clear();
        m_aSquadrons.DeleteAll();
        m_aWishes = m_aOwnWishes;
    }
    const bool bDone =
        file.SaveLoadMarker("CAIMilitaryLeader", bSave) &&
        (bSave ? m_vecMedics.SaveLoad(file, true) : LoadUnitList(m_vecMedics, file, MAX_SAVED_ENTRIES)) &&
        (bSave ? m_vecWarriors.SaveLoad(file, true) : LoadUnitList(m_vecWarriors, file, MAX_SAVED_ENTRIES)) &&
        SaveLoadWorkers(file, bSave) && SaveLoadSquadrons(file, bSave) && SaveLoadWishes(file, bSave) &&
        file.SaveLoadMarker("CAIMilitaryLeader", bSave);
    if (!bDone && !bSave)
    {
        // Half a leader would give orders from a damaged file: none at all is the safe state.
        Clear();
        m_aSquadrons.DeleteAll();
        m_aWishes = m_aOwnWishes;
    }
    return bDone;
}

bool CAIMilitaryLeader::SaveLoadWorkers(CBinaryFile& file, bool bSave)
{
    if (bSave)
    {
        // The block past the count is written as 37s: the saved bytes never depend on what a
        // removed worker's class was.
        const int32_t nCapacity = m_aWorkerTargets.GetCapacity();
        if (!file.WriteMarker("CEntityDataVector") || !m_vecWorkers.SaveLoad(file, true) ||
            !file.WriteMarker("SaveLoad") || !file.WriteInt(nCapacity) ||
            !file.WriteInt(m_aWorkerTargets.GetGrowBy()) || !file.WriteInt(m_aWorkerTargets.GetSize()) ||
            !file.WriteInt(nCapacity > 0 ? 1 : 0))
            return false;
        for (int i = 0; i < nCapacity; ++i)
            if (!file.WriteInt(i < m_aWorkerTargets.GetSize() ? m_aWorkerTargets[i] : int32_t(ucNONE)))
                return false;
        return file.WriteMarker("SaveLoad") && file.WriteMarker("CEntityDataVector");
    }

    int32_t nWorkers = 0;
    CEntityVector vecWorkers;
    std::vector<bool> aNamed;
    if (!file.CheckMarker("CEntityDataVector") || !file.CheckMarker("CEntityVector") ||
        !file.ReadInt(nWorkers) || !IsCountPossible(nWorkers, MAX_SAVED_ENTRIES, file, 4) ||
        !ReadReferences(vecWorkers, aNamed, nWorkers, file) || !file.CheckMarker("CEntityVector"))
        return false;
    int32_t nCapacity = 0, nGrowBy = 0, nCount = 0, nStorage = 0;
    if (!file.CheckMarker("SaveLoad") || !file.ReadInt(nCapacity) || !file.ReadInt(nGrowBy) ||
        !file.ReadInt(nCount) || !file.ReadInt(nStorage))
        return false;
    // The storage word only says whether the block follows; without it every class is 37.
    const bool bStored = nStorage != 0;
    if (!IsCountPossible(nCapacity, MAX_SAVED_ENTRIES, file, bStored ? 4 : 0) || nCount < 0 ||
        nCount > nCapacity || nCount != nWorkers)
        return false;
    std::vector<int32_t> aTargets(static_cast<size_t>(nCapacity), ucNONE);
    if (bStored)
        for (int32_t& nTarget : aTargets)
            if (!file.ReadInt(nTarget))
                return false;
    for (int i = 0; i < nCount; ++i)
        if (!IsTargetClass(aTargets[static_cast<size_t>(i)]))
            return false;
    if (!file.CheckMarker("SaveLoad") || !file.CheckMarker("CEntityDataVector"))
        return false;

    // A reference to a thing that was not saved is dropped with the class at its index.
    m_aWorkerTargets.RemoveAll();
    if (!m_aWorkerTargets.SetCapacity(nCapacity))
        return false;
    for (int i = 0; i < nCount; ++i)
        if (aNamed[static_cast<size_t>(i)])
            m_aWorkerTargets.Add(aTargets[static_cast<size_t>(i)]);
    m_vecWorkers.RemoveAll();
    m_vecWorkers.Assign(vecWorkers);
    return m_vecWorkers.GetSize() == m_aWorkerTargets.GetSize();
}

bool CAIMilitaryLeader::SaveLoadSquadrons(CBinaryFile& file, bool bSave)
{
    int32_t nSquadrons = m_aSquadrons.GetSize();
    if (!file.SaveLoadInt(nSquadrons, bSave))
        return false;
    if (bSave)
    {
        for (CAISquadron* pSquadron : m_aSquadrons)
            if (!pSquadron->SaveLoad(file, true, MAX_SAVED_ENTRIES))
                return false;
        return true;
    }
    if (!IsCountPossible(nSquadrons, MAX_SAVED_ENTRIES, file, MIN_SQUADRON_BYTES))
        return false;
    for (int i = 0; i < nSquadrons; ++i)
    {
        CAISquadron* pSquadron = new CAISquadron;
        if (!pSquadron->SaveLoad(file, false, MAX_SAVED_ENTRIES) || m_aSquadrons.Add(pSquadron) < 0)
        {
            delete pSquadron;
            return false;
        }
    }
    return true;
}

bool CAIMilitaryLeader::SaveLoadWishes(CBinaryFile& file, bool bSave)
{
    int32_t nWishes = static_cast<int32_t>(m_aWishes.size());
    if (!file.SaveLoadInt(nWishes, bSave))
        return false;
    if (bSave)
    {
        for (const int32_t nWish : m_aWishes)
            if (!file.WriteInt(nWish))
                return false;
        return true;
    }
    // The list's length is the leader's own; each of its classes may come back once, in any order.
    if (nWishes != static_cast<int32_t>(m_aOwnWishes.size()))
        return false;
    std::vector<int32_t> aWishes(m_aOwnWishes.size(), ucNONE);
    std::vector<bool> aSeen(m_aOwnWishes.size(), false);
    for (int32_t& nWish : aWishes)
    {
        if (!file.ReadInt(nWish))
            return false;
        if (nWish == ucNONE)
            continue;
        size_t nOwn = 0;
        while (nOwn < m_aOwnWishes.size() && m_aOwnWishes[nOwn] != nWish)
            ++nOwn;
        if (nOwn == m_aOwnWishes.size() || aSeen[nOwn])
            return false;
        aSeen[nOwn] = true;
    }
    m_aWishes = aWishes;
    return true;
}
