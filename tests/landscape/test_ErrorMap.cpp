/*
 * Checks the one-byte error codes kept for each terrain vertex: how errors are encoded, how a map
 * of them is patched after an edit, and how codes become split distances. The map tests build a
 * terrain, change heights through the global grid, compute a local variance of the changed
 * rectangle and hand it to g_ErrorMap. The result is then judged by the map's own check, by a full
 * rebuild or by an earlier copy of the codes. Heights, map and parameters are global state, so the
 * edit has to come before Compute, and Compute before any write.
 */
#include "TerrainEdits.h"
#include "TerrainFixture.h"

#include "core/CBinaryFile.h"
#include "landscape/CLocalVariance.h"
#include "landscape/TerrainErrors.h"

#include <cstring>

namespace
{
class ErrorMap : public TerrainTest
{
protected:
    // Raises or lowers every height of the rectangle by a random amount, as a morph would.
    static void EditRect(std::mt19937& random, int x0, int y0, int x1, int y1)
    {
        // The offset runs from -1000 to 1000, and the clamp keeps repeated edits of one vertex
        // inside the 16-bit height range.
        EditHeights(
            SIntRect{x0, y0, x1, y1},
            [&random](int, int, int h)
            { return std::clamp(h + static_cast<int>(random() % 2001) - 1000, -30000, 30000); },
            0);
    }

    static std::vector<uint8_t> Codes()
    {
        // Returns a copy, so a snapshot keeps its values while later calls change the map in
        // place.
        const uint8_t* p = g_ErrorMap.GetCodes();
        return std::vector<uint8_t>(p, p + g_ErrorMap.GetSide() * g_ErrorMap.GetSide());
    }
};
} // namespace

TEST_F(ErrorMap, CodesDecodeToTheirTableValuesAndNeverBelowTheError)
{
    // Codes 19 and 20 lie half a unit apart, while 20 to 29 cover nine units in nine steps: the
    // steps widen as the error grows.
    const std::pair<int, float> aCodes[] = {{0, 0.0f},    {19, 9.5f},      {20, 10.0f},    {29, 19.0f},
                                            {30, 20.01f}, {240, 4220.01f}, {241, 4369.0f}, {255, 65535.0f}};
    for (const auto& [nCode, fError] : aCodes)
        EXPECT_NEAR(DecodeError(nCode), fError, fError * 1e-6f) << nCode;
    // Encoding may only round up. A decoded value below the true error would make a vertex look
    // flatter than it is.
    for (int e = 0; e <= 65535; ++e)
        ASSERT_GE(DecodeError(EncodeError(static_cast<float>(e))), static_cast<float>(e)) << e;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> error(0.0f, 65535.0f);
    for (int i = 0; i < 100000; ++i)
    {
        const float e = error(random);
        ASSERT_GE(DecodeError(EncodeError(e)), e) << e;
    }
    // 9.5 is exactly code 19 and stays there; 9.6 falls between 9.5 and 10, so it takes code 20.
    // Negative input ends at 0.
    EXPECT_EQ(EncodeError(9.5f), 19);
    EXPECT_EQ(EncodeError(9.6f), 20);
    EXPECT_EQ(EncodeError(65535.0f), 255);
    EXPECT_EQ(EncodeError(-3.0f), 0);
}

TEST_F(ErrorMap, AFlatTerrainHasNoErrorAndABumpShowsWhereItSplits)
{
    MakeTerrain(4, [](int, int) { return 250; });
    for (int y = 0; y <= 16; ++y)
        for (int x = 0; x <= 16; ++x)
        {
            // The four map corners are left out, so nothing is claimed about their codes.
            if (!((x == 0 || x == 16) && (y == 0 || y == 16)))
            {
                ASSERT_EQ(g_ErrorMap.GetCode(x, y), 0) << x << ", " << y;
            }
        }
    EXPECT_TRUE(g_ErrorMap.Check(4));

    // A single raised vertex: it strays from the coarse surface that leaves it out by its full height,
    // and so does every larger square holding it; squares elsewhere stay flat.
    MakeTerrain(4, [](int x, int y) { return x == 5 && y == 6 ? 19 : 0; });
    EXPECT_EQ(g_ErrorMap.GetCode(5, 6), EncodeError(19.0f));
    EXPECT_EQ(g_ErrorMap.GetCode(8, 8), EncodeError(19.0f));
    EXPECT_EQ(g_ErrorMap.GetCode(15, 15), 0);
    EXPECT_TRUE(g_ErrorMap.Check(4));
}

TEST_F(ErrorMap, ALocalVarianceOfAnEditedRectangleEqualsAFullRebuild)
{
    for (int nLevels : {4, 6})
    {
        MakeTerrain(nLevels, RandomHills(nLevels), 4);
        const int N = 1 << nLevels;
        std::mt19937 random(static_cast<uint32_t>(nLevels));
        for (int i = 0; i < 40; ++i)
        {
            // The far bounds are exclusive and the start may be the last vertex: with N = 16, x0 =
            // 16 gives x1 = 17, a single column. The rectangle is thus never empty and spans at
            // most nine vertices a side.
            const int x0 = static_cast<int>(random() % (N + 1)), y0 = static_cast<int>(random() % (N + 1));
            const int x1 = std::min(N + 1, x0 + 1 + static_cast<int>(random() % 9));
            const int y1 = std::min(N + 1, y0 + 1 + static_cast<int>(random() % 9));
            EditRect(random, x0, y0, x1, y1);
            CLocalVariance variance;
            ASSERT_TRUE(variance.Compute(x0, y0, x1, y1, nLevels));
            g_ErrorMap.WriteVariance(variance);
            ASSERT_TRUE(g_ErrorMap.Check(nLevels)) << "levels " << nLevels << " edit " << i;
        }
        // With every level in the local variance only the map centre is left to a rebuild.
        const std::vector<uint8_t> aPatched = Codes();
        // Build overwrites the codes, so the patched ones are copied first.
        ASSERT_TRUE(g_ErrorMap.Build());
        std::vector<uint8_t> aBuilt = Codes();
        // Copying the patched centre over the rebuilt one takes that entry out of the comparison.
        // For N = 16 it is index 8 * 17 + 8 = 144.
        aBuilt[static_cast<size_t>(N / 2 * (N + 1) + N / 2)] =
            aPatched[static_cast<size_t>(N / 2 * (N + 1) + N / 2)];
        EXPECT_EQ(aPatched, aBuilt);
        EXPECT_TRUE(g_HeightPyramid.CheckConsistency());
    }
}

TEST_F(ErrorMap, RaisingWithAVarianceAndUndoingItRestoresTheMapExactly)
{
    MakeTerrain(5, RandomHills(3));
    const std::vector<uint8_t> aBefore = Codes();
    std::mt19937 random(9);
    EditRect(random, 7, 9, 20, 15);
    CLocalVariance variance;
    ASSERT_TRUE(variance.Compute(7, 9, 20, 15, 5));
    g_ErrorMap.ApplyVariance(variance);
    const std::vector<uint8_t> aRaised = Codes();
    for (size_t i = 0; i < aBefore.size(); ++i)
        ASSERT_GE(aRaised[i], aBefore[i]);
    // At least one code must really have risen, or the undo below would pass without proving
    // anything.
    EXPECT_NE(aRaised, aBefore);
    // Undoing needs the same variance object that did the raising, with no other write to the map
    // in between.
    g_ErrorMap.ApplyVarianceMarked(variance);
    EXPECT_EQ(Codes(), aBefore);
    // Nothing is marked any more: WriteUnmarked now writes every entry, like WriteVariance.
    g_ErrorMap.WriteUnmarked(variance);
    const std::vector<uint8_t> aUnmarked = Codes();
    g_ErrorMap.WriteVariance(variance);
    EXPECT_EQ(Codes(), aUnmarked);
}

TEST_F(ErrorMap, ALocalVarianceRoundTripsThroughAStreamAndRefusesForeignRectangles)
{
    MakeTerrain(5, RandomHills(4));
    CLocalVariance variance;
    ASSERT_TRUE(variance.Compute(3, 4, 11, 9, 5));
    EXPECT_FALSE(CLocalVariance().Compute(3, 4, 40, 9, 5)); // beyond the grid
    EXPECT_FALSE(CLocalVariance().Compute(3, 4, 11, 9, 6)); // more levels than the grid
    CScratchFolder folder;
    const std::string strPath = (folder / "variance.bin").string();
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_WRITE);
        ASSERT_TRUE(variance.SaveLoad(file, true));
    }
    const std::vector<uint8_t> aSaved = ReadBytes(strPath);
    CLocalVariance loaded;
    {
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        ASSERT_TRUE(loaded.SaveLoad(file, false));
    }
    const std::vector<uint8_t> aBefore = Codes();
    // The loaded variance is written first and the original over it; if no code changes, both
    // carry the same values.
    g_ErrorMap.WriteVariance(loaded);
    const std::vector<uint8_t> aFromLoaded = Codes();
    g_ErrorMap.WriteVariance(variance);
    EXPECT_EQ(Codes(), aFromLoaded);

    // The first rectangle of level 1 (square centres) moved off the grid, a wrong marker, a cut.
    std::vector<uint8_t> aMoved = aSaved;
    const int32_t nFar = 1000;
    // The offset is 4 + 3 * 28 = 88 bytes. A start of 1000 is far outside the 33 vertices a side.
    std::memcpy(&aMoved[4 + 3 * (6 * 4 + 4)], &nFar, 4); // level 1's centres: x0
    const auto refuses = [&](const std::vector<uint8_t>& bytes)
    {
        WriteBytes(strPath, bytes);
        CBinaryFile file(strPath.c_str(), CBinaryFile::OPEN_READ);
        CLocalVariance bad;
        // A refused load must also leave the object with no levels, not half filled.
        return !bad.SaveLoad(file, false) && bad.GetLevels() == 0;
    };
    EXPECT_TRUE(refuses(aMoved));
    std::vector<uint8_t> aMarker = aSaved;
    aMarker.back() ^= 1;
    EXPECT_TRUE(refuses(aMarker));
    EXPECT_TRUE(refuses(std::vector<uint8_t>(aSaved.begin(), aSaved.end() - 7)));
    (void)aBefore;
}

TEST_F(ErrorMap, SplitDistancesGrowWithTheErrorAndTheZoom)
{
    g_fTolerance = 0.011f;
    g_fHeightScale = 0.01f;
    DeriveTerrainParameters();
    ComputeSplitDistances(1.0f, 90.0f);
    // Tolerance 1.1 units: code 2 (1 unit) splits within 128 / 1.21 + 0.5.
    EXPECT_EQ(g_aSplitDistance[0], 0);
    // 128 / 1.21 + 0.5 is about 106.29, which the cast cuts to 106.
    EXPECT_EQ(g_aSplitDistance[2], static_cast<int32_t>(128.0 / (1.1 * 1.1) + 0.5));
    // 65535 units against 1.1 would give about 4.5e11, so the distance stops at the largest 32-bit
    // value instead of wrapping negative.
    EXPECT_EQ(g_aSplitDistance[255], 0x7FFFFFFF); // beyond 2^31
    for (int c = 1; c < 256; ++c)
        ASSERT_GE(g_aSplitDistance[c], g_aSplitDistance[c - 1]);
    const int32_t nAtZoom1 = g_aSplitDistance[10];
    ComputeSplitDistances(2.0f, 60.0f);
    // Code 10 is still below that cap at zoom 1, so growth can show.
    EXPECT_GT(g_aSplitDistance[10], nAtZoom1);
    // No tolerance: every vertex with an error splits at any distance, a flat one never.
    g_fTolerance = 0.0f;
    ComputeSplitDistances(1.0f, 90.0f);
    EXPECT_EQ(g_aSplitDistance[0], 0);
    EXPECT_EQ(g_aSplitDistance[1], 0x7FFFFFFF);
    // The tolerance and scale are globals that outlive this test, hence the reset as its last
    // step.
    ResetTerrainParameters();
}
