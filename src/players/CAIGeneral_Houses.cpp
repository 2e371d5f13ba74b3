#include "core/Random.h"
#include "players/CAIGeneral.h"
#include "units/CCradle.h"
#include "units/CEntity.h"
#include "units/UnitClasses.h"

#include <vector>

namespace
{
// The people who live in a Farm, in the order they are housed.
constexpr int HOUSED_CLASSES[] = {ucWORKER, ucMEDIC, ucKEEPER, ucSTRIKER, ucSHOOTER, ucMOBILSHOOTER};

// A Farm that can take one more of its people.
bool HasRoom(const CEntity* pFarm)
{
    const CCradle* pCradle = pFarm->GetCradle();
    return !pFarm->IsRemoved() && (pFarm->m_dwEntityFlags & (efDEAD | efPREVIEW)) == 0 &&
           (pFarm->m_dwEntityFlags & efBUILT) != 0 && pCradle != nullptr && pCradle->CanProduce();
}
} // namespace

void CAIGeneral::AssignHouses()
{
    const SClassEntities* pFarmRecord = FindClassRecord(ucFARM);
    if (pFarmRecord == nullptr)
        return;
    const CEntityDataVector& farms = pFarmRecord->m_vecEntities;
    // The Farms with room, by their index in the record. Kept up to date as they fill, so a
    // person costs a scan of the Farms, not a rebuild of the list.
    static std::vector<int> s_aCandidates;
    s_aCandidates.clear();
    for (int i = 0; i < farms.GetSize(); ++i)
        if (HasRoom(farms.GetAt(i)))
            s_aCandidates.push_back(i);

    for (int nClass : HOUSED_CLASSES)
    {
        const SClassEntities* pRecord = FindClassRecord(nClass);
        if (pRecord == nullptr)
            continue;
        for (int j = 0; j < pRecord->m_vecEntities.GetSize(); ++j)
        {
            if (s_aCandidates.empty())
                return;
            CEntity* pPerson = pRecord->m_vecEntities.GetAt(j);
            bool bHoused = false;
            for (int i = 0; i < farms.GetSize() && !bHoused; ++i)
            {
                const CCradle* pCradle = farms.GetAt(i)->GetCradle();
                bHoused = pCradle != nullptr && pCradle->IsProduct(pPerson);
            }
            if (bHoused)
                continue;
            const int nCount = static_cast<int>(s_aCandidates.size());
            const size_t nPick = static_cast<size_t>(nCount * NextRandom() / 32768);
            CEntity* pFarm = farms.GetAt(s_aCandidates[nPick]);
            pFarm->GetCradle()->Enqueue(pPerson);
            if (!HasRoom(pFarm))
                s_aCandidates.erase(s_aCandidates.begin() + static_cast<std::ptrdiff_t>(nPick));
        }
    }
}
