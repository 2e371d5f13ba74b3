#pragma once

// The game started on the sample area, past the menu, on a clock that only the test moves (20 ms a
// pass) and a fixed random seed: the place where units live, are hurt and die as in the program.
// Spawn makes units of the sample table; Frames runs the loop.

#include "support/TestGame.h"

#include "core/CVector3.h"
#include "support/UnitLifeRelay.h"

#include <gtest/gtest.h>

#include <memory>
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

    // Behind the life door while the test runs: the hits and the difficulty are the test's.
    class CLifeWatch final : public CUnitLifeRelay
    {
    public:
        void AddFlyingHit(int nDamage, int nExperience, CEntity* pEntity, uint32_t, bool bDead) override
        {
            s_aHits.push_back({nDamage, nExperience, pEntity, bDead});
        }
        float GetDifficultyFactor(int nFactor) override { return s_afDifficulty[nFactor]; }
    };
    std::unique_ptr<CLifeWatch> m_pLifeWatch;
    static int64_t s_nCounter;
};
