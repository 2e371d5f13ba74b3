// The battle world inside the application: a new game enters the start area, whose file prepares
// the terrain, and the world loads it through the application's host.

#include "AppTestEnvironment.h"

#include "app/CAppConsoleHost.h"
#include "app/CAppWorldHost.h"
#include "core/CConsole.h"
#include "landscape/CLandscape.h"
#include "platform/FileSystem.h"
#include "script/CArea.h"
#include "script/CGlobalWorld.h"
#include "things/CThingGrid.h"
#include "world/CWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An application holding only a world and a strategic map, run from the folder that holds the
// sample Data folder.
class AppWorld : public testing::Test, public CAppFixtureBase
{
protected:
    AppWorld()
    {
        m_pApp->m_pWorld = new CWorld;
        m_pApp->m_pWorld->Init(&m_Host);
        m_pApp->m_pGlobalWorld = new CGlobalWorld;
        m_pApp->m_pGlobalWorld->Init();
    }
    ~AppWorld() override
    {
        delete m_pApp->m_pWorld; // before its host goes
        m_pApp->m_pWorld = nullptr;
    }

    CRunFromGameFolder m_Folder;
    CAppWorldHost m_Host;
};
} // namespace

TEST_F(AppWorld, ANewGameEntersTheStartAreaAndLoadsItsTerrain)
{
    CGlobalWorld& map = *m_pApp->m_pGlobalWorld;
    EXPECT_EQ(map.m_strStartArea, "CastelonTest");
    map.StartNewGame();
    CWorld& world = *m_pApp->m_pWorld;
    ASSERT_TRUE(world.IsLoaded());
    EXPECT_EQ(world.m_pLandscape->GetMapSize(), 1024.0f); // 256 cells of "HScale = 4"
    EXPECT_EQ(world.m_pThingGrid->GetDepth(), 6);
    EXPECT_NE(world.m_pSoundEmitters, nullptr);
    EXPECT_NE(world.m_pAIRivalManager, nullptr);

    const CArea& area = *map.m_pCurrentArea;
    EXPECT_TRUE(area.m_bVisited);
    EXPECT_EQ(area.m_afStartPlace[0], 512.0f);
    EXPECT_EQ(area.m_fStartDirection, 90.0f);
    EXPECT_EQ(area.m_aBoundary.GetSize(), 4);
    EXPECT_TRUE(world.m_strSceneryFile == "Data/Areas/CastelonTest/CastelonTest.scen");

    // Entering again empties the world and loads the area anew.
    EXPECT_TRUE(map.LoadArea("CastelonTest"));
    EXPECT_TRUE(world.IsLoaded());
    EXPECT_NE(world.m_pThingGrid, nullptr);
}

// The area's name becomes part of a path: one that would read a file outside the areas folder is
// refused, and neither the area nor the world changes.
TEST_F(AppWorld, AnAreaNameOutsideTheAreasFolderIsRefused)
{
    CTempFolder folder;
    folder.Write("Data/Areas/Inside/Inside.are", "AREA PARAMETERS\nStartPlace = 1; 2\n");
    folder.Write("Data/Outside/Outside.are", "AREA PARAMETERS\nStartPlace = 3; 4\n");
    folder.Write("Data/Outside.are", "AREA PARAMETERS\nStartPlace = 5; 6\n");
    ASSERT_TRUE(Platform::SetWorkingFolder(folder.Path()));

    CArea area;
    EXPECT_TRUE(area.ReadAreaFile("Inside", true));
    EXPECT_EQ(area.m_afStartPlace[0], 1.0f);
    for (const char* pszName : {"../Outside", "..", "/Outside", "Inside\\..", ""})
    {
        EXPECT_FALSE(area.ReadAreaFile(pszName, false)) << pszName;
        EXPECT_EQ(area.m_afStartPlace[0], 1.0f) << pszName;
    }
    EXPECT_FALSE(m_pApp->m_pWorld->IsLoaded());
}

// An area whose file is missing leaves the world empty and says so on the console.
TEST_F(AppWorld, AnAreaThatCannotBeLoadedIsReportedOnTheConsole)
{
    CAppConsoleHost host;
    m_pApp->m_pConsole = new CConsole; // deleted below, while its host lives
    m_pApp->m_pConsole->Init(&m_pApp->m_Settings, &host);
    CGlobalWorld& map = *m_pApp->m_pGlobalWorld;
    map.m_strStartArea = "NoSuchArea";
    map.StartNewGame();
    EXPECT_FALSE(m_pApp->m_pWorld->IsLoaded());
    const CConsole& console = *m_pApp->m_pConsole;
    bool bReported = false;
    for (int i = 0; i < console.GetLineCount(); ++i)
        bReported |= std::string(console.GetLine(i).GetString()).find("\"NoSuchArea\" cannot be loaded") !=
                     std::string::npos;
    EXPECT_TRUE(bReported);
    delete m_pApp->m_pConsole;
    m_pApp->m_pConsole = nullptr;
}
