/*
 * Translates spell ids to names and back through one table, in which a name's position is its id,
 * so reordering the names changes the ids.
 */
#include "units/SpellTable.h"

#include <cstring>

namespace
{
const char* const SPELL_NAMES[SpellTable::SPELL_COUNT] = {"Fireball", "Heal", "Lightning"};
} // namespace

const char* SpellTable::GetSpellName(int32_t nSpell)
{
    return nSpell >= 0 && nSpell < SPELL_COUNT ? SPELL_NAMES[nSpell] : nullptr;
}

int32_t SpellTable::FindSpell(const char* pszName)
{
    if (pszName == nullptr)
        return -1;
    for (int32_t i = 0; i < SPELL_COUNT; ++i)
        if (std::strcmp(SPELL_NAMES[i], pszName) == 0)
            return i;
    return -1;
}
