// The computer players' root's section of a saved game (after the unit type list whose remap its
// respawn records are read through), loaded into a fresh root of the sample game, then run for a
// few ticks (as a client) and saved again when it loaded, so whatever a damaged file gave is exercised:
// generals, alliances, pending units, hero respawns and the line-of-sight cache (present or, as in
// older saves, absent).

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "players/CAIRivalManager.h"
#include "support/RivalManagerSection.h"
#include "units/CUnitDescriptionManager.h"

#include <string>

namespace
{
SHeroRespawnInfo SeedHero(double dTime, int nPlayer)
{
    SHeroRespawnInfo info;
    info.m_dTimeLeft = dTime;
    info.m_nUnitType = Fuzz::Game()->m_pUnitDescriptions->GetIndexByName("Aldor_Knight");
    info.m_nLevel = 2;
    info.m_nExperience = 900;
    info.m_nPlayer = nPlayer;
    info.m_nHitPoints = 150;
    return info;
}

// bLineOfSightCache false writes the older form, which has no cache.
std::string MakeSeed(bool bLineOfSightCache)
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_root.sav";
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        Fuzz::Game()->m_pUnitDescriptions->SaveLoad(file, true);
        WriteRivalManagerSection(file, {{1, 1, true}, {2, 3, false}},
                                 {SeedHero(0.01, 1), SeedHero(0.5, 2), SeedHero(3.0, 1)}, {{1, 2}, {3, 0}},
                                 CAIRivalManager::STRATEGIC_PERIOD, bLineOfSightCache);
        file.Close();
    }
    return Fuzz::ReadFile(sPath);
}

// A root as the game saves it today, its line-of-sight cache holding pairs part way through a period.
std::string MakeCacheSeed()
{
    const std::string sPath = Fuzz::Folder() + "/seed_ai_root_cache.sav";
    {
        CAIRivalManager manager;
        CLineOfSightCache& cache = manager.GetLineOfSightCache();
        cache.InsertIds(12, 5, 1);
        cache.InsertIds(7, 30, 0);
        cache.InsertIds(0x80000001u, 2, 1);
        cache.Tick(0.4f);
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_WRITE);
        Fuzz::Game()->m_pUnitDescriptions->SaveLoad(file, true);
        manager.SaveLoad(file, true);
        file.Close();
    }
    return Fuzz::ReadFile(sPath);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::Game();
    Fuzz::AddSeed("ai-root", MakeSeed(true));
    Fuzz::AddSeed("ai-root-older", MakeSeed(false));
    Fuzz::AddSeed("ai-root-cache", MakeCacheSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    CApp* pApp = Fuzz::Game();
    pApp->m_nLoadedVersion = 1 | 2 | 4 | 8; // read as today's saved games are
    const std::string sPath = Fuzz::WriteFile("input_ai_root.sav", pData, nSize);
    CAIRivalManager manager;
    bool bLoaded = false;
    {
        CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
        bLoaded = pApp->m_pUnitDescriptions->SaveLoad(file, false) && manager.SaveLoad(file, false);
    }
    if (!bLoaded)
        return 0;
    // As a client: the records run out and go without putting heroes into the shared world, which
    // would grow with every input.
    CNetworkManager* pNet = pApp->m_pNetworkManager;
    pNet->m_pClient = new CNetClient;
    for (int i = 0; i < 3; ++i)
        manager.Update(0.25f);
    delete pNet->m_pClient;
    pNet->m_pClient = nullptr;
    const std::string sOut = Fuzz::Folder() + "/output_ai_root.sav";
    CBinaryFile file(sOut.c_str(), CBinaryFile::OPEN_WRITE);
    manager.SaveLoad(file, true);
    file.Close();
    return 0;
}
