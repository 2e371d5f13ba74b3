#pragma once

// The computer players' root's section of a saved game written field by field, for tests, benches
// and fuzz seeds: respawn records enter the root only through a saved game, so this is the one way
// to give it some. Needs a started game (the unit types).

#include "players/CAIRivalManager.h"

#include <vector>

class CBinaryFile;

struct SRivalGeneralSeed
{
    int nPlayer;
    int nNation;
    bool bTown; // a town at RIVAL_SEED_TOWN_X, RIVAL_SEED_TOWN_Y
};
constexpr float RIVAL_SEED_TOWN_X = 120.0f;
constexpr float RIVAL_SEED_TOWN_Y = 80.0f;

// The root's section (no pending entities; generals with empty lists) after the current position,
// with an empty line-of-sight cache; without bLineOfSightCache in the older form that has none.
bool WriteRivalManagerSection(CBinaryFile& file, const std::vector<SRivalGeneralSeed>& aGenerals,
                              const std::vector<SHeroRespawnInfo>& aHeroes,
                              const std::vector<SAlliancePair>& aAlliances,
                              float fStrategicTimer = CAIRivalManager::STRATEGIC_PERIOD,
                              bool bLineOfSightCache = true);
