// Water bodies: the description file and its refusals, the level queries, waves and ripples, and
// the saved section.

#include "core/CBinaryFile.h"
#include "platform/TempFolder.h"
#include "water/CNeptune.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

namespace
{

// Writes small water files into a temporary folder, loads them into CNeptune and checks the bodies
// and the answers to level queries. CNeptune holds the bodies and answers for a point across all
// of them, while a CWater answers for itself alone. Wave and ripple heights depend on the view, so
// SetView has to give the moment, the camera position and the fading before they are asked for.
// The save test writes a section, reads it into a second CNeptune and then damages it in several
// ways. The last test checks the file name rule for surface textures without any water.
class Water : public ::testing::Test
{
protected:
    // After this the object holds no bodies yet, a state WaveTopQueries relies on before its first
    // Load.
    void SetUp() override { m_Neptune.Prepare(); }

    // Writes the text as the area's water file and reads it.
    bool Load(const std::string& sText, CStr* pError = nullptr)
    {
        const std::string sPath = m_Folder / "Area.water";
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before it is read back.
        std::ofstream(sPath, std::ios::binary) << sText;
        CStr sError;
        const bool bLoaded = m_Neptune.LoadWaterFile(sPath.c_str(), sError);
        // The reason is handed out on success too, so a caller's earlier text is replaced either
        // way.
        if (pError != nullptr)
            *pError = sError;
        return bLoaded;
    }

    CTempFolder m_Folder;
    CNeptune m_Neptune;
};

TEST_F(Water, BodyWithoutRectCoversTheSquareAroundTheOriginUpToItsOpenEdge)
{
    // With an amplitude of 0 the level is exactly BaseLevel, whatever the time.
    ASSERT_TRUE(Load("Water { BaseLevel = 10\nWaveAmplitude = 0\n}"));
    ASSERT_EQ(m_Neptune.GetBodyCount(), 1);
    const CWater& water = *m_Neptune.GetBody(0);
    ASSERT_EQ(water.m_aArea.GetCount(), 1);
    EXPECT_EQ(water.m_aArea[0], (SIntRect{-5000, -5000, 5000, 5000}));
    EXPECT_TRUE(water.ContainsPoint(-5000.0f, -5000.0f));
    // The lower edges belong to the area and the upper ones don't: 4999.5 is inside and 5000 is
    // out. Rectangles that share an edge therefore never both hold a point on it.
    EXPECT_TRUE(water.ContainsPoint(4999.5f, 4999.5f));
    EXPECT_FALSE(water.ContainsPoint(5000.0f, 0.0f));
    EXPECT_FALSE(water.ContainsPoint(0.0f, 5000.0f));
    EXPECT_FLOAT_EQ(m_Neptune.GetWaterLevel(0.0f, 0.0f), 10.0f);
    EXPECT_EQ(m_Neptune.GetWaterLevel(6000.0f, 0.0f), NO_WATER_LEVEL);
}

TEST_F(Water, KeysRectsAndExcludedRects)
{
    // Rectangles are read four numbers at a time. The ninth value, 7, begins an incomplete one and
    // must not make the file fail.
    ASSERT_TRUE(Load("Water\n{\n BaseLevel = -7.5\n\nWaveAmplitude = 0\n\nMaxOpacity = 0.9\n"
                     " SurfaceTexture = \"Lake.tga\"\n Rect = 0, 0, 100, 100, 50, 50, 150, 150, 7\n"
                     " ExcludeRect = 40, 40, 60, 60\n}\nWater {\nBaseLevel = -2\nWaveAmplitude = 0\nRect = "
                     "0, 0, 10, 10\n}\n"));
    ASSERT_EQ(m_Neptune.GetBodyCount(), 2);
    const CWater& lake = *m_Neptune.GetBody(0);
    EXPECT_FLOAT_EQ(lake.MaxOpacity, 0.9f);
    EXPECT_FLOAT_EQ(lake.TransparencyDepth, 4.0f); // absent: the default
    EXPECT_STREQ(lake.SurfaceTexture.GetString(), "Lake.tga");
    EXPECT_TRUE(lake.ContainsPoint(120.0f, 120.0f));
    // The point lies in both rectangles, and one exclusion is still enough to make it dry.
    EXPECT_FALSE(lake.ContainsPoint(50.0f, 50.0f));  // excluded
    // A box around both rectangles would hold this point, so each rectangle must be tested by
    // itself.
    EXPECT_FALSE(lake.ContainsPoint(140.0f, 20.0f)); // between the two rectangles
    // The highest of the bodies over a point; none over dry land.
    EXPECT_FLOAT_EQ(m_Neptune.GetWaterLevel(5.0f, 5.0f), -2.0f);
    EXPECT_FLOAT_EQ(m_Neptune.GetWaterLevel(120.0f, 120.0f), -7.5f);
    // The literal pins the value of NO_WATER_LEVEL. It also lies below any usable level, so a
    // comparison against it treats dry land as very low water.
    EXPECT_EQ(m_Neptune.GetWaterLevel(50.0f, 50.0f), -1.0e20f);
    EXPECT_EQ(m_Neptune.GetWaterLevel(300.0f, 300.0f), -1.0e20f);
}

TEST_F(Water, WaveTopQueries)
{
    // An unlikely start value shows whether the query writes to it.
    float fTop = 123.0f;
    EXPECT_EQ(m_Neptune.IsUnderWaveTop(0.0f, 0.0f, -100.0f, &fTop), 0);
    EXPECT_EQ(fTop, 123.0f); // untouched without bodies
    EXPECT_FALSE(m_Neptune.GetMaxWaveLevel(0.0f, 0.0f, &fTop));

    // The wave tops are 10 + 2 = 12 and 11 + 0.5 = 11.5, so the body with the lower base has the
    // higher crest and must win.
    ASSERT_TRUE(Load("Water { BaseLevel = 10\nWaveAmplitude = 2\nRect = 0, 0, 10, 10\n}"
                     "Water { BaseLevel = 11\nWaveAmplitude = 0.5\nRect = 0, 0, 10, 10\n}"));
    EXPECT_EQ(m_Neptune.IsUnderWaveTop(5.0f, 5.0f, 11.9f, &fTop), 1);
    EXPECT_FLOAT_EQ(fTop, 12.0f);
    // A height exactly at the top no longer counts as under it. The last argument may be left out.
    EXPECT_EQ(m_Neptune.IsUnderWaveTop(5.0f, 5.0f, 12.0f), 0);
    // Over dry land even a very low height is not under water. Unlike the case without bodies, the
    // output is written here, with the value for no top.
    EXPECT_EQ(m_Neptune.IsUnderWaveTop(50.0f, 5.0f, -1.0e9f, &fTop), 0);
    EXPECT_EQ(fTop, NO_WAVE_TOP);
    EXPECT_TRUE(m_Neptune.GetMaxWaveLevel(5.0f, 5.0f, &fTop));
    EXPECT_FLOAT_EQ(fTop, 12.0f);
    EXPECT_FALSE(m_Neptune.GetMaxWaveLevel(50.0f, 5.0f, &fTop));
}

TEST_F(Water, BadFilesAreRefusedWithAReasonAndLeaveNoWater)
{
    struct SCase
    {
        const char* pszName;
        std::string sText;
    };
    // 5000 ones and a final one make 5001 values, to go past the limit for a single key.
    std::string sManyRects = "Water { Rect = ";
    for (int i = 0; i < 5000; ++i)
        sManyRects += "1, ";
    sManyRects += "1 }";
    std::string sManyBodies;
    for (int i = 0; i < 300; ++i)
        sManyBodies += "Water { }\n";
    // The rectangle beyond the limit is the right way round, but its width of 4,000,000,000
    // doesn't fit a signed 32-bit integer. Excluded rectangles are held to the same order of
    // corners as the others.
    const SCase aCases[] = {
        {"inside out", "Water { Rect = 10, 0, 0, 10\n}"},
        {"beyond the limit", "Water { Rect = -2000000000, 0, 2000000000, 10\n}"},
        {"excluded inside out", "Water { Rect = 0, 0, 10, 10\nExcludeRect = 5, 5, 4, 6\n}"},
        {"path in the texture", "Water { SurfaceTexture = \"../../etc/passwd\"\n}"},
        {"folder in the texture", "Water { SurfaceTexture = \"Sky\\\\Sun.tga\" }"},
        {"too many rect values", sManyRects},
        {"too many bodies", sManyBodies},
        {"not closed", "Water { BaseLevel = 3"},
    };
    for (const SCase& c : aCases)
    {
        // A good file goes in first, so that a count of 0 afterwards shows that the refusal
        // removed the earlier water.
        ASSERT_TRUE(Load("Water { }"));
        CStr sError;
        EXPECT_FALSE(Load(c.sText, &sError)) << c.pszName;
        EXPECT_FALSE(sError.IsEmpty()) << c.pszName;
        EXPECT_EQ(m_Neptune.GetBodyCount(), 0) << c.pszName;
    }
    // A missing file is an area without water.
    CStr sError;
    ASSERT_TRUE(Load("Water { }"));
    // Load would create the file, so the manager is called directly with a name that was never
    // written. This counts as success, but the earlier body must still go.
    EXPECT_TRUE(m_Neptune.LoadWaterFile((m_Folder / "None.water").c_str(), sError));
    EXPECT_EQ(m_Neptune.GetBodyCount(), 0);
}

TEST_F(Water, WavesMoveAndFadeWithDistanceButAmplitudeZeroStaysCalm)
{
    ASSERT_TRUE(Load("Water { BaseLevel = 20\nWaveAmplitude = 0\n}"
                     "Water { BaseLevel = 0\nWaveAmplitude = 3\nRect = 1000, 0, 2000, 1000\n}"));
    const CWater& calm = *m_Neptune.GetBody(0);
    const CWater& waves = *m_Neptune.GetBody(1);
    for (double t : {0.0, 1.3, 77.7})
    {
        // The arguments are the time, the camera's x and y, and one over the distance at which
        // waves have faded out. A 0 in the last place turns fading off.
        m_Neptune.SetView(t, 0.0f, 0.0f, 1.0f / 1500.0f);
        EXPECT_EQ(calm.LevelAt(123.4f, -56.7f, m_Neptune.GetView()), 20.0f);
    }
    // The wave formula at a point and a moment, then at the camera's distance fading by (1 - d/F)².
    m_Neptune.SetView(2.0, 1500.0f, 500.0f, 0.0f);
    // The formula works on halved coordinates, so 1500 and 500 enter it as 750 and 250.
    const float x = 1500.0f / 2.0f, y = 500.0f / 2.0f, t = 2.0f;
    const float fExpected = 3.0f * std::sin(0.077f * y + 0.9f * t) * std::sin(0.049f * y + 0.49f * t) *
                            std::sin(0.033f * x + 0.49f * t) * std::sin(0.04f * x + 0.9f * t);
    EXPECT_NEAR(waves.WaveHeightAt(1500.0f, 500.0f, m_Neptune.GetView()), fExpected, 1e-5f);
    // The camera stands 750 from the point with a fade distance of 1500, so (1 - 0.5)² leaves a
    // quarter of the height.
    m_Neptune.SetView(2.0, 1500.0f - 750.0f, 500.0f, 1.0f / 1500.0f);
    EXPECT_NEAR(waves.WaveHeightAt(1500.0f, 500.0f, m_Neptune.GetView()), fExpected * 0.25f, 1e-5f);
    // The calm body covering everything lies higher: the query answers the highest level.
    EXPECT_EQ(m_Neptune.GetWaterLevel(1500.0f, 500.0f), 20.0f);
    // Asked directly, the body answers for itself and ignores the higher one. Its BaseLevel is 0,
    // so level and wave height are the same number.
    EXPECT_NEAR(waves.LevelAt(1500.0f, 500.0f, m_Neptune.GetView()), fExpected * 0.25f, 1e-5f);
    m_Neptune.SetView(3.0, 1500.0f, 500.0f, 0.0f);
    EXPECT_NE(waves.WaveHeightAt(1500.0f, 500.0f, m_Neptune.GetView()), fExpected);
}

TEST_F(Water, RipplesSwellThenEndOnTime)
{
    ASSERT_TRUE(Load("Water { BaseLevel = 0\nWaveAmplitude = 0.001\nRect = 0, 0, 100, 100\n}"));
    CWater& water = *m_Neptune.GetBody(0);
    // The last two values are the duration and the start time: this ripple runs from 10 to 12 and
    // the next one from 10 to 14. The third is the radius.
    water.m_aRipples.Add({50.0f, 50.0f, 10.0f, 0, 2.0, 10.0});
    water.m_aRipples.Add({20.0f, 20.0f, 5.0f, 0, 4.0, 10.0});
    // The table: the value at the centre when the ripple is young, nothing once it is over or at
    // its rim.
    const float* pTable = m_Neptune.GetRippleTable();
    // Rows follow the age and columns the distance from the centre. Row 200 is the end of the
    // ripple's life, and column 101 lies at the outer edge.
    EXPECT_EQ(pTable[200 * RIPPLE_COLUMNS + 0], 0.0f);
    EXPECT_EQ(pTable[201 * RIPPLE_COLUMNS + 101], 0.0f);
    // Row 10 of 200 is an age of 0.05, and column 4 stands for 0.2 of the radius, whose square is
    // 0.04. The sine factor is -sin(0.1π), about -0.31, which the clamp turns into 0: the wave
    // hasn't spread this far yet.
    EXPECT_NEAR(pTable[10 * RIPPLE_COLUMNS + 4],
                (1 - std::sqrt(0.05)) * 2 * std::cos(25 * 0.2 - 25 * 0.05) *
                    std::max(0.0, -std::sin(M_PI * 0.2 - 2 * M_PI * 0.05)) * 0.8,
                1e-6);
    // At 10.1 the first ripple is 0.1 old out of 2, an age of 0.05.
    m_Neptune.SetView(10.1, 50.0f, 50.0f, 0.0f);
    const SWaterView& view = m_Neptune.GetView();
    EXPECT_EQ(water.RippleAt(water.m_aRipples[0], 10.0f, 0.0f, view), 0.0f); // at the rim
    // The ripple swings above and below zero and is flat in places, so absolute values are summed
    // along the radius instead of testing one point.
    float fSum = 0.0f;
    for (float d = 0.0f; d < 10.0f; d += 0.5f)
        fSum += std::fabs(water.RippleAt(water.m_aRipples[0], d, 0.0f, view));
    EXPECT_GT(fSum, 0.01f);
    // Ends exactly when its age reaches its duration; the other one stays.
    water.Update(11.999);
    EXPECT_EQ(water.m_aRipples.GetSize(), 2);
    water.Update(12.0);
    ASSERT_EQ(water.m_aRipples.GetSize(), 1);
    EXPECT_EQ(water.m_aRipples[0].x, 20.0f);
    water.Update(14.0);
    EXPECT_EQ(water.m_aRipples.GetSize(), 0);
    // A saved ripple of no duration or a nonsense one reads the table's edge, never past it.
    const SWaterRipple aOdd[] = {{0, 0, 1, 0, 0.0, 0.0}, {0, 0, 1, 0, NAN, NAN}, {0, 0, 0, 0, -1.0, 1e300}};
    for (const SWaterRipple& r : aOdd)
        EXPECT_TRUE(std::isfinite(water.RippleAt(r, 0.1f, 0.0f, view)));
}

TEST_F(Water, SavedSectionRoundTripsAndRefusesBadSections)
{
    ASSERT_TRUE(
        Load("Water { BaseLevel = -7\nWaveAmplitude = 0.5\nMinOpacity = 0.25\nSurfaceTexture = \"Lake.tga\"\n"
             " Rect = 0, 0, 100, 100, 100, 0, 200, 50\n}"
             "Water { BaseLevel = 3\n}"));
    // Ripples don't come from the water file, so one is added by hand to show that the section
    // carries them.
    m_Neptune.GetBody(0)->m_aRipples.Add({50.0f, 50.0f, 10.0f, 0, 2.0, 10.0});
    const std::string sPath = m_Folder / "Save.bin";
    {
        // The inner block closes the file before it is opened again for reading.
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
        ASSERT_TRUE(m_Neptune.SaveLoad(file, true));
    }
    // A second object starts without water, so whatever it holds later can only come from the
    // section.
    CNeptune loaded;
    loaded.Prepare();
    {
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        ASSERT_TRUE(loaded.SaveLoad(file, false));
        // Reading must use up exactly what was written, or data following the section would be
        // read from the wrong place.
        EXPECT_EQ(file.GetRemaining(), 0);
    }
    ASSERT_EQ(loaded.GetBodyCount(), 2);
    const CWater& a = *loaded.GetBody(0);
    EXPECT_EQ(a.BaseLevel, -7.0f);
    EXPECT_EQ(a.WaveAmplitude, 0.5f);
    EXPECT_EQ(a.MinOpacity, 0.25f);
    EXPECT_STREQ(a.SurfaceTexture.GetString(), "Lake.tga");
    ASSERT_EQ(a.m_aArea.GetCount(), 2);
    EXPECT_EQ(a.m_aArea[1], (SIntRect{100, 0, 200, 50}));
    ASSERT_EQ(a.m_aRipples.GetSize(), 1);
    EXPECT_EQ(a.m_aRipples[0].duration, 2.0);
    // The water file doesn't give this value; 0.25 matches one over the default TransparencyDepth
    // of 4. It has to be right after loading a section as well.
    EXPECT_EQ(a.m_fTransparencyScale, 0.25f);
    EXPECT_EQ(loaded.GetBody(1)->m_aArea[0], (SIntRect{-5000, -5000, 5000, 5000}));

    // Every cut of the section fails; so do a path in the texture name and an inside-out rectangle.
    std::string sBytes;
    {
        std::ifstream in(sPath, std::ios::binary);
        sBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The lengths are 0, 7, 14 and so on, each short of the full section, so an empty file is
    // tried too. The same object is reused and must refuse every time, whatever the last attempt
    // left in it.
    for (size_t n = 0; n < sBytes.size(); n += 7)
    {
        std::ofstream(sPath, std::ios::binary) << sBytes.substr(0, n);
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << n;
    }
    // Saves the changed water and expects the load to refuse it. Saving has to succeed with bad
    // values, because the checks being tested are those made on loading. An ASSERT in here leaves
    // only the lambda, not the test.
    const auto refuses = [&](const char* pszCase)
    {
        {
            CBinaryFile file;
            ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_WRITE));
            ASSERT_TRUE(m_Neptune.SaveLoad(file, true));
        }
        CBinaryFile file;
        ASSERT_TRUE(file.Open(sPath.c_str(), CBinaryFile::OPEN_READ));
        EXPECT_FALSE(loaded.SaveLoad(file, false)) << pszCase;
    };
    // The field is set directly, past the checks made on a water file, which is the only way to
    // get such a name into a section here.
    m_Neptune.GetBody(0)->SurfaceTexture = "..\\..\\Save\\x.tga";
    refuses("path in the texture");
    // A good name is put back so that the next refusal can only come from the rectangle.
    m_Neptune.GetBody(0)->SurfaceTexture = "Lake.tga";
    m_Neptune.GetBody(0)->m_aArea[0] = {10, 10, 0, 0};
    refuses("inside-out rectangle");
}

} // namespace

namespace
{

// The name has to be a single file name: no separator of either kind, no drive colon, not empty
// and not one of the two dot names.
TEST(WaterSurfaceName, OnlyBareFileNamesStayInsideTheWaterFolder)
{
    struct SCase
    {
        const char* pszName;
        bool bAccepted;
    };
    // Dots are refused only when they are the whole name, so "..tga" and "a..b.tga" pass.
    // "C:x.tga" has no separator, but on Windows it points to another drive's current folder. A
    // separator at the very end is refused as well.
    const SCase aCases[] = {
        {"WaterSurface.tga", true},
        {"Lake 2.tga", true},
        {"..tga", true},
        {"a..b.tga", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x.tga", false},
        {"..\\x.tga", false},
        {"Sky\\Sun.tga", false},
        {"Sky/Sun.tga", false},
        {"/etc/passwd", false},
        {"\\Data\\x.tga", false},
        {"C:x.tga", false},
        {"x.tga\\", false},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(CWater::IsBareFileName(CStr(c.pszName)), c.bAccepted) << '"' << c.pszName << '"';
}

} // namespace
