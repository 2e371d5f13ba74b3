/*
 * Runs the game on a clock held in a static counter, so simulated time passes only as passes are
 * run. SetUp installs the hooks, starts the game, puts the watch in place and runs one pass. Tests
 * then spawn units, advance frames and read the recorded hits.
 */
#include "LifeGame.h"

#include "app/CApp.h"
#include "core/CMatrix3.h"
#include "effects/CFire.h"
#include "effects/CFireSettings.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

int64_t CLifeGame::s_nCounter = 0;
std::vector<CLifeGame::SHit> CLifeGame::s_aHits;
float CLifeGame::s_afDifficulty[3] = {1.0f, 1.0f, 1.0f};

void CLifeGame::SetUp()
{
    m_Settings.SetBool("Debug/SkipMenu", true);
    // The three hooks go in before Start; at 1000000 counts a second, the 20000 added per pass
    // make 20 ms, so Frames(50) is one second.
    m_pApp->m_pfnReadCounter = [] { return s_nCounter; };
    m_pApp->m_pfnCounterFrequency = []() -> int64_t { return 1000000; };
    m_pApp->m_pfnStartSeed = []() -> uint32_t { return 20061; };
    ASSERT_TRUE(Start());
    // The hits and the difficulty are the test's to watch and set.
    s_aHits.clear();
    s_afDifficulty[0] = s_afDifficulty[1] = s_afDifficulty[2] = 1.0f;
    m_pLifeWatch = std::make_unique<CLifeWatch>();
    Frames(1);
}

void CLifeGame::TearDown()
{
    m_pLifeWatch.reset();
}

void CLifeGame::Frames(int nCount)
{
    for (int i = 0; i < nCount; ++i)
    {
        s_nCounter += 20000;
        ASSERT_TRUE(m_pApp->RunOnePass());
    }
}

CEntity* CLifeGame::Spawn(const char* pszType, int nPlayer, const CVector3& vPosition)
{
    const CMatrix3 mOrientation;
    return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(vPosition), mOrientation, false, false,
                             false, false, false);
}

uint32_t CLifeGame::NextId() const
{
    return m_pApp->m_pThingRegistry->GetNextId();
}

// Walks the ids from nFirst up to the next free one; an id that is no fire gives null and is
// skipped. Take NextId before the action under test.
std::vector<CFire*> CLifeGame::FiresSince(uint32_t nFirst) const
{
    std::vector<CFire*> aFires;
    for (uint32_t nId = nFirst; nId < NextId(); ++nId)
        if (CThing* pFire = m_pApp->m_pThingRegistry->FindFire(nId))
            aFires.push_back(static_cast<CFire*>(pFire));
    return aFires;
}

int CLifeGame::Effect(const char* pszFile) const
{
    const int nEffect = m_pApp->m_pFireSettings->GetIndex(pszFile);
    // A missing file fails the test without stopping it, so the caller still receives the negative
    // index.
    EXPECT_GE(nEffect, 0) << pszFile;
    return nEffect;
}
