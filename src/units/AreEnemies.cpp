#include "units/AreEnemies.h"

#include "players/CAIRivalManager.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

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

bool IsOutOfPlay(const CEntity& unit)
{
    return unit.IsRemoved() || (unit.m_dwEntityFlags & efHIDDEN) != 0;
}

// The players' relation, which the computer players' alliances decide where they exist. Herds
// (owners below -1) are no players: the rule above them is the animals'.
bool ArePlayersHostile(int nFirst, int nSecond)
{
    if (!ArePlayersEnemies(nFirst, nSecond))
        return false;
    const CWorld* pWorld = g_pWorld;
    const CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    return pRivals == nullptr || pRivals->AreEnemies(nFirst, nSecond);
}
} // namespace

bool ArePlayersEnemies(int nFirst, int nSecond)
{
    return nFirst >= 0 && nSecond >= 0 && nFirst != nSecond;
}

bool AreEnemies(const CEntity* pFirst, const CEntity* pSecond)
{
    if (pFirst == nullptr || pSecond == nullptr || pFirst == pSecond || IsOutOfPlay(*pFirst) ||
        IsOutOfPlay(*pSecond))
        return false;
    const int nFirstKind = GetAnimalKind(*pFirst);
    const int nSecondKind = GetAnimalKind(*pSecond);
    if (nFirstKind != akNONE)
    {
        if (nSecondKind == akNONE)
            return pSecond->HasAI();
        // An ownerless unit's negative owner number is its herd: animals of one herd are friends.
        if (!pFirst->HasAI() || !pSecond->HasAI() || pFirst->m_nOwner == pSecond->m_nOwner)
            return false;
        return nFirstKind == akPREDATOR || nSecondKind == akPREDATOR;
    }
    if (nSecondKind != akNONE)
        return nSecondKind == akPREDATOR;
    if (pSecond->IsPredatorLair())
        return true;
    return ArePlayersHostile(pFirst->m_nOwner, pSecond->m_nOwner);
}

bool IsEnemyOfPlayer(int nPlayer, const CEntity* pUnit)
{
    if (pUnit == nullptr || pUnit->m_nOwner == nPlayer || IsOutOfPlay(*pUnit))
        return false;
    const int nKind = GetAnimalKind(*pUnit);
    if (nKind != akNONE)
        return nKind == akPREDATOR;
    if (pUnit->IsPredatorLair())
        return true;
    return ArePlayersHostile(nPlayer, pUnit->m_nOwner);
}
