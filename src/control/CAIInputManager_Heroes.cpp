// The local player's heroes and the spells given to them, for the panel's spell frame.

#include "control/CAIInputManager.h"
#include "players/CAIRivalManager.h"
#include "players/CGeneralProxy.h"
#include "units/CEntity.h"
#include "units/SUnitDescription.h"
#include "units/SpellTable.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>

namespace
{
bool IsHero(const CEntity& entity)
{
    const SUnitDescription* pType = entity.GetDescription();
    return pType != nullptr && pType->m_nHero != hpNONE;
}
} // namespace

// Takes the player's entities from the general proxy, keeps the living heroes and joins each with
// the spells stored under its entity id. A hero without stored spells is still listed, with an
// empty spell list; without a world the result is empty.
void CAIInputManager::GetHeroSpells(std::vector<SHeroSpells>& aOut) const
{
    aOut.clear();
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pAIRivalManager == nullptr)
        return;
    std::vector<CEntity*> aEntities;
    pWorld->m_pAIRivalManager->GetGeneralProxy().GetEntitiesOfPlayer(m_nPlayer, aEntities);
    for (CEntity* pEntity : aEntities)
    {
        if (pEntity == nullptr || pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0 ||
            !IsHero(*pEntity))
            continue;
        SHeroSpells hero;
        hero.m_pHero = pEntity;
        const auto it = m_HeroSpells.find(pEntity->m_dwId);
        if (it != m_HeroSpells.end())
            hero.m_aSpells = it->second;
        aOut.push_back(std::move(hero));
    }
    // Sorting by id gives a fixed order and puts repeated entries of one hero side by side, which
    // std::unique needs to drop them.
    std::sort(aOut.begin(), aOut.end(),
              [](const SHeroSpells& a, const SHeroSpells& b)
              { return a.m_pHero->m_dwId < b.m_pHero->m_dwId; });
    aOut.erase(std::unique(aOut.begin(), aOut.end(),
                           [](const SHeroSpells& a, const SHeroSpells& b) { return a.m_pHero == b.m_pHero; }),
               aOut.end());
}

// Keeps each hero's list sorted by spell number, with one entry per spell. A negative number takes
// the spell away; zero or more sets or replaces it. Taking away a spell the hero lacks still
// returns true.
bool CAIInputManager::GiveHeroSpell(const CEntity* pHero, int32_t nSpell, int32_t nNumber)
{
    if (pHero == nullptr || !IsHero(*pHero) || SpellTable::GetSpellName(nSpell) == nullptr)
        return false;
    // The lookup creates an empty list for a hero without one; the removal branch erases it again
    // if it stays empty.
    std::vector<SHeroSpell>& aSpells = m_HeroSpells[pHero->m_dwId];
    const auto it =
        std::lower_bound(aSpells.begin(), aSpells.end(), nSpell,
                         [](const SHeroSpell& spell, int32_t nKey) { return spell.m_nSpell < nKey; });
    const bool bHas = it != aSpells.end() && it->m_nSpell == nSpell;
    if (nNumber < 0)
    {
        if (bHas)
            aSpells.erase(it);
        if (aSpells.empty())
            m_HeroSpells.erase(pHero->m_dwId);
    }
    else if (bHas)
        it->m_nNumber = nNumber;
    else
        aSpells.insert(it, SHeroSpell{nSpell, nNumber});
    return true;
}
