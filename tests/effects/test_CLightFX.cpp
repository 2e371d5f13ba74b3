/*
 * Checks the light component of a torch, first on a bare fire without a world and then on a fire
 * in a started game. The first fixture writes its own definitions, starts a torch on one of them,
 * steps it with Update and reads the running light back for its colour, age and halo. The second
 * follows the light source the component owns as it is filed with the light manager, cut loose and
 * filed again. UpdateHaloVisibility reads the component set in g_pCurrentFireComponent, so a test
 * that calls it directly sets that pointer first and clears it afterwards.
 */
#include "effects/CLightFX.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CMatrix3.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSetting.h"
#include "effects/CFireSettings.h"
#include "effects/CLightFXSetting.h"
#include "effects/CTorch.h"
#include "effects/EffectsFolder.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "render/D3DWrapper.h"
#include "support/UnitTestGame.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace
{
// A torch of one light; no world, so the lights make no light source and see no camera.
class LightFX : public ::testing::Test
{
protected:
    LightFX()
    {
        // The files must all be written before LoadList runs, which loads the speech effect at
        // once.
        m_Folder.WriteList({"System\\Speech.fir", "Test\\Blink.fir", "Test\\Halo.fir", "Test\\Delayed.fir"});
        m_Folder.WriteFire("System/Speech.fir", "FIRE SETTINGS\n");
        m_Folder.WriteFire("Test/Blink.fir", "FIRE SETTINGS\nLight = \"b\"\nColor = 255; 0; 0\n"
                                             "SecondColor = 0; 0; 255\nBlinkingPeriod = 0\n");
        m_Folder.WriteFire("Test/Halo.fir", "FIRE SETTINGS\nLight = \"h\"\nRange = 0\nHaloRadius = 3\n"
                                            "ColorMAX = 255; 255; 255\nRangeMAX = 4\n"
                                            "LensFlareSize = 7\n" // before any flare: ignored
                                            "LensFlare\nLensFlarePosition = 0.5\nLensFlareOpacity = 0.25\n"
                                            "LensFlare\nLensFlareSize = 0.3\n");
        m_Folder.WriteFire("Test/Delayed.fir", "FIRE SETTINGS\nLight = \"d\"\nDelay = -0.5\nFadeInTime = 1\n"
                                               "LifeTime = 2\nFadeOutTime = 1\n");
        m_App.Library().LoadList();
        m_Fire.m_vPosition = CVector3(5.0f, 5.0f, 1.0f);
    }

    CLightFX* Start(const char* pName)
    {
        // EXPECT is used because ASSERT cannot return from a function with a result; the callers
        // check for null. The light exists as soon as Start returns, before any Update.
        EXPECT_TRUE(
            m_Torch.Start(&m_Fire, m_App.Library().GetIndex(pName), CVector3(0, 0, 1), CVector3(1, 0, 0)));
        return Light();
    }
    // Fetched afresh on each call, because an Update can delete the light and leave null here.
    CLightFX* Light() const { return static_cast<CLightFX*>(m_Torch.GetRuntimes(CTorch::rlLIGHT)); }
    // The name must be listed and its first section must be a light, as neither the lookup nor the
    // cast is checked.
    const CLightFXSetting& Setting(const char* pName)
    {
        return *static_cast<const CLightFXSetting*>(
            m_App.Library().GetSetting(m_App.Library().GetIndex(pName))->GetComponent(0));
    }

    // Members are destroyed in reverse order, so the torch goes before the fire it points to and
    // before the library with its definition.
    CEffectsFolder m_Folder;
    CEffectsApp m_App;
    CFire m_Fire;
    CTorch m_Torch;
};

TEST_F(LightFX, TheSectionKeepsItsHaloAsTheHaloRecordAndItsFlaresInOrder)
{
    const CLightFXSetting& halo = Setting("Test\\Halo.fir");
    EXPECT_FLOAT_EQ(halo.GetHaloRadius(), 3.0f);
    // The file names neither distance, so these are the defaults.
    EXPECT_FLOAT_EQ(halo.m_Halo.m_fD1, 150.0f);
    EXPECT_FLOAT_EQ(halo.m_Halo.m_fD2, 50.0f);
    // The LensFlareSize of 7 stood before any LensFlare line and neither opened a flare nor
    // reached one: the first keeps the default size of 0.1.
    ASSERT_EQ(halo.m_Halo.m_aFlares.size(), 2u);
    EXPECT_FLOAT_EQ(halo.m_Halo.m_aFlares[0].m_fPosition, 0.5f);
    EXPECT_FLOAT_EQ(halo.m_Halo.m_aFlares[0].m_fSize, 0.1f);
    EXPECT_FLOAT_EQ(halo.m_Halo.m_aFlares[0].m_fBrightness, 0.25f);
    EXPECT_FLOAT_EQ(halo.m_Halo.m_aFlares[1].m_fSize, 0.3f);
    // A MAX colour equal to its base is no MAX colour; RangeMAX blends by strength.
    EXPECT_FALSE(halo.m_abHasMax[CLightFXSetting::lcCOLOR]);
    // Range 0 and RangeMAX 4 at half strength give 0 + 0.5 * (4 - 0) = 2.
    EXPECT_FLOAT_EQ(halo.GetRange(0.5f), 2.0f);
    const CLightFXSetting& blink = Setting("Test\\Blink.fir");
    EXPECT_FLOAT_EQ(blink.m_fRangeMax, blink.m_fRange) << "no RangeMAX is Range";
    // Colours are written as 0 to 255 and kept as 0 to 1.
    EXPECT_FLOAT_EQ(blink.m_avColors[CLightFXSetting::lcCOLOR].x, 1.0f);
}

TEST_F(LightFX, ABlinkingPeriodOfZeroTogglesTheColoursEveryFrame)
{
    ASSERT_NE(Start("Test\\Blink.fir"), nullptr);
    // The colour right after Start is the first one to differ from, so the very first frame must
    // already switch.
    float fLastRed = Light()->m_vColor.x;
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_TRUE(m_Torch.Update(0.04f, false, nullptr));
        const CVector3 c = Light()->m_vColor;
        // Pure red or pure blue only: the two colours are switched and never blended.
        EXPECT_TRUE((c.x == 1.0f && c.z == 0.0f) || (c.x == 0.0f && c.z == 1.0f)) << i;
        EXPECT_NE(c.x, fLastRed) << "frame " << i;
        fLastRed = c.x;
    }
}

TEST_F(LightFX, ARangeOfZeroMakesNoLightSourceButKeepsTheHalo)
{
    ASSERT_NE(Start("Test\\Halo.fir"), nullptr);
    ASSERT_TRUE(m_Torch.Update(0.1f, false, nullptr));
    EXPECT_EQ(Light()->m_pLightSource, nullptr);
    // The light points at the record inside the definition and not at a copy, so the definition
    // has to outlive it.
    EXPECT_EQ(Light()->m_pDesc, &Setting("Test\\Halo.fir").m_Halo);
    // The box holds the halo.
    EXPECT_FLOAT_EQ(Light()->m_Box.m_vMax.x - Light()->m_Box.m_vMin.x, 6.0f);
}

TEST_F(LightFX, ANoFadeOutLightGoesDarkAtOnceButStaysUntilItsHaloHasFaded)
{
    ASSERT_NE(Start("Test\\Blink.fir"), nullptr);
    ASSERT_TRUE(m_Torch.Update(0.1f, false, nullptr));
    // No camera raises the halo here, so it is set half visible by hand to give it something to
    // fade from.
    Light()->m_fHaloFade = 0.5f;
    m_Torch.Stop();
    ASSERT_TRUE(m_Torch.Update(0.1f, false, nullptr));
    ASSERT_NE(Light(), nullptr) << "the halo is still fading";
    // Blink.fir gives no fade-out time, so the light is black on the first frame after Stop.
    EXPECT_EQ(Light()->m_vColor, CVector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Light()->m_vAmbient, CVector3(0.0f, 0.0f, 0.0f));
    // Without a camera the halo is unseen: it fades at 2 a second.
    g_pCurrentFireComponent = m_Torch.m_pSetting->GetComponent(0);
    Light()->UpdateHaloVisibility(0.3f);
    g_pCurrentFireComponent = nullptr;
    // 0.5 - 0.3 * 2 would be -0.1, and the fade is held at 0.
    EXPECT_EQ(Light()->m_fHaloFade, 0.0f);
    // The torch still answers true in the very update that removes its last light.
    EXPECT_TRUE(m_Torch.Update(0.1f, false, nullptr)) << "listed when its turn came";
    EXPECT_EQ(Light(), nullptr);
}

TEST_F(LightFX, ANegativeDelayStartsPartWayFadedInAndLifeTimeStopsIt)
{
    ASSERT_NE(Start("Test\\Delayed.fir"), nullptr);
    // A delay of -0.5 counts as half a second already lived, and a fade-in of 1 second then gives
    // half of the default white.
    EXPECT_FLOAT_EQ(Light()->m_fAge, 0.5f);
    EXPECT_FLOAT_EQ(Light()->m_vColor.x, 0.5f) << "half faded in";
    // The age becomes 0.5 + 1.6 = 2.1, past the life time of 2, so the light stops by itself and
    // starts its fade-out of 1 second.
    ASSERT_TRUE(m_Torch.Update(1.6f, false, nullptr));
    ASSERT_NE(Light(), nullptr) << "fading out";
    EXPECT_TRUE(Light()->m_bStopping);
    ASSERT_TRUE(m_Torch.Update(0.5f, false, nullptr));
    // Half of the fade-out leaves 0.5. The 0.1 by which the last step passed the life time is not
    // taken off, or this would be 0.4.
    EXPECT_NEAR(Light()->m_vColor.x, 0.5f, 1e-5f) << "half the fade-out gone";
}

TEST_F(LightFX, ATorchWithALightSavesLoadsAndSavesTheSameBytes)
{
    ASSERT_NE(Start("Test\\Blink.fir"), nullptr);
    ASSERT_TRUE(m_Torch.Update(0.1f, false, nullptr));
    ASSERT_TRUE(SaveTorchTo(m_Torch, "First.bin"));
    CTorch loaded;
    // The loaded torch is given its fire before the load.
    loaded.m_pFire = &m_Fire;
    ASSERT_TRUE(LoadTorchFrom(loaded, "First.bin"));
    const auto* pLoaded = static_cast<const CLightFX*>(loaded.GetRuntimes(CTorch::rlLIGHT));
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_vColor, Light()->m_vColor);
    ASSERT_TRUE(SaveTorchTo(loaded, "Second.bin"));
    EXPECT_EQ(ReadFileBytes("Second.bin"), ReadFileBytes("First.bin"));
    // A record naming a component of another kind, or none, is refused.
    const std::string sBytes = ReadFileBytes("First.bin");
    const uint32_t dwMarker = SectionMarker("CLightFXStart");
    // The marker is stored as a 4-byte number, so it can be searched for in the raw bytes. The
    // component number follows directly, at offset 4.
    const size_t nMarkerAt = sBytes.find(std::string(reinterpret_cast<const char*>(&dwMarker), 4));
    ASSERT_NE(nMarkerAt, std::string::npos);
    // Blink has one component, so 0 is the only valid number: -1 lies below it, 1 is the first
    // past the end and 7 is well beyond.
    for (int32_t nComponent : {-1, 1, 7})
    {
        std::string sChanged = sBytes;
        std::memcpy(&sChanged[nMarkerAt + 4], &nComponent, 4);
        {
            // The scope closes the stream, so all the bytes are on disk before the file is read.
            std::ofstream out("Changed.bin", std::ios::binary);
            out << sChanged;
        }
        CTorch other;
        CBinaryFile file("Changed.bin", CBinaryFile::OPEN_READ);
        EXPECT_FALSE(other.SaveLoad(file, false)) << nComponent;
    }
}

// The sample torch pole's light running in the started game when its world is cleared: the
// fire, kept by a reference, outlives the world's pools.
class LightFXInGame : public ::testing::Test
{
protected:
    CFire* LitFire()
    {
        CWorld& world = *m_Game.m_pApp->m_pWorld;
        const CVector3 vAt(60.0f, 60.0f, world.SurfaceHeightAt(CVector3(60.0f, 60.0f, 0.0f)) + 1.0f);
        CFire* pFire = world.m_pFireManager->CreateFire(
            m_Game.m_pApp->m_pFireSettings->GetIndex("Test\\TorchPole.fir"), 0, vAt, CVector3(0, 0, 1),
            CVector3(1, 0, 0), nullptr, nullptr, nullptr, 0.5f, 0.0f, -1.0f, 0, 0, nullptr);
        if (pFire == nullptr)
            return nullptr;
        // The caller owns this reference and must release it; it keeps the fire alive when the
        // world lets go of its own.
        pFire->AddRef();
        // Four steps of 0.05 seconds, after which the callers expect the light to have made its
        // source.
        for (int i = 0; i < 4; ++i)
            pFire->Update(0.05f, 0.05f);
        return pFire;
    }
    // Null means either no running light or a light without a source. Ask again after an Update,
    // which can replace the source.
    static CLightSource* SourceOf(CFire* pFire)
    {
        auto* pLight = static_cast<CLightFX*>(pFire->m_pTorch->GetRuntimes(CTorch::rlLIGHT));
        return pLight != nullptr ? pLight->m_pLightSource : nullptr;
    }

    CUnitTestGame m_Game;
};

TEST_F(LightFXInGame, AFireDeletedAfterItsWorldWasClearedLeavesTheLightTreeAlone)
{
    ASSERT_TRUE(m_Game.Started());
    CWorld& world = *m_Game.m_pApp->m_pWorld;
    CLightManager& lights = *world.m_pLightManager;
    const int nBefore = lights.GetLightCount();
    CFire* pFire = LitFire();
    ASSERT_NE(pFire, nullptr);
    CLightSource* pSource = SourceOf(pFire);
    ASSERT_NE(pSource, nullptr);
    EXPECT_EQ(pSource->m_pManager, &lights);
    EXPECT_EQ(lights.GetLightCount(), nBefore + 1);

    // The held fire keeps its light source alive through this, so pSource can still be read below.
    world.Clear(false);
    EXPECT_EQ(pSource->m_pManager, nullptr);
    EXPECT_FALSE(pSource->m_bRegistered);
    EXPECT_EQ(pSource->m_Entry.m_apRefs[0], nullptr) << "its references went back before the pools";
    // Clearing takes out every light, including those counted in nBefore.
    EXPECT_EQ(lights.GetLightCount(), 0);
    pFire->Release(); // deletes the fire and its light
}

TEST_F(LightFXInGame, TheSnapshotKeepsTheLightFiledAndADetachedLightIsFiledAfresh)
{
    ASSERT_TRUE(m_Game.Started());
    CFire* pFire = LitFire();
    ASSERT_NE(pFire, nullptr);
    ASSERT_NE(SourceOf(pFire), nullptr);
    CLightManager& lights = *m_Game.m_pApp->m_pWorld->m_pLightManager;
    const float fRange = SourceOf(pFire)->m_Light.Range;
    // The comparison at the end only means something if the range differs from 1.
    ASSERT_NE(fRange, 1.0f) << "the falloff was set";
    const int nFiled = lights.GetLightCount();
    SLightSnapshot snapshot;
    lights.StoreSnapshot(snapshot);
    // Restoring straight after storing must leave the light filed and tied to the same manager.
    lights.RestoreSnapshot(snapshot);
    EXPECT_EQ(lights.GetLightCount(), nFiled);
    EXPECT_EQ(SourceOf(pFire)->m_pManager, &lights);

    // A light left by its manager is replaced by one filed with the manager of the day, with its
    // falloff set again.
    lights.DetachLights();
    EXPECT_EQ(SourceOf(pFire)->m_pManager, nullptr);
    // A single update is enough for the light to notice that its source has no manager and to make
    // a new one.
    pFire->Update(0.05f, 0.05f);
    CLightSource* pSource = SourceOf(pFire);
    ASSERT_NE(pSource, nullptr);
    EXPECT_EQ(pSource->m_pManager, &lights);
    EXPECT_TRUE(pSource->m_bRegistered);
    EXPECT_FLOAT_EQ(pSource->m_Light.Range, fRange);
    // DetachLights let go of all the lights, and only this fire has been updated since, so it
    // alone is filed.
    EXPECT_EQ(lights.GetLightCount(), 1);
    pFire->Release();
}
} // namespace

// The halo's occlusion rays are timed by the view: looking at a light many frames casts rays and
// restarts their countdown, and the simulation's generator does not move.
TEST_F(LightFXInGame, TheHalosRaysAreTimedWithoutTheSimulationsGenerator)
{
    ASSERT_TRUE(m_Game.Started());
    CFire* pFire = LitFire();
    ASSERT_NE(pFire, nullptr);
    auto* pLight = static_cast<CLightFX*>(pFire->m_pTorch->GetRuntimes(CTorch::rlLIGHT));
    ASSERT_NE(pLight, nullptr);
    D3DWrapper& wrapper = *m_Game.m_pApp->m_pD3DWrapper;
    CMatrix3 axes;
    axes.SetRow(0, CVector3(0.0f, 1.0f, 0.0f));  // forward
    axes.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f)); // left
    axes.SetRow(2, CVector3(0.0f, 0.0f, 1.0f));  // up
    // The camera stands 10 units behind the light and looks along +y, which puts the light in the
    // middle of the view.
    wrapper.SetViewFromCamera(pLight->m_vPosition - CVector3(0.0f, 10.0f, 0.0f), axes);
    wrapper.SetProjection(90.0f, -1.0f, 500.0f, 0.5f);
    // Without this the test could pass or fail for the wrong reason, as an unseen light only fades
    // its halo.
    ASSERT_TRUE(wrapper.IsPointInFrustum(pLight->m_vPosition));

    const uint32_t nSeed = GetRandomSeed();
    // The light's own component number is used, since it need not be the first in this definition.
    g_pCurrentFireComponent = pFire->m_pTorch->m_pSetting->GetComponent(pLight->m_nComponent);
    bool bRestarted = false;
    // Twenty frames are well over the longest countdown of 6, so at least one restart must fall
    // among them.
    for (int i = 0; i < 20; ++i)
    {
        const int32_t nBefore = pLight->m_nVisibilityCountdown;
        pLight->UpdateHaloVisibility(0.05f);
        // A running countdown only gets smaller. From 3 to 2 is a plain step, while from 1 to 4,
        // or from 1 to 1 again, is a restart.
        bRestarted = bRestarted || pLight->m_nVisibilityCountdown >= nBefore;
        EXPECT_GE(pLight->m_nVisibilityCountdown, 1);
        EXPECT_LE(pLight->m_nVisibilityCountdown, 6);
    }
    g_pCurrentFireComponent = nullptr;
    EXPECT_TRUE(bRestarted) << "rays were cast";
    // If looking at a light drew from this generator, the simulation's later numbers would depend
    // on where the camera points.
    EXPECT_EQ(GetRandomSeed(), nSeed);
    pFire->Release();
}
