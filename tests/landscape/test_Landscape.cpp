/*
 * Runs the landscape through the life of an area: loading from a landscape file or a picture,
 * rebuilding by console command, saving and loading a game, and parking in a snapshot. The fixture
 * makes a scratch folder the working folder and lays out areas in it; MakeArea writes an area's
 * files, and SelectArea points the landscape at them, which must come before LoadArea. Raise then
 * records edits that Save turns into bytes, and Load feeds those or altered bytes back. The
 * terrain itself sits in globals shared with the landscape object, so the tests compare copies of
 * it.
 */
#include "TerrainEdits.h"
#include "TerrainFixture.h"

#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "landscape/CLandscapeData.h"
#include "platform/FileSystem.h"

#include <cstring>

namespace
{
// An area folder "Data/Areas/<name>/" in a scratch folder that is the working folder meanwhile, so
// that the saved-game section finds the area where the program keeps its areas.
class Landscape : public TerrainTest
{
protected:
    void SetUp() override
    {
        // The old folder has to be read before the change, as TearDown needs it to go back.
        // Everything below uses relative paths, so the change also precedes the landscape's Init.
        m_strOldFolder = Platform::GetWorkingFolder();
        ASSERT_TRUE(Platform::SetWorkingFolder(m_Folder.Path().string()));
        m_Console.Init(nullptr, nullptr);
        m_Console.Execute("Debug 1"); // the landscape's entries are for developers
        m_Landscape.Init(&m_Console);
    }
    void TearDown() override
    {
        // The terrain goes while the scratch folder is still the working folder. Leaving that
        // folder here, before the members are destroyed, matters on platforms that will not remove
        // a process's current folder.
        TerrainTest::TearDown();
        Platform::SetWorkingFolder(m_strOldFolder);
    }

    static std::string AreaBase(const std::string& strName)
    {
        // A stem without an ending: "Hills" gives "Data/Areas/Hills/Hills", to which callers add
        // "-HM.tga", ".land" or ".are".
        return "Data/Areas/" + strName + "/" + strName;
    }

    // An area with a picture of a hill and, unless told otherwise, its area file.
    void MakeArea(const std::string& strName, int nSide, int nPeak, bool bAreaFile = true)
    {
        const std::string strBase = AreaBase(strName);
        WriteBytes(m_Folder / (strBase + "-HM.tga"),
                   MakeTga(nSide, nSide, 8,
                           [nSide, nPeak](int x, int y)
                           {
                               // The grey value falls by 3 per step of |dx| + |dy| from the peak,
                               // down to a floor of 20. For side 65 and peak 200 the top lies at
                               // (32, 21) and the floor is reached 60 steps away. The centre is
                               // off the diagonal, so swapped axes would show.
                               const int d = std::abs(x - nSide / 2) + std::abs(y - nSide / 3);
                               return static_cast<uint8_t>(std::max(20, nPeak - 3 * d));
                           }));
        if (bAreaFile)
            WriteBytes(m_Folder / (strBase + ".are"), {'A'});
    }
    void SelectArea(const std::string& strName)
    {
        // The reset comes first so that it cannot undo the names and the scale set after it, and
        // OnParametersRead comes last so that it sees them. With 2 units per cell, 64 cells make a
        // map size of 128.
        m_Landscape.ResetParameters();
        m_Landscape.m_strLandFile = (AreaBase(strName) + ".land").c_str();
        m_Landscape.m_strHeightMapFile = (AreaBase(strName) + "-HM.tga").c_str();
        g_fGridScale = 2.0f;
        m_Landscape.OnParametersRead();
    }
    bool LandExists(const std::string& strName) const
    {
        return std::filesystem::exists(m_Folder / (AreaBase(strName) + ".land"));
    }
    bool ConsoleSaid(const char* pszText) const
    {
        // Searches all the lines the console still holds, so a text printed earlier in the same
        // test also counts.
        for (int i = 0; i < m_Console.GetLineCount(); ++i)
            if (std::strstr(m_Console.GetLine(i).GetString(), pszText) != nullptr)
                return true;
        return false;
    }

    // Raises the heights of the rectangle as a morph would (recorded), keeping the pyramid and the
    // error map up to date.
    static void Raise(int x0, int y0, int x1, int y1, int nBy)
    {
        // The rectangle's end is exclusive: x1 = 65 on a side of 65 vertices reaches the last one,
        // 64. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(EditHeights(
            SIntRect{x0, y0, x1, y1}, [nBy](int, int, int h) { return h + nBy; }, g_LandHeader.m_nPageLevel));
    }
    static std::vector<int16_t> Heights()
    {
        return std::vector<int16_t>(g_pHeights, g_pHeights + g_nHeightSide * g_nHeightSide);
    }

    std::vector<uint8_t> Save()
    {
        {
            // The inner block destroys the file object before the bytes are read back, so nothing
            // is left waiting in its buffer.
            CBinaryFile file("save.bin", CBinaryFile::OPEN_WRITE);
            EXPECT_TRUE(m_Landscape.SaveLoad(file, true));
        }
        return ReadBytes(m_Folder / "save.bin");
    }
    bool Load(const std::vector<uint8_t>& bytes)
    {
        WriteBytes(m_Folder / "save.bin", bytes);
        CBinaryFile file("save.bin", CBinaryFile::OPEN_READ);
        return m_Landscape.SaveLoad(file, false);
    }

    CScratchFolder m_Folder;
    std::string m_strOldFolder;
    CConsole m_Console;
};
} // namespace

TEST_F(Landscape, AnAreaWithOnlyAPictureWritesItsLandFileAndReadsItNextTime)
{
    MakeArea("Hills", 65, 200);
    SelectArea("Hills");
    // No landscape file exists yet, so this load builds from the picture and writes the file that
    // the next load takes.
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    EXPECT_TRUE(m_Landscape.IsLoaded());
    EXPECT_TRUE(LandExists("Hills"));
    EXPECT_FLOAT_EQ(m_Landscape.GetMapSize(), 128.0f);
    EXPECT_NE(m_Landscape.m_pMorphManager, nullptr);
    const std::vector<int16_t> aFirst = Heights();

    // A new picture is not looked at while the landscape file is there...
    MakeArea("Hills", 65, 120);
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    EXPECT_EQ(Heights(), aFirst);
    // ...until "RebuildLand" asks for it, which writes the file anew.
    m_Console.Execute("RebuildLand");
    EXPECT_TRUE(ConsoleSaid("Done."));
    EXPECT_TRUE(m_Landscape.IsLoaded());
    EXPECT_NE(Heights(), aFirst);
    const std::vector<int16_t> aSecond = Heights();
    // Dropping the terrain shows that the second heights are in the rewritten file and not merely
    // in memory.
    m_Landscape.FreeData();
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    EXPECT_EQ(Heights(), aSecond);
}

TEST_F(Landscape, WithoutFilesOrWithADamagedFileNothingIsLoaded)
{
    SelectArea("Nowhere");
    EXPECT_FALSE(m_Landscape.LoadArea(false, false));
    EXPECT_FALSE(m_Landscape.IsLoaded());
    // "RebuildLand" without a picture empties the map and still says it is done.
    MakeArea("Hills", 33, 200);
    SelectArea("Hills");
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    // The landscape file written by the first load stays on disk, and the end of the test damages
    // that one. With the picture gone, the rebuild has nothing to build from.
    std::filesystem::remove(m_Folder / (AreaBase("Hills") + "-HM.tga"));
    m_Console.Execute("RebuildLand");
    EXPECT_TRUE(ConsoleSaid("Done."));
    EXPECT_FALSE(m_Landscape.IsLoaded());
    EXPECT_EQ(m_Landscape.GetMapSize(), 0.0f);
    EXPECT_EQ(m_Landscape.GetHeight(CVector3(10, 10, 0)), -1.0f);
    // A damaged landscape file is refused with the file's name and the reason.
    std::vector<uint8_t> land = ReadBytes(m_Folder / (AreaBase("Hills") + ".land"));
    land.resize(land.size() / 2);
    WriteBytes(m_Folder / (AreaBase("Hills") + ".land"), land);
    EXPECT_FALSE(m_Landscape.LoadArea(false, false));
    EXPECT_FALSE(m_Landscape.IsLoaded());
    EXPECT_EQ(g_pHeights, nullptr);
    EXPECT_TRUE(ConsoleSaid("Hills.land"));
}

TEST_F(Landscape, ASavedGameCarriesExactlyTheChangedHeights)
{
    MakeArea("Hills", 65, 200);
    SelectArea("Hills");
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    // The first two rectangles overlap at x 10 to 13, y 6 to 8, where heights end up 350 - 90 =
    // 260 higher. Applying a stored change twice or losing one would show there. The third touches
    // the far corner of the grid.
    Raise(3, 4, 20, 9, 350);
    Raise(10, 6, 14, 30, -90);
    Raise(60, 60, 65, 65, 1000);
    g_fTolerance = 0.05f;
    m_Landscape.m_nStageA = 1;
    const std::vector<int16_t> aEdited = Heights();
    const std::vector<uint8_t> aCodes(g_ErrorMap.GetCodes(), g_ErrorMap.GetCodes() + 65 * 65);
    const std::vector<uint8_t> saved = Save();
    EXPECT_EQ(m_Landscape.m_nSaveCount, 1);

    // Terrain, parameters and stage are cleared, so the load has to find the area by the name in
    // the save and take the rest from there too.
    m_Landscape.FreeData();
    m_Landscape.ResetParameters();
    m_Landscape.m_nStageA = -1;
    ASSERT_TRUE(Load(saved));
    EXPECT_TRUE(m_Landscape.IsLoaded());
    EXPECT_EQ(Heights(), aEdited);
    EXPECT_EQ(std::vector<uint8_t>(g_ErrorMap.GetCodes(), g_ErrorMap.GetCodes() + 65 * 65), aCodes);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
    EXPECT_FLOAT_EQ(g_fTolerance, 0.05f);
    EXPECT_FLOAT_EQ(m_Landscape.GetMapSize(), 128.0f);
    EXPECT_EQ(m_Landscape.m_nStageA, 1);
    // The loaded game saves the same changes again.
    const std::vector<uint8_t> again = Save();
    m_Landscape.FreeData();
    ASSERT_TRUE(Load(again));
    EXPECT_EQ(Heights(), aEdited);
}

TEST_F(Landscape, ASavedGameChoosesNoFilesAndWritesNone)
{
    MakeArea("Hills", 33, 200);
    SelectArea("Hills");
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    Raise(1, 1, 5, 5, 100);
    const std::vector<uint8_t> saved = Save();
    const size_t nName = 4 + 4; // marker, then the name's length
    // Confirms the layout that withName relies on: 4 bytes of marker, 4 of length, then five
    // letters, so the rest of the save starts at byte 13.
    ASSERT_EQ(std::string(saved.begin() + nName, saved.begin() + nName + 5), "Hills");

    // Loading without the landscape file rebuilds the terrain in memory only.
    std::filesystem::remove(m_Folder / (AreaBase("Hills") + ".land"));
    ASSERT_TRUE(Load(saved));
    EXPECT_FALSE(LandExists("Hills"));

    // Names that are no plain name of an existing area are refused before any file is opened.
    const auto withName = [&](const std::string& strName)
    {
        // Replaces the name and its length together and leaves the remainder untouched, so a
        // refusal is due to the name. The length is stored low byte first.
        std::vector<uint8_t> bytes(saved.begin(), saved.begin() + 4);
        const size_t nLength = strName.size();
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(nLength >> (8 * i)));
        bytes.insert(bytes.end(), strName.begin(), strName.end());
        bytes.insert(bytes.end(), saved.begin() + nName + 5, saved.end());
        return bytes;
    };
    // Putting the same name back must load, which shows that the patching itself does no harm.
    ASSERT_TRUE(Load(withName("Hills")));
    MakeArea("NoAreaFile", 33, 100, false);
    // "Hills/../Hills" and the full path both lead to an area that exists, so looking for the file
    // is not enough: the form of the name must be refused. NoAreaFile has a picture but no ".are"
    // file.
    for (const std::string& strName : {std::string("../Hills"), std::string("Hills/../Hills"),
                                       (m_Folder / "Data/Areas/Hills/Hills").string(), std::string(""),
                                       std::string("Elsewhere"), std::string("NoAreaFile")})
        EXPECT_FALSE(Load(withName(strName))) << strName;
    EXPECT_FALSE(LandExists("NoAreaFile"));
}

TEST_F(Landscape, StoredValuesOutsideTheGridFailTheLoad)
{
    MakeArea("Hills", 33, 200);
    SelectArea("Hills");
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    Raise(2, 3, 7, 9, 100);
    const std::vector<uint8_t> saved = Save();
    // marker, name, 3 floats, 2 stages, blend colour, blend float, then the rectangle count.
    const size_t nScales = 4 + 4 + 5, nCount = nScales + 12 + 8 + 4 + 4, nRect = nCount + 4;
    // Overwrites 4 bytes in a copy of the valid save, so each case has one wrong value. With a
    // five-letter name the offsets are 13 for the scales, 41 for the count and 45 for the first
    // rectangle.
    const auto patched = [&](size_t nOffset, int32_t nValue)
    {
        std::vector<uint8_t> bytes = saved;
        std::memcpy(&bytes[nOffset], &nValue, 4);
        return bytes;
    };
    int32_t nStored = 0;
    std::memcpy(&nStored, &saved[nCount], 4);
    // Guards the offsets: were the layout different, the patches would hit other fields and the
    // cases would prove nothing.
    ASSERT_EQ(nStored, 1);
    // A NaN makes every ordered comparison false, so a test such as "scale <= 0" lets it through
    // and it needs a case of its own.
    const float fNan = NAN, fZero = 0.0f;
    int32_t nNan = 0, nZeroScale = 0;
    std::memcpy(&nNan, &fNan, 4);
    std::memcpy(&nZeroScale, &fZero, 4);
    // A rectangle is stored as x0, y0, x1, y1. The side is 33, so x1 = 34 is one too far, and y0 =
    // 9 meets the stored y1 = 9, which leaves no rows. The last case loses the closing marker and
    // 5 bytes before it.
    const std::pair<std::vector<uint8_t>, const char*> aCases[] = {
        {patched(nRect + 8, 34), "x1 beyond the grid"},
        {patched(nRect, -1), "x0 below 0"},
        {patched(nRect + 4, 9), "an empty rectangle"},
        {patched(nCount, 100000), "more rectangles than the save holds"},
        {patched(nCount, -3), "a negative count"},
        {patched(nScales, nNan), "a grid scale that is not a number"},
        {patched(nScales + 4, nZeroScale), "a height scale of 0"},
        {patched(saved.size() - 4, 0), "a wrong marker after the heights"},
        {std::vector<uint8_t>(saved.begin(), saved.end() - 9), "cut short"},
    };
    for (const auto& [bytes, pszWhat] : aCases)
        EXPECT_FALSE(Load(bytes)) << pszWhat;
    EXPECT_TRUE(Load(saved));
}

TEST_F(Landscape, ASnapshotParksTheTerrainWithoutCopyingAndBringsItBack)
{
    MakeArea("Hills", 65, 200);
    SelectArea("Hills");
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    Raise(5, 5, 9, 9, 77);
    // The address is kept to compare later: getting the same one back proves that the heights were
    // handed over and not copied.
    const int16_t* pHeights = g_pHeights;
    const CVector3 p(40.5f, 21.3f, 0.0f);
    const float fHeight = m_Landscape.GetHeight(p);
    float t = 0.0f;
    ASSERT_TRUE(m_Landscape.IntersectRay(CVector3(40, 20, 500), CVector3(41, 22, -500), t, nullptr));

    CLandscapeData data;
    m_Landscape.StoreToSnapshot(&data);
    // Parking takes the terrain out of the landscape, so queries must answer as for an empty map:
    // -1 for a height and no hit for the ray that struck before.
    EXPECT_FALSE(m_Landscape.IsLoaded());
    EXPECT_EQ(g_pHeights, nullptr);
    EXPECT_FALSE(g_HeightPyramid.IsBuilt());
    EXPECT_EQ(m_Landscape.GetHeight(p), -1.0f);
    EXPECT_FALSE(m_Landscape.IntersectRay(CVector3(40, 20, 500), CVector3(41, 22, -500), t, nullptr));
    EXPECT_EQ(m_Landscape.m_pMorphManager, nullptr);

    m_Landscape.RestoreFromSnapshot(&data);
    EXPECT_TRUE(m_Landscape.IsLoaded());
    EXPECT_EQ(g_pHeights, pHeights);
    // Restoring empties the snapshot, so the arrays have one owner again and will not be freed
    // twice.
    EXPECT_FALSE(data.IsFull());
    EXPECT_EQ(m_Landscape.GetHeight(p), fHeight);
    EXPECT_TRUE(m_Landscape.CheckPyramid());
    EXPECT_TRUE(m_Landscape.CheckErrorMap());
    EXPECT_NE(m_Landscape.m_pMorphManager, nullptr);
    // The changed rectangles came back too: a save carries them.
    EXPECT_TRUE(g_HeightField.HasChanges());

    // A snapshot deleted while full frees what it holds.
    auto pParked = std::make_unique<CLandscapeData>();
    m_Landscape.StoreToSnapshot(pParked.get());
    EXPECT_TRUE(pParked->IsFull());
    pParked.reset();
    EXPECT_FALSE(m_Landscape.IsLoaded());
}

TEST_F(Landscape, WithoutALayerHostAnAreaIsTerrainAlone)
{
    // Remembers the host and takes it away for this test. The destructor puts it back even when an
    // ASSERT leaves the test early, and it runs before TearDown. The member's initializer reads
    // the link before the constructor body clears it.
    struct SNoLayerHost
    {
        CTerrainLayerHost* m_pHost = g_LandscapeLinks.pLayerHost;
        SNoLayerHost() { g_LandscapeLinks.pLayerHost = nullptr; }
        ~SNoLayerHost() { g_LandscapeLinks.pLayerHost = m_pHost; }
    } noLayerHost;
    MakeArea("Hills", 65, 200);
    SelectArea("Hills");
    ASSERT_TRUE(m_Landscape.LoadArea(false, false));
    EXPECT_EQ(m_Landscape.m_pMorphManager, nullptr);
    EXPECT_EQ(m_Landscape.m_pBitmapMorphManager, nullptr);
    EXPECT_EQ(m_Landscape.m_pMorphScheduler, nullptr);
    // The lightmap calls must do without a host: the check passes, and the update leaves the stage
    // at -1.
    EXPECT_TRUE(m_Landscape.CheckLightmap());
    m_Landscape.UpdateLightmapStages();
    EXPECT_EQ(m_Landscape.m_nStageA, -1);
    Raise(5, 5, 9, 9, 77);
    const std::vector<int16_t> aRaised = Heights();

    // The section holds the terrain only, and reads back.
    const std::vector<uint8_t> saved = Save();
    ASSERT_FALSE(saved.empty());
    // Takes the edit back so that the terrain differs from the save by 77 in that rectangle. The
    // load then has something to restore, and it does so over a terrain that is still loaded.
    Raise(5, 5, 9, 9, -77);
    EXPECT_TRUE(Load(saved));
    EXPECT_EQ(Heights(), aRaised);

    // Parked and brought back without a lightmap storage of its own.
    CLandscapeData data;
    m_Landscape.StoreToSnapshot(&data);
    EXPECT_EQ(data.m_pLightmaps, nullptr);
    m_Landscape.RestoreFromSnapshot(&data);
    EXPECT_TRUE(m_Landscape.IsLoaded());
    EXPECT_EQ(Heights(), aRaised);
}
