#include "units/AreEnemies.h"

#include "players/CAIDescriptionManager.h"
#include "units/CEntity.h"

namespace
{
// The animal kind of a unit: akPREDATOR, akHERBIVORE, or akNONE for a unit that is no animal.
int GetAnimalKind(const CEntity& unit)
{
    if (!unit.IsAnimal())
        return akNONE;
    const SAIDescription* pAI = unit.FindAIDescription();
    return pAI != nullptr ? pAI->m_nAnimalKind : akNONE;
}
} // namespace

bool ArePlayersEnemies(int nFirst, int nSecond)
{
    return nFirst >= 0 && nSecond >= 0 && nFirst != nSecond;
}

bool AreEnemies(const CEntity* pFirst, const CEntity* pSecond)
{
    if (pFirst == nullptr || pSecond == nullptr || pFirst == pSecond || pFirst->IsRemoved() ||
        pSecond->IsRemoved())
        return false;
    const int nFirstKind = GetAnimalKind(*pFirst);
    const int nSecondKind = GetAnimalKind(*pSecond);
    if (nFirstKind == akPREDATOR || nSecondKind == akPREDATOR)
        return true;
    if (nFirstKind == akHERBIVORE || nSecondKind == akHERBIVORE)
        return false;
    return ArePlayersEnemies(pFirst->m_nOwner, pSecond->m_nOwner);
}
