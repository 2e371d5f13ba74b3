// A saved game with the sound, object and damage components running: written, read back and
// written again it gives the same bytes, and the read one runs on with its targets and held thing.

#include "app/CApp.h"
#include "effects/CDamageFX.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "effects/CObjectFX.h"
#include "effects/CTorch.h"
#include "platform/TempFolder.h"
#include "support/UnitTestGame.h"
#include "things/CThingRegistry.h"
#include "units/CEntity.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::string ReadBytes(const std::string& sPath)
{
    // Binary mode, so that the comparison sees the bytes exactly as saved.
    std::ifstream in(sPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(EffectComponentsSaved, SaveLoadSaveWithDamageAndHeldObjectsIsByteIdentical)
{
    CUnitTestGame game;
    ASSERT_TRUE(game.Started());
    // The clock is set to 50 before the fire is created, and the loop below goes on from the same
    // time.
    game.SetGameTime(50.0);
    CApp& app = *game.m_pApp;
    CEntity* pKnight = game.Spawn("Aldor_Knight", 1, 62.0f, 60.0f);
    ASSERT_NE(pKnight, nullptr);
    const uint32_t dwKnight = pKnight->m_dwId;
    // The height is taken from the surface, which puts the fire on the ground 2 m from the knight.
    const CVector3 vPlace(60.0f, 60.0f, app.m_pWorld->SurfaceHeightAt(CVector3(60.0f, 60.0f, 0.0f)));
    CFire* pFire = app.m_pWorld->m_pFireManager->CreateFire(
        app.m_pFireSettings->GetIndex("Test\\HotGround.fir"), app.m_pThingRegistry->NewId(), vPlace,
        CVector3(0, 0, 1), CVector3(1, 0, 0), nullptr, nullptr, nullptr, 1.0f, 40.0f, -1.0f, 0, 0, nullptr);
    ASSERT_NE(pFire, nullptr);
    // About 2 s in steps of 0.1 s give the components time to find a target and make their object.
    // The clock moves before each update, so both agree on the time.
    for (double t = 50.0; t < 52.0; t += 0.1)
    {
        game.SetGameTime(t);
        ASSERT_TRUE(pFire->m_pTorch->Update(0.1f, false, nullptr));
    }
    // The casts rely on each list holding one kind of runtime; the list constant has to match the
    // class.
    const auto* pDamage = static_cast<const CDamageFX*>(pFire->m_pTorch->GetRuntimes(CTorch::rlDAMAGE));
    const auto* pObjects = static_cast<const CObjectFX*>(pFire->m_pTorch->GetRuntimes(CTorch::rlOBJECT));
    ASSERT_NE(pDamage, nullptr);
    ASSERT_NE(pObjects, nullptr);
    const int nTargets = pDamage->GetTargetCount();
    ASSERT_GE(nTargets, 1);
    ASSERT_NE(pObjects->m_pObject, nullptr);
    // The ids of the fire and the knight are kept as plain numbers, because after the load both
    // are looked for by id and not through the old pointers.
    const int nFireId = pFire->m_nId;

    CTempFolder saves;
    const std::string sFirst = saves / "first.sav", sSecond = saves / "second.sav";
    ASSERT_TRUE(app.SaveLoadGame(sFirst.c_str(), true));
    // Loads into the same running app, so the second save shows what the load rebuilt.
    ASSERT_TRUE(app.SaveLoadGame(sFirst.c_str(), false));
    ASSERT_TRUE(app.SaveLoadGame(sSecond.c_str(), true));
    // A plain comparison keeps a failure from printing two whole saves.
    EXPECT_TRUE(ReadBytes(sFirst) == ReadBytes(sSecond));

    auto* pLoaded = static_cast<CFire*>(app.m_pThingRegistry->FindFire(static_cast<uint32_t>(nFireId)));
    ASSERT_NE(pLoaded, nullptr);
    // Both pointers are fetched again from the loaded fire; the earlier ones belong to the state
    // before the load.
    pDamage = static_cast<const CDamageFX*>(pLoaded->m_pTorch->GetRuntimes(CTorch::rlDAMAGE));
    pObjects = static_cast<const CObjectFX*>(pLoaded->m_pTorch->GetRuntimes(CTorch::rlOBJECT));
    ASSERT_NE(pDamage, nullptr);
    ASSERT_NE(pObjects, nullptr);
    ASSERT_EQ(pDamage->GetTargetCount(), nTargets);
    bool bKnight = false;
    // One match among the targets is enough, as their order is not fixed here.
    for (int i = 0; i < nTargets; ++i)
        bKnight |= pDamage->GetTarget(i).m_pUnit->m_dwId == dwKnight;
    EXPECT_TRUE(bKnight);
    ASSERT_NE(pObjects->m_pObject, nullptr);
    EXPECT_FALSE(pObjects->m_pObject->IsRemoved());
}
