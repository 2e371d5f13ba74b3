// Height morphs and their manager: exact deltas, creation order, the error map and saved games.

#include "core/CBinaryFile.h"
#include "landscape/TerrainFixture.h"
#include "lightmaps/CLightmapProcessor.h"
#include "lightmaps/LightmapsStorage.h"
#include "morphs/CHeightMorph.h"
#include "morphs/MorphManager.h"
#include "support/WorldLinksRelay.h"
#include "things/AgentTestHarness.h"
#include "things/CThingLink.h"
#include "things/WorldLinks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
double s_dNow = 0.0;
double TestClock()
{
    return s_dNow;
}

std::vector<int16_t> GridCopy()
{
    return std::vector<int16_t>(g_pHeights, g_pHeights + static_cast<size_t>(g_nHeightSide) * g_nHeightSide);
}

// A dome of nPeak height units over rc, as a morph delta (w x h, pitch w x 4).
std::vector<int32_t> Dome(const SIntRect& rc, int nPeak)
{
    std::vector<int32_t> a;
    const float cx = (rc.x0 + rc.x1 - 1) * 0.5f, cy = (rc.y0 + rc.y1 - 1) * 0.5f;
    const float r = rc.GetWidth() * 0.5f;
    for (int y = rc.y0; y < rc.y1; ++y)
        for (int x = rc.x0; x < rc.x1; ++x)
        {
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) / r;
            a.push_back(d < 1.0f ? static_cast<int32_t>(nPeak * (1.0f - d * d)) : 0);
        }
    return a;
}

class HeightMorphTest : public TerrainTest
{
protected:
    void SetUp() override
    {
        s_dNow = 100.0;
        g_pfnMorphClock = TestClock;
        MakeTerrain(6, RandomHills(7, 800));
    }

    CHeightMorph* Add(const SIntRect& rc, double dEnd, std::vector<int32_t> delta)
    {
        return m_Manager.AddMorph(rc, dEnd, delta.data(), rc.GetWidth() * 4, true, SIntRect{2, 2, -2, -2}, 0);
    }

    // The grid as it is, with each given delta added whole.
    static std::vector<int16_t> Expected(std::vector<int16_t> base,
                                         const std::vector<std::pair<SIntRect, std::vector<int32_t>>>& morphs)
    {
        for (const auto& [rc, delta] : morphs)
            for (int y = rc.y0; y < rc.y1; ++y)
                for (int x = rc.x0; x < rc.x1; ++x)
                {
                    int16_t& h = base[static_cast<size_t>(y) * g_nHeightSide + x];
                    h = static_cast<int16_t>(h + delta[(y - rc.y0) * rc.GetWidth() + (x - rc.x0)]);
                }
        return base;
    }

    MorphManager m_Manager;
};

TEST(HeightMorphDelta, FractionsMoveTheHeightsExactly)
{
    // One vertex, delta d, moved from f0 to f1, starting at height h.
    struct SCase
    {
        int32_t d;
        float f0, f1;
        int16_t h, want;
    } const aCases[] = {
        {3, 0.0f, 1.0f, 10, 13},         // whole delta
        {3, 1.0f, 0.0f, 13, 10},         // whole delta back
        {3, 0.0f, 0.5f, 10, 12},         // 1.5 rounds to 2 (ties to even)
        {3, 0.5f, 1.0f, 12, 13},         // the rest: 3 - 2
        {5, 0.0f, 0.5f, 0, 2},           // 2.5 rounds to 2 (ties to even)
        {-7, 0.0f, 1.0f, 0, -7},         // negative
        {70000, 0.0f, 1.0f, 0, 4464},    // only the low 16 bits: 70000 - 65536
        {1, 0.0f, 1.0f, 32767, -32768},  // wraps in 16 bits
        {4, 0.25f, 0.25f, 5, 5},         // no change
        {10, 1.0f, 1.5f, 0, 5},          // past the end keeps going
        {1000, 0.0f, 1e30f, 0, -1},      // a wild fraction saturates, never overflows
        {1000, 0.5f, -1e30f, -20, -520}, // nor does the sum of a saturated part and the height
    };
    for (const SCase& c : aCases)
    {
        CHeightMorph morph;
        morph.m_rcGrid = {4, 4, 5, 5};
        morph.m_pData = static_cast<int32_t*>(std::malloc(4));
        morph.m_pData[0] = c.d;
        morph.m_nPitch = 4;
        int16_t h = c.h;
        morph.ApplyDelta({4, 4, 5, 5}, &h, 2, c.f0, c.f1);
        EXPECT_EQ(h, c.want) << c.d << " " << c.f0 << "->" << c.f1;
    }
}

TEST(HeightMorphDelta, OnlyTheOverlapIsTouched)
{
    CHeightMorph morph;
    morph.m_rcGrid = {2, 2, 4, 4}; // deltas 1 2 / 3 4
    morph.m_pData = static_cast<int32_t*>(std::malloc(16));
    for (int i = 0; i < 4; ++i)
        morph.m_pData[i] = i + 1;
    morph.m_nPitch = 8;
    int16_t a[3][3] = {}; // vertices 3..5 x 3..5
    morph.ApplyDelta({3, 3, 6, 6}, &a[0][0], 6, 0.0f, 1.0f);
    EXPECT_EQ(a[0][0], 4);
    int nSum = 0;
    for (auto& row : a)
        for (int16_t h : row)
            nSum += h;
    EXPECT_EQ(nSum, 4);
    morph.ApplyDelta({10, 10, 12, 12}, &a[0][0], 4, 0.0f, 1.0f); // no overlap
    EXPECT_EQ(a[0][0], 4);
}

TEST_F(HeightMorphTest, CreatingLeavesTheGridAsItWas)
{
    const std::vector<int16_t> before = GridCopy();
    Add({10, 10, 30, 30}, 110.0, Dome({10, 10, 30, 30}, 900));
    s_dNow = 104.0;
    m_Manager.Update(); // the first one part way
    const std::vector<int16_t> during = GridCopy();
    EXPECT_NE(during, before);
    Add({20, 15, 40, 35}, 120.0, Dome({20, 15, 40, 35}, -600));
    EXPECT_EQ(GridCopy(), during);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
}

TEST_F(HeightMorphTest, PastEndAppliesTheWholeDeltaAtTheNextUpdate)
{
    const SIntRect rc{5, 5, 25, 21};
    const std::vector<int32_t> delta = Dome(rc, 1200);
    const std::vector<int16_t> want = Expected(GridCopy(), {{rc, delta}});
    Add(rc, 50.0, delta); // ended before it began
    EXPECT_EQ(m_Manager.GetLastEndTime(), 50.0);
    m_Manager.Update();
    EXPECT_EQ(m_Manager.GetCount(), 0);
    EXPECT_EQ(m_Manager.GetLastEndTime(), -1e10);
    EXPECT_EQ(GridCopy(), want);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
}

TEST_F(HeightMorphTest, MorphsFinishInCreationOrderWithExactDeltas)
{
    const SIntRect rcA{8, 8, 40, 40}, rcB{30, 30, 50, 50};
    const std::vector<int32_t> a = Dome(rcA, 1500), b = Dome(rcB, -700);
    const std::vector<int16_t> want = Expected(GridCopy(), {{rcA, a}, {rcB, b}});
    Add(rcA, 120.0, a);
    CHeightMorph* pB = Add(rcB, 105.0, b); // newer, ends first
    for (s_dNow = 101.0; s_dNow <= 112.0; s_dNow += 1.0)
        m_Manager.Update();
    // B's end passed but A still runs: B is still there, carried past its whole delta.
    ASSERT_EQ(m_Manager.GetCount(), 2);
    EXPECT_GT(pB->m_fApplied, 1.0f);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    for (; s_dNow <= 124.0; s_dNow += 3.0)
        m_Manager.Update();
    EXPECT_EQ(m_Manager.GetCount(), 0);
    EXPECT_EQ(GridCopy(), want);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
}

TEST_F(HeightMorphTest, RemainingDeltasPredictTheFinalHeights)
{
    const SIntRect rcA{8, 8, 40, 40}, rcB{30, 30, 50, 50};
    Add(rcA, 120.0, Dome(rcA, 1500));
    Add(rcB, 130.0, Dome(rcB, -700));
    s_dNow = 111.0;
    m_Manager.Update();
    std::vector<int16_t> predicted = GridCopy();
    m_Manager.AddRemainingDeltas({0, 0, g_nHeightSide, g_nHeightSide}, predicted.data(), g_nHeightSide * 2);
    s_dNow = 200.0;
    m_Manager.Update();
    EXPECT_EQ(GridCopy(), predicted);
}

TEST_F(HeightMorphTest, SaveAndLoadMidMorphGiveTheSameHeights)
{
    CScratchFolder folder;
    const std::string sPath = (folder / "morphs.sav").string();
    const std::vector<int16_t> base = GridCopy();
    const SIntRect rcA{8, 8, 40, 40}, rcB{30, 30, 50, 50};
    const std::vector<int32_t> a = Dome(rcA, 1500), b = Dome(rcB, -700);
    Add(rcA, 120.0, a);
    Add(rcB, 130.0, b);
    s_dNow = 108.0;
    m_Manager.Update();
    const std::vector<int16_t> during = GridCopy();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        m_Manager.RemoveAllForSave();
        EXPECT_EQ(GridCopy(), base); // the saved heights hold none of the partial deltas
        ASSERT_TRUE(g_HeightField.SaveLoad(file, true, g_LandHeader.m_nPageLevel));
        ASSERT_TRUE(m_Manager.SaveLoad(file, true));
        m_Manager.ReapplyAfterSave();
    }
    EXPECT_EQ(GridCopy(), during);

    // A fresh terrain of the same area, loaded as a game would.
    MakeTerrain(6, RandomHills(7, 800));
    MorphManager loaded;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(g_HeightField.SaveLoad(file, false, g_LandHeader.m_nPageLevel));
        ASSERT_TRUE(loaded.SaveLoad(file, false));
        loaded.ReapplyAfterLoad();
    }
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(GridCopy(), during);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    s_dNow = 200.0;
    loaded.Update();
    EXPECT_EQ(GridCopy(), Expected(base, {{rcA, a}, {rcB, b}}));
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
}

TEST_F(HeightMorphTest, DamagedSavesFailTheLoad)
{
    CScratchFolder folder;
    const std::string sPath = (folder / "morph.sav").string();
    Add({8, 8, 24, 20}, 120.0, Dome({8, 8, 24, 20}, 900));
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Manager.SaveLoad(file, true));
    }
    const std::vector<uint8_t> good = ReadBytes(sPath);
    // Offsets: marker 0, tag 4, rectangle 8..23, end 24, start 32, fraction 40, bitmap presence 44.
    // The obstacle rectangle's 16 bytes come before link, largest delta, marker, count, marker, tag
    // and marker, 4 bytes each.
    const size_t nObstacles = good.size() - 7 * 4 - 16;
    struct SCase
    {
        const char* pszWhat;
        size_t nOffset;
        std::vector<uint8_t> bytes;
    } const aCases[] = {
        {"tag neither 123 nor 231", 4, {7, 0, 0, 0}},
        {"rectangle past the grid", 16, {200, 0, 0, 0}},
        {"rectangle inside out", 8, {30, 0, 0, 0}},
        {"negative corner", 12, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"rectangle past the bytes left", 8, {0, 0, 0, 0, 0, 0, 0, 0, 65, 0, 0, 0, 65, 0, 0, 0}},
        {"end time not a number", 24, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}},
        {"fraction infinite", 40, {0, 0, 0x80, 0x7F}},
        {"obstacles past the grid", nObstacles, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 4, 0, 0, 0}},
        {"a thing link that cannot be read", nObstacles + 16, {1, 0, 0, 0}},
        {"negative thing count", nObstacles + 28, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"thing count past the bytes", nObstacles + 28, {0, 0, 0, 1}},
        {"end marker", good.size() - 4, {1, 2, 3, 4}},
    };
    ASSERT_EQ(good[nObstacles], 2); // the default obstacle rectangle {2, 2, -2, -2}
    for (const SCase& c : aCases)
    {
        std::vector<uint8_t> bad = good;
        ASSERT_LE(c.nOffset + c.bytes.size(), bad.size()) << c.pszWhat;
        std::memcpy(bad.data() + c.nOffset, c.bytes.data(), c.bytes.size());
        WriteBytes(sPath, bad);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        MorphManager loaded;
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << c.pszWhat;
        EXPECT_EQ(loaded.GetCount(), 0) << c.pszWhat;
    }
    for (size_t nCut = 0; nCut < good.size(); nCut += 7)
    {
        WriteBytes(sPath, std::vector<uint8_t>(good.begin(), good.begin() + nCut));
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        MorphManager loaded;
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << "cut at " << nCut;
    }
    WriteBytes(sPath, good);
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    MorphManager loaded;
    EXPECT_TRUE(loaded.SaveLoad(file, false));
}
TEST_F(HeightMorphTest, AThingLinkIsCopiedIntoTheMorphAndSavedWithIt)
{
    // Saved-object references of this test: only "none" (-1).
    struct SNoneRefs : CWorldLinksRelay
    {
        bool SaveLoadRef(CRefCounted*& pObject, CBinaryFile& file, bool bSave) override
        {
            int32_t nIndex = -1;
            if (!bSave)
                pObject = nullptr;
            return file.SaveLoadInt(nIndex, bSave) && nIndex == -1;
        }
    };
    std::optional<SNoneRefs> refs;
    refs.emplace();
    const SIntRect rc{8, 8, 24, 20};
    std::vector<int32_t> delta = Dome(rc, 900);
    const CThingLink link(nullptr, 4, 30.0f, 2);
    const CHeightMorph* pMorph = m_Manager.AddMorph(rc, 120.0, delta.data(), rc.GetWidth() * 4, true,
                                                    SIntRect{2, 2, -2, -2}, 900, &link);
    ASSERT_NE(pMorph->m_pLink, nullptr);
    EXPECT_NE(pMorph->m_pLink, &link);
    CScratchFolder folder;
    const std::string sPath = (folder / "link.sav").string();
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Manager.SaveLoad(file, true));
    }
    MorphManager loaded;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    ASSERT_NE(loaded.GetFirst(), nullptr);
    const CThingLink* pLoaded = loaded.GetFirst()->m_pLink;
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_pThing, nullptr);
    EXPECT_EQ(pLoaded->m_nValueA, 4);
    EXPECT_EQ(pLoaded->m_fValue, 30.0f);
    EXPECT_EQ(pLoaded->m_nValueB, 2);
    refs.reset();
}

// A morph's things are saved as references; their own records, read after the morphs, bring the
// flags and the moving count that already counts the morph's hold. Loading takes the references
// only, the world's check afterwards finds a set the records do not bear out, and a morph deleted
// with its world lets go of its things without a word to the lightmaps.
TEST_F(HeightMorphTest, ALoadedSetHoldsItsThingsAsTheirRecordsSay)
{
    CAgentTestWorld world;
    // A processor of this test's own counts the moving casters; the terrain's goes back after.
    struct SOwnProcessor
    {
        CLightmapProcessor* m_pKept = g_LightmapsStorage.m_pProcessor;
        CLightmapProcessor m_Processor{&g_LightmapsStorage};
        SOwnProcessor() { g_LightmapsStorage.m_pProcessor = &m_Processor; }
        ~SOwnProcessor() { g_LightmapsStorage.m_pProcessor = m_pKept; }
    } own;
    const CLightmapProcessor& processor = own.m_Processor;
    auto* pCaster = new CTestThing("caster");
    pCaster->AddToWorld(CVector3(300, 300, 0), CMatrix3(), CVector3(1, 1, 1), true);
    pCaster->ReleaseMovingRef(); // settled: its shadow is in the lightmaps
    auto* pPlain = new CTestThing("plain");
    pPlain->AddToWorld(CVector3(310, 300, 0), CMatrix3(), CVector3(1, 1, 1), false);
    const SIntRect rcA{8, 8, 24, 20}, rcB{12, 12, 30, 30};
    CHeightMorph* pA = Add(rcA, 120.0, Dome(rcA, 900));
    CHeightMorph* pB = Add(rcB, 130.0, Dome(rcB, 400));
    pA->AddThing(pCaster);
    pA->AddThing(pPlain); // casts no shadow: not held
    pB->AddThing(pCaster);
    ASSERT_EQ(pA->GetThingCount(), 1);
    EXPECT_EQ(pCaster->m_nMovingCount, 2);
    EXPECT_EQ(processor.GetMovingCasterCount(), 1);

    CScratchFolder folder;
    const std::string sPath = (folder / "held.sav").string();
    world.m_aObjects = {pPlain, pCaster};
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(m_Manager.SaveLoad(file, true));
    }

    // Fresh objects as a load makes them, before their records are read.
    auto* pShell = new CTestThing("shell");
    auto* pOther = new CTestThing("other");
    pShell->AddRef();
    pOther->AddRef();
    world.m_aObjects = {pOther, pShell};
    {
        MorphManager loaded;
        {
            CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
            ASSERT_TRUE(loaded.SaveLoad(file, false));
        }
        ASSERT_EQ(loaded.GetCount(), 2);
        EXPECT_EQ(loaded.GetFirst()->GetThings(), std::vector<CThing*>{pShell});
        EXPECT_EQ(loaded.GetFirst()->m_pNext->GetThings(), std::vector<CThing*>{pShell});
        EXPECT_EQ(pShell->GetRefCount(), 3);
        EXPECT_EQ(pShell->m_nMovingCount, 1); // the constructor's, until its record is read
        EXPECT_EQ(processor.GetMovingCasterCount(), 1);

        // What the thing's record may bring: the check holds only for a shadow caster moved by
        // both morphs.
        const struct
        {
            uint32_t m_dwFlags;
            int32_t m_nMoving;
            bool m_bSound;
        } aCases[] = {{tfLIGHTING_PENDING, 2, false}, // no shadow caster
                      {tfSHADOW_CASTER, 1, false},    // too few moving references for two morphs
                      {tfSHADOW_CASTER, 2, true},
                      {tfSHADOW_CASTER | tfREMOVED, 3, true}};
        for (const auto& c : aCases)
        {
            pShell->m_dwFlags = c.m_dwFlags;
            pShell->m_nMovingCount = c.m_nMoving;
            EXPECT_EQ(loaded.CheckLoadedThings(), c.m_bSound) << c.m_dwFlags << " " << c.m_nMoving;
        }
        pShell->m_nMovingCount = 2;
    }
    // Deleted with the loaded world: the references go, the moving count and the lightmaps' stay.
    EXPECT_EQ(pShell->GetRefCount(), 1);
    EXPECT_EQ(pShell->m_nMovingCount, 2);
    EXPECT_EQ(processor.GetMovingCasterCount(), 1);

    // A reference to an object that is not a thing is damage.
    auto* pAgent = new CTestAgent("agent");
    pAgent->AddRef();
    world.m_aObjects = {pOther, pAgent};
    {
        MorphManager loaded;
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        EXPECT_FALSE(loaded.SaveLoad(file, false));
        EXPECT_EQ(loaded.GetCount(), 0);
    }
    EXPECT_EQ(pAgent->GetRefCount(), 1);
    for (CRefCounted* p : std::initializer_list<CRefCounted*>{pShell, pOther, pAgent})
        p->Release();

    // The running morphs end and give the caster back to the lightmaps.
    m_Manager.ReleaseThings();
    EXPECT_EQ(pCaster->m_nMovingCount, 0);
    EXPECT_EQ(processor.GetMovingCasterCount(), 0);
}
} // namespace
