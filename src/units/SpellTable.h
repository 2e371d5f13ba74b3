#pragma once

#include <cstdint>

// The spells a hero can be given, named by spell id: the name picks the spell's texts ("Spell_%s")
// and its pictures in the panel's layout ("Spell_%sTex0" .. "Spell_%sTex3").
namespace SpellTable
{
constexpr int32_t SPELL_COUNT = 3;

// Null for an id outside the table.
const char* GetSpellName(int32_t nSpell);
// The id of the name (exact comparison); -1 when no spell has it.
int32_t FindSpell(const char* pszName);
} // namespace SpellTable
