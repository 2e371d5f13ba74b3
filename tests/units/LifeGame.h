#pragma once

// The game started on the sample area, past the menu, on a clock that only the test moves (20 ms a
// pass) and a fixed random seed: the place where units live, are hurt and die as in the program.
// Spawn makes units of the sample table; Frames runs the loop.

#include "support/TestGame.h"

#include "core/CVector3.h"
#include "units/UnitLife.h"

#include <gtest/gtest.h>

#include <vector>

class CEntity;
class CFire;

class CLifeGame : public ::testing::Test, public CTestGame
{
protected:
    void SetUp() override;
    void TearDown() override;
    void Frames(int nCount);
    // A unit of the type for the player at the place on the ground, facing +x; null when the type
    // cannot be made.
    CEntity* Spawn(const char* pszType, int nPlayer, const CVector3& vPosition);
    // The thing id the next new thing gets, and the fires with ids from nFirst on, oldest first.
    uint32_t NextId() const;
    std::vector<CFire*> FiresSince(uint32_t nFirst) const;
    // The index of a sample effect file; fails the test when it is not listed.
    int Effect(const char* pszFile) const;

    // What the life code told the interface: every number added over a unit.
    struct SHit
    {
        int m_nDamage;
        int m_nExperience;
        CEntity* m_pEntity;
        bool m_bDead;
    };
    static std::vector<SHit> s_aHits;
    static float s_afDifficulty[3];

    SUnitLifeLinks m_SavedLinks;
    static int64_t s_nCounter;
};
