// The lightmaps' model-shadow cache: least-recently-used order and eviction at 100 things, the
// things' references, surfaces recycled by size, a new cache for another hour; the shadow rays'
// per-thing test for what it decides before any rendering; and the stop rules of a bounded run
// of lumels around new model shadows.

#include "LightmapFixture.h"

#include "lightmaps/CShadowCache.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/ModelShadowTest.h"
#include "things/CThing.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

namespace
{

class CCachedThing : public CThing
{
public:
    void Render() override {}
};

// Things held by the test with one reference each.
struct SThings
{
    explicit SThings(int n)
    {
        for (int i = 0; i < n; ++i)
        {
            m_ap.push_back(new CCachedThing);
            m_ap.back()->AddRef();
        }
    }
    ~SThings()
    {
        for (CCachedThing* p : m_ap)
            p->Release();
    }
    std::vector<CCachedThing*> m_ap;
};

const float g_afDepths[SShadowCacheEntry::SLOTS] = {0.1f, 0.2f, FLT_MAX, FLT_MAX};

TEST(ShadowCache, TheLeastRecentlyUsedGoesAtTheHundredAndFirst)
{
    SThings things(101);
    {
        CShadowCache cache(12.0);
        EXPECT_EQ(cache.GetLightingTime(), 12.0);
        for (int i = 0; i < 100; ++i)
            ASSERT_NE(cache.Add(things.m_ap[size_t(i)], g_afDepths), nullptr);
        EXPECT_EQ(cache.GetCount(), 100);
        EXPECT_EQ(things.m_ap[0]->GetRefCount(), 2);
        // Using the first makes the second the least recent.
        ASSERT_NE(cache.Find(things.m_ap[0]), nullptr);
        EXPECT_EQ(cache.GetMostRecent()->m_pThing, things.m_ap[0]);
        EXPECT_EQ(cache.GetLeastRecent()->m_pThing, things.m_ap[1]);
        SShadowCacheEntry* pEntry = cache.Add(things.m_ap[100], g_afDepths);
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(pEntry->m_aSlots[1].m_fReferenceDepth, 0.2f);
        EXPECT_EQ(pEntry->m_aSlots[0].m_pSurface, nullptr);
        EXPECT_EQ(cache.GetCount(), 100);
        EXPECT_EQ(cache.Find(things.m_ap[1]), nullptr);
        EXPECT_EQ(things.m_ap[1]->GetRefCount(), 1);
        EXPECT_NE(cache.Find(things.m_ap[0]), nullptr);
        EXPECT_EQ(CShadowCache::GetLiveEntryCount(), 100);
    }
    // The cache's end lets every thing go.
    for (CCachedThing* p : things.m_ap)
        EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(CShadowCache::GetLiveEntryCount(), 0);
}

TEST(ShadowCache, RemoveAndClearReleaseTheThings)
{
    SThings things(3);
    CShadowCache cache;
    for (CCachedThing* p : things.m_ap)
        cache.Add(p, g_afDepths);
    cache.Remove(things.m_ap[1]);
    EXPECT_EQ(cache.GetCount(), 2);
    EXPECT_EQ(things.m_ap[1]->GetRefCount(), 1);
    EXPECT_EQ(cache.Find(things.m_ap[1]), nullptr);
    // The use order stays whole around the removed entry.
    EXPECT_EQ(cache.GetLeastRecent()->m_pThing, things.m_ap[0]);
    EXPECT_EQ(cache.GetLeastRecent()->m_pNext->m_pThing, things.m_ap[2]);
    cache.Remove(things.m_ap[1]); // no entry: nothing
    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0);
    EXPECT_EQ(cache.GetMostRecent(), nullptr);
    for (CCachedThing* p : things.m_ap)
        EXPECT_EQ(p->GetRefCount(), 1);
}

TEST(ShadowCache, TheLastReferenceDeletesTheThing)
{
    CShadowCache cache;
    CCachedThing* p = new CCachedThing;
    p->AddRef();
    cache.Add(p, g_afDepths);
    p->Release(); // the cache holds the only reference now
    EXPECT_EQ(cache.GetCount(), 1);
    cache.Clear(); // deletes it (the sanitizers see a double or missing delete)
    EXPECT_EQ(cache.GetCount(), 0);
}

class ShadowCacheDeviceTest : public LightmapTest
{
};

TEST_F(ShadowCacheDeviceTest, SurfacesAreRecycledBySize)
{
    SThings things(1);
    CShadowCache cache;
    IDirect3DSurface9* p16 = cache.TakeSurface(m_pDevice, 4, D3DFMT_A8R8G8B8);
    ASSERT_NE(p16, nullptr);
    EXPECT_EQ(cache.GetSurfaceFormat(), int32_t(D3DFMT_A8R8G8B8));
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(p16->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
    // An entry's surface goes back to the pool of its size when the entry goes.
    SShadowCacheEntry* pEntry = cache.Add(things.m_ap[0], g_afDepths);
    pEntry->m_aSlots[0].m_pSurface = p16;
    cache.Remove(things.m_ap[0]);
    EXPECT_EQ(cache.GetPooledSurfaceCount(4), 1);
    EXPECT_EQ(cache.TakeSurface(m_pDevice, 4, D3DFMT_R5G6B5), p16);
    EXPECT_EQ(cache.GetPooledSurfaceCount(4), 0);
    cache.ReturnSurface(p16);
    // The first surface decided the format.
    IDirect3DSurface9* p8 = cache.TakeSurface(m_pDevice, 3, D3DFMT_R5G6B5);
    ASSERT_NE(p8, nullptr);
    ASSERT_EQ(p8->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    cache.ReturnSurface(p8);
}

TEST_F(ShadowCacheDeviceTest, AnotherHourStartsANewCache)
{
    SThings things(1);
    m_Storage.SelectShadowCache(10.0, true);
    CShadowCache* pFirst = m_Storage.GetShadowCache();
    pFirst->Add(things.m_ap[0], g_afDepths);
    m_Storage.SelectShadowCache(10.0005, false);
    EXPECT_EQ(m_Storage.GetShadowCache(), pFirst);
    EXPECT_FALSE(ModelShadows::GetState().m_bLimit);
    m_Storage.SelectShadowCache(10.5, true);
    EXPECT_EQ(m_Storage.GetShadowCache()->GetLightingTime(), 10.5);
    EXPECT_EQ(m_Storage.GetShadowCache()->GetCount(), 0);
    EXPECT_EQ(things.m_ap[0]->GetRefCount(), 1);
    EXPECT_TRUE(ModelShadows::GetState().m_bLimit);
    m_Storage.GetShadowCache()->Add(things.m_ap[0], g_afDepths);
    m_Storage.ClearShadowCache();
    EXPECT_EQ(m_Storage.GetShadowCache()->GetCount(), 0);
    EXPECT_EQ(things.m_ap[0]->GetRefCount(), 1);
}

TEST(ShadowTexel, FormatsTestTheirColourBits)
{
    const uint8_t aBlackOpaque[4] = {0, 0, 0, 0xFF};
    const uint8_t aBlue[4] = {1, 0, 0, 0};
    const uint8_t aHigh16[2] = {0x00, 0xF0}; // bits 12-15 only
    const uint8_t aLow16[2] = {0x01, 0x00};
    EXPECT_EQ(ModelShadows::ReadShadowTexel(D3DFMT_A8R8G8B8, aBlackOpaque), 0u);
    EXPECT_EQ(ModelShadows::ReadShadowTexel(D3DFMT_X8R8G8B8, aBlue), 1u);
    EXPECT_EQ(ModelShadows::ReadShadowTexel(D3DFMT_R5G6B5, aHigh16), 0u);
    EXPECT_EQ(ModelShadows::ReadShadowTexel(D3DFMT_A4R4G4B4, aLow16), 1u);
    EXPECT_EQ(ModelShadows::ReadShadowTexel(D3DFMT_L8, aBlue), 0u);
}

// The shadow rays' test on the program-wide storage, with a sun from straight along +x.
class ModelShadowTestTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = CVector3(0.6f, 0.0f, 0.8f);
            c = nBody == 0 ? 0xFFFFFF : 0;
            return true;
        };
        g_LightmapsStorage.SetDefaultAreaParameters();
        g_LightmapsStorage.SetupLights(12.0, 7);
        g_LightmapsStorage.SelectShadowCache(12.0, true);
        ModelShadows::SetCurrentLight(0);
        m_pThing = new CCachedThing;
        m_pThing->AddRef();
        m_pThing->m_dwFlags |= tfSHADOW_CASTER;
        m_pThing->m_vExtents = CVector3(1.0f, 1.0f, 1.0f);
    }
    void TearDown() override
    {
        g_LightmapsStorage.ClearShadowCache();
        m_pThing->Release();
        g_LightingLinks = SLightingLinks();
    }

    bool Test(const CVector3& vPoint)
    {
        float t = 2.0f;
        CVector3 vHit;
        int nPart = -1;
        return ModelShadows::TestModelShadow(m_pThing, vPoint, vPoint, t, vHit, nPart);
    }

    CCachedThing* m_pThing = nullptr;
};

TEST_F(ModelShadowTestTest, OnlyCastersBetweenThePointAndTheShadowDistanceAreTested)
{
    const float D = g_LightmapsStorage.GetShadowDistance();
    ASSERT_GT(D, 0.0f);
    const CVector3 vLight = g_LightmapsStorage.GetLight(0).m_vDirection;
    // The thing sits at the origin. A point beyond the shadow distance from it, or on the far
    // side of it, is not shadowed by it, and nothing is rendered to find that out.
    EXPECT_FALSE(Test(-vLight * (D * 1.5f)));
    EXPECT_FALSE(Test(vLight * 2.0f));
    EXPECT_EQ(ModelShadows::GetState().m_nShadows, 0);
    EXPECT_EQ(ModelShadows::GetState().m_nModels, 2);
    // The thing is cached (one reference more) with the depth of each light of the table.
    const SShadowCacheEntry* pEntry = g_LightmapsStorage.GetShadowCache()->GetMostRecent();
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(m_pThing->GetRefCount(), 2);
    EXPECT_FLOAT_EQ(pEntry->m_aSlots[0].m_fReferenceDepth, 0.0f);
    EXPECT_EQ(pEntry->m_aSlots[1].m_fReferenceDepth, FLT_MAX);
    // Within range, without a model to render: the slot fails once and stays failed.
    EXPECT_FALSE(Test(-vLight * (D * 0.5f)));
    EXPECT_TRUE(pEntry->m_aSlots[0].m_bFailed);
    EXPECT_FALSE(ModelShadows::GetState().m_bAbort);
    // A thing that casts no lightmap shadow is counted and passed.
    m_pThing->m_dwFlags &= ~tfSHADOW_CASTER;
    EXPECT_FALSE(Test(-vLight * (D * 0.5f)));
    EXPECT_EQ(ModelShadows::GetState().m_nModels, 4);
}

// ComputeLumels around model shadows: a fake ray plays what the shadow test would do at the
// lumel of each ray (one sample, one sun: one ray per lumel).
enum ERayAction
{
    raNONE,
    raMAKE,  // a new shadow made
    raABORT, // a shadow that could not be kept
};
std::vector<ERayAction> g_aScript;
size_t g_nRay = 0;

class LumelStopTest : public LightmapTest
{
protected:
    void SetUp() override
    {
        LightmapTest::SetUp();
        g_aScript.clear();
        g_nRay = 0;
        g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = 64.0f; };
        g_LightingLinks.pfnCastShadowRay = [](const CVector3&, const CVector3&, uint32_t, float&)
        {
            const ERayAction action = g_nRay < g_aScript.size() ? g_aScript[g_nRay] : raNONE;
            ++g_nRay;
            ModelShadows::SState& state = ModelShadows::GetState();
            if (action == raMAKE)
                ++state.m_nShadows;
            if (action == raABORT)
                state.m_bAbort = true;
            return false;
        };
        g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
        {
            d = CVector3(0.6f, 0.0f, 0.8f);
            c = nBody == 0 ? 0x808080 : 0;
            return true;
        };
        ASSERT_TRUE(m_Storage.LoadFile(WriteLightFile(MakeLightContent(34, 1, {6.0, 18.0})).c_str()));
        m_Storage.SetDefaultAreaParameters();
        m_Storage.SetShadowQuality(0);
    }
    void TearDown() override
    {
        g_LightingLinks = SLightingLinks();
        LightmapTest::TearDown();
    }
};

TEST_F(LumelStopTest, NewShadowsEndTheRun)
{
    const struct
    {
        const char* pszName;
        std::vector<ERayAction> aScript;
        bool bRetry;
        int nNext;    // from start 5
        int nShadows; // the call's count
    } aCases[] = {
        {"nothing new: the maximum", {}, false, 5 + 8, 0},
        {"a shadow made: its lumel counts, then the end", {raNONE, raNONE, raMAKE}, false, 5 + 3, 1},
        {"a shadow at the first lumel", {raMAKE}, false, 5 + 1, 1},
        {"a lost shadow: its lumel does not count", {raNONE, raABORT}, false, 5 + 1, 0},
        {"retrying: the lumel that made one counts", {raNONE, raMAKE}, true, 5 + 2, 1},
    };
    for (const auto& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        g_aScript = c.aScript;
        g_nRay = 0;
        uint32_t aOut[4 * 32] = {};
        int32_t nNext = -1, nModels = -1, nShadows = -1;
        m_Storage.ComputeLumels(12.0, {0, 0, 32, 4}, aOut, 32 * 4, 5, 8, &nNext, c.bRetry, &nModels,
                                &nShadows);
        EXPECT_EQ(nNext, c.nNext);
        EXPECT_EQ(nShadows, c.nShadows);
        EXPECT_EQ(nModels, 0);
    }
}

TEST_F(LumelStopTest, TwoNewShadowsAtOneLumelPutItOff)
{
    // Two lights would cast two rays per lumel; one sun and a shadow made and a second put off
    // at the same lumel (the fake counts both on one ray).
    g_LightingLinks.pfnCastShadowRay = [](const CVector3&, const CVector3&, uint32_t, float&)
    {
        if (g_nRay++ == 1)
            ModelShadows::GetState().m_nShadows += 2;
        return false;
    };
    g_nRay = 0;
    uint32_t aOut[32] = {};
    int32_t nNext = -1;
    m_Storage.ComputeLumels(12.0, {0, 0, 32, 1}, aOut, 32 * 4, 0, 8, &nNext);
    EXPECT_EQ(nNext, 1);
    // With the retry flag the same lumel counts and ends the run.
    g_nRay = 0;
    m_Storage.ComputeLumels(12.0, {0, 0, 32, 1}, aOut, 32 * 4, 0, 8, &nNext, true);
    EXPECT_EQ(nNext, 2);
}

} // namespace
