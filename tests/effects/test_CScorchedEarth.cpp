// Scorches: their fading, the height factor, their delay, their independence from the torch's Stop,
// and their saved record.

#include "effects/CScorchedEarth.h"

#include "effects/GroundComponentBed.h"

#include <string>

namespace
{
// Puts scorches on a torch, moves the test clock and checks the colour that Update computes, whose
// top byte, read here, is the alpha. The fixture's Start makes the scorch of one section; a test
// then changes s_dNow and calls Update. An Update that returns false has already freed the scorch,
// so only a living one is handed to Free. Further tests cover the saved record and the heap flag
// the torch sets on its fire.
uint32_t Alpha(const CScorchedEarth& scorch)
{
    return scorch.m_dwColor >> 24;
}

class ScorchedEarth : public CGroundComponentBed
{
protected:
    // Sections are picked by place: 0 quick, 1 fading, 2 delayed, 3 slow, 4 flat. The saved record
    // test takes 5 as the first index past them, so a sixth section would break it.
    ScorchedEarth()
        : CGroundComponentBed(
              {{"Test/Scorch.fir", "FIRE SETTINGS\n"
                                   "ScorchedEarth = \"quick\"\nRadius = 2\nEndRadius = 4\nLifeTime = 4\n"
                                   "DisappearTime = 1\nRandomDirection = 0\nColor = 200; 100; 50\n"
                                   "ScorchedEarth = \"fading\"\nLifeTime = 2\nDisappearTime = 4\n"
                                   "ScorchedEarth = \"delayed\"\nDelay = 1\nLifeTime = 3\n"
                                   "ScorchedEarth = \"slow\"\nAppearTime = 2\nLifeTime = 10\nOpacity = 0.5\n"
                                   "ScorchedEarth = \"flat\"\nUseHeightOpacityFactor = 0\nLifeTime = 3\n"},
               {"Test/Other.fir", "FIRE SETTINGS\nLightning = \"l\"\n"}})
    {
    }

    CScorchedEarth* Start(CTorch& torch, int nComponent)
    {
        auto* pScorch = new CScorchedEarth(&torch);
        pScorch->Start(nComponent);
        return pScorch;
    }
    static void Free(CScorchedEarth* pScorch)
    {
        // Unlink comes first, so that the torch, which lives on, drops the scorch before its
        // memory goes.
        pScorch->Unlink();
        delete pScorch;
    }
};

TEST_F(ScorchedEarth, OpacityFollowsItsAppearAndDisappearTimes)
{
    struct SCase
    {
        int nComponent;
        double dAge;
        uint32_t nAlpha;
    };
    const SCase aCases[] = {
        {0, 0.0, 255}, // AppearTime 0: full at once
        {0, 2.0, 255}, //
        {0, 3.5, 127}, // half way through the last second
        {1, 0.0, 127}, // DisappearTime longer than LifeTime: already fading, (2 - 0) / 4
        {1, 1.0, 63},  //
        {2, 0.5, 0},   // still delayed: nothing drawn
        {2, 1.0, 255}, //
        {3, 1.0, 63},  // half way in, of a peak of one half
        {3, 5.0, 127}, //
    };
    // Fractions are cut off, not rounded: section 0 at 3.5 s gives (4 - 3.5) / 1 x 255 = 127.5,
    // stored as 127, and section 3 at 1 s gives 1 / 2 x 0.5 x 255 = 63.75, stored as 63.
    for (const SCase& c : aCases)
    {
        CTorch torch;
        Bind(torch, "Test\\Scorch.fir");
        s_dNow = 100.0;
        CScorchedEarth* pScorch = Start(torch, c.nComponent);
        s_dNow = 100.0 + c.dAge;
        ASSERT_TRUE(pScorch->Update()) << c.nComponent << " at " << c.dAge;
        EXPECT_EQ(Alpha(*pScorch), c.nAlpha) << c.nComponent << " at " << c.dAge;
        if (c.nComponent == 2 && c.dAge < 1.0)
        {
            EXPECT_EQ(pScorch->m_dwColor, 0u) << "a delayed scorch is not drawn at all";
        }
        Free(pScorch);
    }
}

TEST_F(ScorchedEarth, AScorchHighAboveTheGroundIsFaintOrUnseen)
{
    struct SCase
    {
        int nComponent;
        float fHeight; // above the ground (which is 0 without a landscape)
        uint32_t nAlpha;
    };
    // Radius 1 for component 2; component 0 has radius 2.
    const SCase aCases[] = {{0, 0.0f, 255}, {0, 1.0f, 127}, {0, 1.5f, 0},
                            {2, 0.71f, 0},  {2, 0.69f, 79}, {4, 5.0f, 255}};
    // The factor is 1 - height / radius: 0.69 over radius 1 leaves 0.31, alpha 79. Small factors
    // are cut to nothing, as 0.29 at height 0.71 shows. Section 4 has the factor switched off and
    // stays at 255.
    for (const SCase& c : aCases)
    {
        CTorch torch;
        Bind(torch, "Test\\Scorch.fir", CVector3(10.0f, 20.0f, c.fHeight));
        CScorchedEarth* pScorch = Start(torch, c.nComponent);
        // By 1.5 s section 2 is past its delay of 1 s and section 0 has not begun its fade at 3 s.
        // Section 0 has grown by then, yet its expected 127 at height 1 comes from the starting
        // radius 2.
        s_dNow += 1.5;
        ASSERT_TRUE(pScorch->Update());
        EXPECT_EQ(Alpha(*pScorch), c.nAlpha) << c.nComponent << " at " << c.fHeight;
        Free(pScorch);
    }
}

TEST_F(ScorchedEarth, AScorchLivesOutItsLifeTimeAfterTheTorchStops)
{
    CTorch torch;
    Bind(torch, "Test\\Scorch.fir");
    CScorchedEarth* pScorch = Start(torch, 0);
    EXPECT_EQ(torch.GetRuntimes(CTorch::rlSCORCHEDEARTH), pScorch);
    EXPECT_FLOAT_EQ(pScorch->m_fRadius, 2.0f);
    EXPECT_FLOAT_EQ(pScorch->m_fAngle, 0.0f);
    EXPECT_FLOAT_EQ(pScorch->GetBox().m_vMin.x, 8.0f);
    EXPECT_FLOAT_EQ(pScorch->GetBox().m_vMax.y, 22.0f);
    torch.Stop();
    s_dNow += 2.0;
    ASSERT_TRUE(pScorch->Update());
    EXPECT_FLOAT_EQ(pScorch->m_fRadius, 3.0f) << "half way from 2 to 4";
    EXPECT_EQ(pScorch->m_dwColor & 0xFFFFFF, 0xC86432u);
    // This brings the age to exactly LifeTime 4, which already ends the scorch, so no Free
    // follows.
    s_dNow += 2.0;
    EXPECT_FALSE(pScorch->Update()) << "freed at the end of its life";
    EXPECT_EQ(torch.GetRuntimes(CTorch::rlSCORCHEDEARTH), nullptr);
}

TEST_F(ScorchedEarth, SaveLoadSaveGivesTheSameBytes)
{
    CTorch torch;
    Bind(torch, "Test\\Scorch.fir");
    CScorchedEarth* pScorch = Start(torch, 3);
    // 1.25 s lies inside AppearTime 2, so the saved alpha is a value on its way up, 1.25 / 2 x 0.5
    // x 255 cut to 79.
    s_dNow += 1.25;
    ASSERT_TRUE(pScorch->Update());
    const std::string sFirst = SaveBytes([&](CBinaryFile& file) { return pScorch->SaveLoad(file, true); });
    ASSERT_FALSE(sFirst.empty());

    CScorchedEarth copy(&torch);
    {
        WriteBytes(sFirst);
        CBinaryFile file("Component.bin", CBinaryFile::OPEN_READ);
        ASSERT_TRUE(copy.SaveLoad(file, false));
    }
    EXPECT_EQ(SaveBytes([&](CBinaryFile& file) { return copy.SaveLoad(file, true); }), sFirst);
    EXPECT_EQ(copy.m_dwColor, pScorch->m_dwColor);
    EXPECT_FLOAT_EQ(copy.m_fAngle, pScorch->m_fAngle);

    // A record whose component index names no scorch section is refused.
    for (int32_t nBad : {-1, 5, 1000})
    {
        std::string sBad = sFirst;
        const size_t nAt = 4; // behind the start marker
        ASSERT_LT(nAt + 4, sBad.size());
        // The index is written low byte first: 1000 = 0x3E8 becomes E8 03 00 00, and -1 becomes
        // four FF bytes.
        for (int i = 0; i < 4; ++i)
            sBad[nAt + i] = static_cast<char>((static_cast<uint32_t>(nBad) >> (8 * i)) & 0xFF);
        WriteBytes(sBad);
        CBinaryFile file("Component.bin", CBinaryFile::OPEN_READ);
        CScorchedEarth refused(&torch);
        EXPECT_FALSE(refused.SaveLoad(file, false)) << nBad;
    }
    // Cut anywhere: refused, never read past the end.
    for (size_t nLength = 0; nLength < sFirst.size(); nLength += 3)
    {
        WriteBytes(sFirst.substr(0, nLength));
        CBinaryFile file("Component.bin", CBinaryFile::OPEN_READ);
        CScorchedEarth cut(&torch);
        EXPECT_FALSE(cut.SaveLoad(file, false)) << nLength;
    }
    Free(pScorch);
}

TEST_F(ScorchedEarth, ATorchLeftWithOnlyScorchesPutsItsFireInTheSortedHeap)
{
    CTorch torch;
    ASSERT_TRUE(torch.Start(&m_Fire, m_App.Library().GetIndex("Test\\Scorch.fir"), CVector3(0, 0, 1),
                            CVector3(1, 0, 0)));
    CScorchedEarth* pScorch = Start(torch, 0);
    // Starting leaves the flag clear; the Update below is what sets it.
    EXPECT_EQ(m_Fire.m_dwFlags & tfGROUND_HEAP, 0u);
    EXPECT_TRUE(torch.Update(0.1f, false, nullptr)) << "a scorch keeps its effect alive";
    EXPECT_NE(m_Fire.m_dwFlags & tfGROUND_HEAP, 0u) << "ground marks alone are drawn from the sorted heap";
    Free(pScorch);
}
} // namespace
