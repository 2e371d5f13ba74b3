// The dynamic lights: how many lights a thing gets and which, the falloff the device can take,
// the sky lights' shadowing by the terrain, and the saved records.

#include "../landscape/TerrainFixture.h"
#include "core/CBinaryFile.h"
#include "lights/CLightManager.h"
#include "lights/CLightSource.h"
#include "platform/TempFolder.h"
#include "things/CThing.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A thing that draws nothing: the lights only read its place, box and light level.
class CLitThing : public CThing
{
public:
    void Render() override {}
};
// A thing standing at vPosition with a small box, visible this frame.
std::unique_ptr<CThing> MakeThing(const CVector3& vPosition)
{
    auto pThing = std::make_unique<CLitThing>();
    pThing->m_dwFlags = 0;
    pThing->m_vPosition = vPosition;
    pThing->m_vExtents = CVector3(0.5f, 0.5f, 0.5f);
    pThing->m_nLightSlot = -1;
    pThing->m_fLight = 1.0f;
    pThing->m_fPrevLight = 1.0f;
    pThing->m_fRelightTimer = 0.0f;
    return pThing;
}

// The main thing grid the lights ask for the things near them, over the given terrain (null: none,
// every thing then sits in the root cell and the lights' sphere test alone decides). The grid
// holds the only reference on its things.
class CThingStage
{
public:
    explicit CThingStage(CLandscape* pLandscape = nullptr)
    {
        m_World.m_pLandscape = pLandscape;
        m_Grid.SetDepth();
    }
    ~CThingStage()
    {
        m_Grid.Clear();
        m_World.m_pLandscape = nullptr; // the test's, not the world's
    }
    CThingStage(const CThingStage&) = delete;
    CThingStage& operator=(const CThingStage&) = delete;

    // A thing filed in the grid; bVisible puts it in this frame's visible list.
    CThing* Add(const CVector3& vPosition, bool bVisible = true)
    {
        CThing* pThing = MakeThing(vPosition).release();
        m_Grid.Register(pThing);
        if (bVisible)
            m_Grid.AddVisible(pThing);
        return pThing;
    }
    CThingGrid* Grid() { return &m_Grid; }

private:
    CWorld m_World;
    CThingGrid m_Grid{&m_World, GRID_KEY_MAIN};
};

// A point light of an effect at vPosition reaching fRange.
std::unique_ptr<CLightSource> MakeLight(CLightManager& manager, const CVector3& vPosition, float fRange)
{
    auto pLight = std::make_unique<CLightSource>(&manager);
    pLight->m_Light.Position = {vPosition.x, vPosition.y, vPosition.z};
    pLight->m_Light.Range = fRange;
    pLight->Changed(true, false);
    return pLight;
}

float Attenuation(const D3DLIGHT9& light, float d)
{
    return light.Attenuation0 + light.Attenuation1 * d + light.Attenuation2 * d * d;
}
} // namespace

TEST(LightManager, MaxLightsSettingEndsAtMostTwoAndNeverNegative)
{
    struct SCase
    {
        int nSetting, nDevice, nExpected;
    } aCases[] = {{0, 0, 0}, {1, 0, 1}, {2, 8, 2}, {5, 0, 2}, {8, 1, 1}, {-3, 0, 0}};
    for (const SCase& c : aCases)
        EXPECT_EQ(CLightManager::ClampMaxLights(c.nSetting, c.nDevice), c.nExpected)
            << c.nSetting << " with a device limit of " << c.nDevice;
}

TEST(LightManager, NoLightsAtAllStillKeepsTheAmbient)
{
    CLightManager manager;
    manager.SetMaxLights(0);
    manager.CreateSkyLights(0);
    auto pLight = MakeLight(manager, CVector3(0, 0, 0), 10.0f);
    CThingStage stage;
    CThing* pThing = stage.Add(CVector3(1, 0, 0));
    manager.Render();
    manager.CollectVisibleLights(10.0f, stage.Grid());
    manager.SelectLightsForThing(pThing);
    EXPECT_EQ(manager.GetVisibleLightCount(), 0);
    EXPECT_EQ(pLight->m_nIndex, -1);
    const D3DLIGHT9* pCache = nullptr;
    float afAmbient[3] = {};
    const SThingLightRecord* pRecord = manager.GetThingLights(pThing, 0, &pCache, afAmbient);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->m_nCount, 0);
    // Without lightmaps the ambient level is their default, 30 of 255.
    EXPECT_FLOAT_EQ(afAmbient[0], 30.0f / 255.0f);
    manager.EndFrame();
}

TEST(LightManager, ThingKeepsTheNearestEffectLightAndAnEqualOneDoesNotReplaceIt)
{
    CLightManager manager;
    manager.SetMaxLights(2);
    manager.CreateSkyLights(0);
    CThingStage stage;
    CThing* pThing = stage.Add(CVector3(0, 0, 0));
    auto pFar = MakeLight(manager, CVector3(6, 0, 0), 10.0f);
    auto pNear = MakeLight(manager, CVector3(0, 3, 0), 10.0f);
    auto pEqual = MakeLight(manager, CVector3(-3, 0, 0), 10.0f);
    auto pOutOfReach = MakeLight(manager, CVector3(0, 50, 0), 10.0f);
    manager.CollectVisibleLights(10.0f, stage.Grid());

    EXPECT_EQ(manager.GetVisibleLightCount(), 4);
    // Indices are handed out from 16 in the order the lights were met.
    std::vector<int> anIndices = {pFar->m_nIndex, pNear->m_nIndex, pEqual->m_nIndex, pOutOfReach->m_nIndex};
    std::sort(anIndices.begin(), anIndices.end());
    EXPECT_EQ(anIndices, (std::vector<int>{16, 17, 18, 19}));
    // Of the two nearest at the same distance, the one met first stays.
    CLightSource* pFirst = pNear->m_nIndex < pEqual->m_nIndex ? pNear.get() : pEqual.get();
    const SThingLightRecord* pRecord = manager.GetRecord(pThing);
    ASSERT_NE(pRecord, nullptr);
    ASSERT_EQ(pRecord->m_nCount, 1);
    EXPECT_EQ(pRecord->m_aEntries[0].m_nIndex, pFirst->m_nIndex);
    EXPECT_FLOAT_EQ(pRecord->m_aEntries[0].m_fWeight, 1000000.0f / (9.0f + 0.01f));
    // The device light of the light in use was set: it is no longer marked for setting.
    EXPECT_EQ(pFirst->m_dwFlags & lsDIRTY, 0);
    manager.EndFrame();
}

TEST(LightManager, FreedIndicesAreReusedSmallestFirst)
{
    CLightManager manager;
    manager.CreateSkyLights(0);
    std::unique_ptr<CLightSource> apLights[4];
    for (auto& pLight : apLights)
    {
        pLight = std::make_unique<CLightSource>(&manager);
        manager.AllocLightIndex(pLight.get());
    }
    EXPECT_EQ(apLights[3]->m_nIndex, 19);
    apLights[3].reset();
    apLights[1].reset();
    EXPECT_EQ(manager.GetLightSource(17), nullptr);
    CLightSource first(&manager), second(&manager), third(&manager);
    EXPECT_EQ(manager.AllocLightIndex(&first), 17);
    EXPECT_EQ(manager.AllocLightIndex(&second), 19);
    EXPECT_EQ(manager.AllocLightIndex(&third), 20);
    // A lost device takes every effect index back; the lights are set again when next seen.
    manager.ReleaseEffectLightIndices();
    EXPECT_EQ(first.m_nIndex, -1);
    EXPECT_NE(first.m_dwFlags & lsDIRTY, 0);
    EXPECT_EQ(manager.GetLightSource(16), nullptr);
    EXPECT_NE(manager.GetLightSource(3), nullptr);
    EXPECT_EQ(manager.GetLightSource(3), manager.GetLightSource(11));
}

TEST(LightManager, ThingsJustBelowFullBrightnessAreDimmed)
{
    CLightManager manager;
    manager.CreateSkyLights(0);
    struct SCase
    {
        float fLight, fPrev, fTimer;
        bool bDimmed;
    } aCases[] = {{1.0f, 1.0f, 0.0f, false},
                  {0.999f, 0.999f, 0.0f, true},
                  {0.9995f, 0.9995f, 0.0f, false},
                  // Right after a relight the old brightness still shows, fading within a second.
                  {1.0f, 0.5f, 1.0f, true},
                  {0.5f, 1.0f, 0.0f, true},
                  {1.0f, 0.5f, 0.0f, false}};
    for (const SCase& c : aCases)
    {
        auto pThing = MakeThing(CVector3());
        pThing->m_fLight = c.fLight;
        pThing->m_fPrevLight = c.fPrev;
        pThing->m_fRelightTimer = c.fTimer;
        manager.SelectLightsForThing(pThing.get());
        EXPECT_EQ((pThing->m_dwFlags & tfDARKENED) != 0, c.bDimmed) << c.fLight << " from " << c.fPrev;
    }
    manager.EndFrame();
}

TEST(LightSource, FalloffTheDeviceCannotTakeIsFitted)
{
    struct SCase
    {
        const char* pszName;
        float a0, a1, a2, fRange;
        float e0, e1, e2; // device attenuation after Changed
        float s0, s1, s2; // the spot's coefficients after Changed
    } aCases[] = {
        // Positive coefficients stay as they are.
        {"positive", 1.0f, 0.5f, 0.25f, 10.0f, 1.0f, 0.5f, 0.25f, 1.0f, 0.5f, 0.25f},
        // All zero would divide by zero.
        {"zero", 0.0f, 0.0f, 0.0f, 10.0f, 0.01f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        // A linear fall from the near distance: -0.25 at 0 to 1 at 10; lo goes up to 0.001 and the
        // spot takes the fitted form too.
        {"linear", -0.25f, 0.125f, 0.0f, 10.0f, 0.001f, 0.0f, (1.0f - 0.001f) / 100.0f, 0.001f, 0.0f,
         (1.0f - 0.001f) / 100.0f},
        // A dip below zero inside the range: the minimum at d = 2 counts.
        {"dip", 1.0f, -1.0f, 0.25f, 10.0f, 0.001f, 0.0f, (16.0f - 0.001f) / 100.0f, 0.001f, 0.0f,
         (16.0f - 0.001f) / 100.0f},
        // Negative but never below 0.001: the spot keeps what the effect set.
        {"kept spot", 2.0f, -0.1f, 0.0f, 10.0f, 1.0f, 0.0f, 0.01f, 2.0f, -0.1f, 0.0f},
    };
    for (const SCase& c : aCases)
    {
        CLightSource light(nullptr);
        light.m_Light.Range = c.fRange;
        light.m_Light.Attenuation0 = c.a0;
        light.m_Light.Attenuation1 = c.a1;
        light.m_Light.Attenuation2 = c.a2;
        light.Changed(false, true);
        EXPECT_NEAR(light.m_Light.Attenuation0, c.e0, 1e-6f) << c.pszName;
        EXPECT_NEAR(light.m_Light.Attenuation1, c.e1, 1e-6f) << c.pszName;
        EXPECT_NEAR(light.m_Light.Attenuation2, c.e2, 1e-6f) << c.pszName;
        EXPECT_NEAR(light.GetSpotAttenuation(0), c.s0, 1e-6f) << c.pszName;
        EXPECT_NEAR(light.GetSpotAttenuation(1), c.s1, 1e-6f) << c.pszName;
        EXPECT_NEAR(light.GetSpotAttenuation(2), c.s2, 1e-6f) << c.pszName;
    }
}

TEST(LightSource, FalloffsReachTheirIntensities)
{
    CLightSource light(nullptr);
    EXPECT_FLOAT_EQ(light.SetLinearFalloff(2.0f, 10.0f, 0.5f), 10.0f);
    EXPECT_NEAR(1.0f / Attenuation(light.m_Light, 10.0f), 0.5f, 1e-5f);
    EXPECT_TRUE(light.SetQuadraticFalloff(2.0f, 4.0f, 12.0f, 0.25f));
    EXPECT_NEAR(1.0f / Attenuation(light.m_Light, 2.0f), 4.0f, 1e-4f);
    EXPECT_NEAR(1.0f / Attenuation(light.m_Light, 12.0f), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(light.m_Light.Range, 12.0f);
    EXPECT_FALSE(light.SetQuadraticFalloff(2.0f, 1.0f, 12.0f, 2.0f));
}

class ThingShadowTest : public TerrainTest
{
};

TEST_F(ThingShadowTest, ThingBehindAHillDarkens)
{
    // Flat ground at height 0 with a ridge 20 units high along x = 40.
    MakeTerrain(6, [](int x, int) { return std::abs(x - 40) <= 1 ? 2000 : 0; });
    CLightManager manager;
    manager.SetWorldLinks(nullptr, &m_Landscape, nullptr);
    // The sun low in the +x sky, nothing else lit.
    manager.SetSkyRay(0, CVector3(40.0f, 0.0f, 10.0f), 0.8f);
    manager.SetSkyRay(1, CVector3(), -1.0f);
    manager.SetSkyRay(2, CVector3(), -1.0f);
    manager.SetThingAmbient(0.2f);
    auto pOpen = MakeThing(CVector3(50.0f, 30.0f, 1.0f));
    auto pBehind = MakeThing(CVector3(30.0f, 30.0f, 1.0f));
    manager.UpdateThingLighting(pOpen.get());
    manager.UpdateThingLighting(pBehind.get());
    EXPECT_FLOAT_EQ(pOpen->m_fLight, 1.0f);
    EXPECT_LT(pBehind->m_fLight, 0.5f);
    EXPECT_GE(pBehind->m_fLight, 0.2f); // the ambient part stays
    EXPECT_FLOAT_EQ(pBehind->m_fPrevLight, 1.0f);
}

class LightSaveTest : public ::testing::Test
{
protected:
    std::string Path(const char* pszName) const { return m_Folder.Path() + "/" + pszName; }
    CTempFolder m_Folder;
};

TEST_F(LightSaveTest, ManagerAndLightRoundTrip)
{
    const std::string strPath = Path("lights.sav");
    D3DLIGHT9 saved{};
    {
        CLightManager manager;
        manager.CreateSkyLights(0);
        auto pLight = MakeLight(manager, CVector3(3, 4, 5), 7.0f);
        pLight->m_Light.Diffuse = {0.5f, 0.25f, 1.0f, 0.0f};
        pLight->SetLinearFalloff(1.0f, 7.0f, 0.5f);
        pLight->Changed(false, true);
        saved = pLight->m_Light;
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(manager.SaveLoad(file, true));
        ASSERT_TRUE(pLight->SaveLoad(file, true));
        ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(std::filesystem::file_size(strPath), 8u + 124u);
    CLightManager manager;
    CBinaryFile file;
    ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
    ASSERT_TRUE(manager.SaveLoad(file, false));
    EXPECT_FALSE(manager.CheckCounters());
    CLightSource light(&manager);
    ASSERT_TRUE(light.SaveLoad(file, false));
    EXPECT_TRUE(manager.CheckCounters());
    EXPECT_EQ(std::memcmp(&light.m_Light, &saved, sizeof(saved)), 0);
    EXPECT_NE(light.m_dwFlags & lsDIRTY, 0);
    EXPECT_NE(manager.GetLightSource(0), nullptr); // the sky lights come with the load
}

TEST_F(LightSaveTest, CorruptSectionsAreRefused)
{
    D3DLIGHT9 good{};
    good.Type = D3DLIGHT_POINT;
    good.Range = 5.0f;
    auto bytesOf = [](const auto& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        return std::vector<uint8_t>(p, p + sizeof(value));
    };
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    D3DLIGHT9 badType = good;
    badType.Type = static_cast<D3DLIGHTTYPE>(7);
    D3DLIGHT9 badRange = good;
    badRange.Range = -1.0f;
    const std::vector<uint8_t> tail = bytesOf(float(1.0f));
    const std::vector<uint8_t> spot(12, 0);
    struct SCase
    {
        const char* pszName;
        std::vector<uint8_t> bytes;
        bool bManager; // the manager's section, else one light record
        bool bOk;
    } aCases[] = {
        {"one light",
         join({bytesOf(int32_t(4)), bytesOf(int32_t(1)), bytesOf(int32_t(2)), bytesOf(good), tail, spot}),
         true, true},
        // The count holds the eight sky lights, which have no records.
        {"sky lights and one light",
         join({bytesOf(int32_t(4)), bytesOf(int32_t(9)), bytesOf(int32_t(2)), bytesOf(good), tail, spot}),
         true, true},
        {"more lights than bytes",
         join({bytesOf(int32_t(4)), bytesOf(int32_t(10)), std::vector<uint8_t>(124, 0)}), true, false},
        {"negative count", join({bytesOf(int32_t(4)), bytesOf(int32_t(-1))}), true, false},
        {"tree too deep", join({bytesOf(int32_t(99)), bytesOf(int32_t(0))}), true, false},
        {"short", bytesOf(int32_t(4)), true, false},
        {"light", join({bytesOf(int32_t(2)), bytesOf(good), tail, spot}), false, true},
        {"unknown light type", join({bytesOf(int32_t(2)), bytesOf(badType), tail, spot}), false, false},
        {"negative range", join({bytesOf(int32_t(2)), bytesOf(badRange), tail, spot}), false, false},
        {"cut light", join({bytesOf(int32_t(2)), bytesOf(good), tail}), false, false},
    };
    for (const SCase& c : aCases)
    {
        const std::string strPath = Path("corrupt.sav");
        {
            std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
            ASSERT_NE(pFile, nullptr);
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), pFile);
            std::fclose(pFile);
        }
        CLightManager manager;
        CBinaryFile file;
        ASSERT_TRUE(file.Open(strPath.c_str(), CBinaryFile::OPEN_READ));
        if (c.bManager)
            EXPECT_EQ(manager.SaveLoad(file, false), c.bOk) << c.pszName;
        else
        {
            CLightSource light(&manager);
            EXPECT_EQ(light.SaveLoad(file, false), c.bOk) << c.pszName;
            EXPECT_EQ(manager.GetLightCount(), 1) << c.pszName;
        }
    }
}

class LightTreeTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        // 64 cells of 2 m, flat: a map 128 m a side.
        MakeTerrain(
            6, [](int, int) { return 0; }, 4, 2.0f, 0.05f);
        m_Manager.SetWorldLinks(nullptr, &m_Landscape, nullptr);
        m_Manager.SetMaxLights(2);
        m_Manager.CreateSkyLights(0);
    }
    CLightManager m_Manager;
};

TEST_F(LightTreeTest, TheViewsPlanesWidenedByTheMarginChooseTheLights)
{
    // The view: 0 <= x <= 31, 0 <= y <= 128, -100 <= z <= 100 (normals out, inside below d). The
    // tree answers by its cells (16 m here), so the lights sit in cells of their own.
    SPlane aPlanes[6];
    const CVector3 aNormals[6] = {CVector3(1, 0, 0),  CVector3(-1, 0, 0), CVector3(0, 1, 0),
                                  CVector3(0, -1, 0), CVector3(0, 0, 1),  CVector3(0, 0, -1)};
    const float afDist[6] = {31.0f, 0.0f, 128.0f, 0.0f, 100.0f, 100.0f};
    for (int i = 0; i < 6; ++i)
    {
        aPlanes[i].m_vNormal = aNormals[i];
        aPlanes[i].m_fDist = afDist[i];
    }
    auto pInside = MakeLight(m_Manager, CVector3(20, 60, 2), 3.0f);
    auto pInMargin = MakeLight(m_Manager, CVector3(38, 60, 2), 3.0f); // in the cell from 32 to 48
    auto pOutside = MakeLight(m_Manager, CVector3(70, 60, 2), 3.0f);
    auto pHigh = MakeLight(m_Manager, CVector3(20, 100, 150), 3.0f);
    auto pWide = MakeLight(m_Manager, CVector3(80, 60, 2), 50.0f); // reaches back into the view
    m_Manager.CollectVisibleLights(10.0f, nullptr, aPlanes);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 3);
    EXPECT_GE(pInside->m_nIndex, CLightManager::FIRST_EFFECT_INDEX);
    EXPECT_GE(pInMargin->m_nIndex, CLightManager::FIRST_EFFECT_INDEX);
    EXPECT_GE(pWide->m_nIndex, CLightManager::FIRST_EFFECT_INDEX);
    EXPECT_EQ(pOutside->m_nIndex, -1);
    EXPECT_EQ(pHigh->m_nIndex, -1);
    // Without a margin the one beside the view drops out; moved into it, the light is found there.
    m_Manager.CollectVisibleLights(0.0f, nullptr, aPlanes);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 2);
    pOutside->m_Light.Position.x = 20.0f;
    pOutside->Changed(true, false);
    m_Manager.CollectVisibleLights(0.0f, nullptr, aPlanes);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 3);
    EXPECT_EQ(m_Manager.GetLightCount(), CLightManager::SKY_LIGHTS + 5);
    m_Manager.EndFrame();
}

TEST_F(LightTreeTest, ASnapshotCarriesTheLightsAwayAndBack)
{
    auto pA = MakeLight(m_Manager, CVector3(20, 60, 2), 3.0f);
    auto pB = MakeLight(m_Manager, CVector3(100, 10, 2), 8.0f);
    m_Manager.CollectVisibleLights(10.0f, nullptr);
    ASSERT_EQ(m_Manager.GetVisibleLightCount(), 2);
    const int nDepth = m_Manager.GetTreeDepth();
    ASSERT_GT(nDepth, 0);
    ASSERT_GE(pA->m_nIndex, CLightManager::FIRST_EFFECT_INDEX);

    SLightSnapshot snapshot;
    m_Manager.StoreSnapshot(snapshot);
    EXPECT_EQ(m_Manager.GetLightCount(), 0);
    EXPECT_EQ(m_Manager.GetTreeDepth(), -1);
    EXPECT_EQ(m_Manager.GetLightSource(0), nullptr); // the sky lights went
    EXPECT_EQ(pA->m_nIndex, -1);
    EXPECT_NE(pA->m_dwFlags & lsDIRTY, 0);
    m_Manager.CollectVisibleLights(10.0f, nullptr);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 0);

    m_Manager.RestoreSnapshot(snapshot);
    EXPECT_EQ(m_Manager.GetLightCount(), CLightManager::SKY_LIGHTS + 2);
    EXPECT_EQ(m_Manager.GetTreeDepth(), nDepth);
    EXPECT_NE(m_Manager.GetLightSource(0), nullptr);
    EXPECT_TRUE(snapshot.m_Tree.IsEmpty());
    m_Manager.CollectVisibleLights(10.0f, nullptr);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 2);
    EXPECT_EQ(pA->m_nIndex, CLightManager::FIRST_EFFECT_INDEX);
    // A light that goes after the restore leaves the tree it came back in.
    pB.reset();
    EXPECT_EQ(m_Manager.GetLightCount(), CLightManager::SKY_LIGHTS + 1);
    m_Manager.CollectVisibleLights(10.0f, nullptr);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 1);
    m_Manager.EndFrame();
}

TEST_F(LightTreeTest, SkyLightsAreFiledInTheTreeButNoQueryTakesThem)
{
    // Filed at the origin with range 1 and counted; the view holds the origin, yet the disabled sky
    // lights are neither visible nor given an effect index.
    EXPECT_EQ(m_Manager.GetLightCount(), CLightManager::SKY_LIGHTS);
    for (int i = 0; i < CLightManager::SKY_LIGHTS; ++i)
    {
        const CLightSource* pSky = m_Manager.GetLightSource(i);
        ASSERT_NE(pSky, nullptr);
        EXPECT_TRUE(pSky->m_bRegistered) << i;
        EXPECT_NE(pSky->m_dwFlags & lsDISABLED, 0) << i;
        EXPECT_EQ(pSky->m_Entry.m_nMinZ, -11) << i; // (0 - 1) in tenths, one lower
        EXPECT_EQ(pSky->m_Entry.m_nMaxZ, 11) << i;
    }
    auto pEffect = MakeLight(m_Manager, CVector3(1, 1, 0), 3.0f);
    m_Manager.CollectVisibleLights(10.0f, nullptr);
    EXPECT_EQ(m_Manager.GetVisibleLightCount(), 1);
    EXPECT_EQ(pEffect->m_nIndex, CLightManager::FIRST_EFFECT_INDEX);
    EXPECT_EQ(m_Manager.GetLightSource(0)->m_nIndex, 0);
    m_Manager.EndFrame();
    // A world's clearing takes them out of the tree with the count; the next world files them anew.
    m_Manager.Clear(0);
    EXPECT_EQ(m_Manager.GetLightCount(), 1);
    m_Manager.CreateSkyLights(0);
    EXPECT_EQ(m_Manager.GetLightCount(), CLightManager::SKY_LIGHTS + 1);
}

TEST_F(LightTreeTest, ALightAsksTheGridForTheVisibleThingsInItsReach)
{
    CThingStage stage(&m_Landscape);
    auto pLight = MakeLight(m_Manager, CVector3(60, 60, 2), 6.0f);
    struct SCase
    {
        const char* pszName;
        CVector3 vPosition;
        bool bVisible, bPaused, bLit;
    } aCases[] = {
        {"near, in the visible list, not drawn yet", CVector3(63, 60, 1), true, false, true},
        // 6.58 from the light: its sphere (radius 0.87) still meets the light's of 6.
        {"at the edge of the reach", CVector3(60, 66.5f, 1), true, false, true},
        {"beyond the reach", CVector3(60, 70, 1), true, false, false},
        {"far away in the visible list", CVector3(120, 10, 1), true, false, false},
        {"near, not in the visible list", CVector3(58, 61, 1), false, false, false},
        {"near, its lighting paused", CVector3(61, 58, 1), true, true, false},
    };
    std::vector<CThing*> apThings;
    for (const SCase& c : aCases)
    {
        CThing* pThing = stage.Add(c.vPosition, c.bVisible);
        if (c.bPaused)
            pThing->m_dwFlags |= tfLIGHTING_PAUSED;
        apThings.push_back(pThing);
    }
    m_Manager.CollectVisibleLights(10.0f, stage.Grid());
    for (size_t i = 0; i < apThings.size(); ++i)
    {
        const SThingLightRecord* pRecord = m_Manager.GetRecord(apThings[i]);
        const bool bLit = pRecord != nullptr && pRecord->m_nCount == 1 &&
                          pRecord->m_aEntries[0].m_nIndex == pLight->m_nIndex;
        EXPECT_EQ(bLit, aCases[i].bLit) << aCases[i].pszName;
    }
    m_Manager.EndFrame();
}
