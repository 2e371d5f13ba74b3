#pragma once

// The started game (past the menu, in the sample area, on the null device) with a fixed random
// seed, for the tests, benchmarks and fuzz targets of units in play: units made by type name at a
// place for a player, the network role of this machine switched as a test needs it (single
// player, the host of a network game, or a client), and the messages the sessions sent.

#include "support/TestGame.h"
#include "support/WorldLinksRelay.h"

#include <cstdint>
#include <optional>
#include <vector>

class CEntity;
class CNetClient;
class CNetServer;

class CUnitTestGame : public CTestGame
{
public:
    static constexpr uint32_t START_SEED = 27027;

    // Starts the game; Started() tells whether it did.
    CUnitTestGame();
    // The sessions go first: a host's unit lists hold units, which must go before the models.
    ~CUnitTestGame();
    bool Started() const { return m_bStarted; }

    // A unit of the type at (x, y) on the ground, owned by the player, with a new thing id; null
    // when the type is unknown or its creation fails.
    CEntity* Spawn(const char* pszType, int nPlayer, float x, float y);

    // The network role: none (single player), host (its slots 0 to 2 hold players 0 to 2, people
    // beside the host: a network game) or client.
    void MakeSinglePlayer();
    CNetServer* MakeHost();
    CNetClient* MakeClient();

    // The game clock the units read (the world's links), which only the test moves.
    void SetGameTime(double dTime);
    // Deletes every entity in the square round (x, y), at any height: ground a test or a benchmark
    // builds on, cleared of the sample scenery.
    void ClearArea(float x, float y, float fHalf);

private:
    bool m_bStarted = false;
    std::optional<CWorldClockRelay> m_Clock; // the test's game clock in front of the application's
};
