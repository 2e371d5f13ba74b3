#pragma once

#include <cstdint>
#include <vector>

class CEntity;

// A spell a hero holds and the number the panel shows on its button.
struct SHeroSpell
{
    int32_t m_nSpell = -1;
    int32_t m_nNumber = 0;

    bool operator==(const SHeroSpell&) const = default;
};

// One of the local player's heroes with its spells, in spell order.
struct SHeroSpells
{
    CEntity* m_pHero = nullptr; // not counted: valid for the frame it was listed in
    std::vector<SHeroSpell> m_aSpells;
};
