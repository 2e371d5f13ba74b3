#pragma once

// What the strategic map and mission script tests share: the script test bed's private working
// folder, filled with a small campaign (areas A, B and C linked, a link to no area, folders the
// scan takes and skips), and a game state's clock that the test moves.

#include "ScriptTestBed.h"
#include "support/FakeAppHost.h"

#include "core/AppHost.h"
#include "script/CGlobalWorld.h"
#include "script/ScriptServices.h"

// An application whose game state has a clock.
class CClockAppHost : public CFakeAppHost
{
public:
    CStateClock* GetState() const override { return &m_Clock; }
    CStateClock* GetStateOfKind(int nKind) const override { return nKind == askGAME ? &m_Clock : nullptr; }

    mutable CStateClock m_Clock{true};
};

class CampaignTestBed : public ScriptTestBed
{
protected:
    void SetUp() override
    {
        ScriptTestBed::SetUp();
        m_pOldHost = g_pAppHost;
        g_pAppHost = &m_Host;
        m_Host.m_Clock.m_dDayTimeSpeed = 1.0;
        m_pOldMap = g_pGlobalWorld;
        WriteCampaign();
    }
    void TearDown() override
    {
        g_pGlobalWorld = m_pOldMap;
        g_pAppHost = m_pOldHost;
        ScriptTestBed::TearDown();
    }

    // A: the start area; B and C linked to it through the file; a dangling link; D found by the
    // scan, E without its ".land" and "menu" never taken.
    void WriteCampaign() const
    {
        m_Folder.Write("Data/Areas/GlobalWorld.dat", R"(Area
{
    Name = "A"
    MaxPlayers = 1
    Links { Link = "B"  Link = "Dangling" }
}
Area
{
    Name = "B"
    TownType = "Fort"
    MapColor = "Data\Maps\B.tga"
    MapBW = "Data\Maps\BBW.tga"
    MapRotated = 90
    Invasions
    {
        SmallInvasionPeriod = 30
        BigInvasionGroupSize = 20
    }
    Stones { Life = 2 }
    Links { Link = "A"  Link = "C" }
}
Area
{
    Name = "C"
}
)");
        const std::string strArea =
            "AREA PARAMETERS\nMaxPlayers = 1\nStartPlace = 100; 100\nStartTime = 8\n"
            "MinCameraAbsoluteHeight = 20\nMaxCameraAbsoluteHeight = 200\n"
            "Boundary = 0; 0\nBoundary = 500; 0\nBoundary = 500; 500\nBoundary = 0; 500\n";
        for (const char* pszName : {"A", "B", "C"})
            m_Folder.Write(std::string("Data/Areas/") + pszName + "/" + pszName + ".are", strArea);
        m_Folder.Write("Data/Areas/B/B.land", "");
        m_Folder.Write("Data/Areas/D/D.are", "AREA PARAMETERS\nMaxPlayers = 4\nStartPlace = 5; 5\n");
        m_Folder.Write("Data/Areas/D/D.land", "");
        m_Folder.Write("Data/Areas/E/E.are", "AREA PARAMETERS\nMaxPlayers = 4\n");
        m_Folder.Write("Data/Areas/menu/menu.are", "AREA PARAMETERS\nMaxPlayers = 4\n");
        m_Folder.Write("Data/Areas/menu/menu.land", "");
        Platform::FlushPathCache();
    }

    CClockAppHost m_Host;

private:
    IAppHost* m_pOldHost = nullptr;
    CGlobalWorld* m_pOldMap = nullptr;
};
