#pragma once

class CEntity;

// Friend or foe between two units: false for null, identical or removed ones; animals by their
// kind (predators attack and are attacked by everyone, herbivores are attacked only by
// predators); else two different players, both valid, are enemies (alliances come with the
// players' own code).
bool AreEnemies(const CEntity* pFirst, const CEntity* pSecond);
// Whether two player numbers are enemies: both valid (not negative) and different.
bool ArePlayersEnemies(int nFirst, int nSecond);
