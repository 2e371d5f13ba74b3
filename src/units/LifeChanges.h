#pragma once

// A count of the changes that can make a listed entity stop counting as damaged (CEntity::IsDamaged
// on the host) or leave the world: its removal, its death, the loss of its built state or of its
// soul, a rise of its hit points that leaves it undamaged, a lower stored maximum, a new level or
// type, a load. A list of entities that were all damaged (or all alive) at one count, and that has
// only lost entries since, still holds only such entities while the count stays: the unit AI checks
// its wounded friends, and the enemies and friends its scans listed, again only after the count
// moved, which in a battle is seldom.
//
// So every write of those values notes a change here, also one that may leave the entity damaged
// (a note too many only costs a check); a missed note would keep a healed friend among the wounded
// or a dead enemy among the enemies. A hit needs a note only when it kills or raises the hit points.
// The checking builds (sanitizer and debug, CASTELON_CHECK_LIFE_CHANGES) hold the rule: at every
// purge the unit AI skips, a copy is purged in full and must lose nothing, or the program aborts
// naming the unit and the list.
// Main thread only.

#include <cstdint>

namespace LifeChanges
{
// Starts above 0, which a holder of a count keeps for "not checked"; 64 bits never wrap.
inline uint64_t g_nCount = 1;

inline void Note()
{
    ++g_nCount;
}

inline uint64_t GetCount()
{
    return g_nCount;
}
} // namespace LifeChanges
