#pragma once

class CEntity;

// The one friend-or-foe rule between units, and between a player and a unit. A hidden or removed
// unit is nobody's enemy. Animals (ownerless units whose AI is a predator or a herbivore) go by
// their kind: an animal treats every unit with an AI as an enemy; two animals of one herd (the
// negative number an ownerless unit carries as its owner) are friends, else a pair with a predator
// in it are enemies; a unit treats a predator as an enemy and a herbivore not; a predator lair is
// everyone's enemy. Everything else goes by the players: both valid, different and not allied.
// Draws no random number.
bool AreEnemies(const CEntity* pFirst, const CEntity* pSecond);
bool IsEnemyOfPlayer(int nPlayer, const CEntity* pUnit);
// Whether two player numbers are enemies by the players' own rule alone: both valid (not
// negative) and different.
bool ArePlayersEnemies(int nFirst, int nSecond);
