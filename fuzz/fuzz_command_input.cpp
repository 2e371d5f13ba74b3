// The local player's command input's section of a saved game, read into the running sample game
// with units, which then runs a frame. The input is the section; it is put in its place in a whole
// save of the running game, whose command input holds a selection, groups, a drag target, a lasso
// polygon, rule entries and event places, so the section carries references to resolve. A refused
// file must leave the running game as it was.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "control/CAIInputManager.h"
#include "core/CBinaryFile.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <cstdint>
#include <string>

namespace
{
// The whole save cut around the section.
std::string g_sBefore, g_sAfter;

CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
{
    return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, true, false, false);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    CApp* pApp = Fuzz::Game();
    if (pApp->m_pWorld == nullptr || pApp->m_pWorld->m_pAIRivalManager == nullptr)
        return 0;
    CAIInputManager& input = *GetInputManager(pApp->m_pWorld->m_pAIRivalManager);
    // The game keeps what the command input holds counted; the units stay in the world for the run.
    CEntity* apKnights[3] = {};
    for (int i = 0; i < 3; ++i)
        apKnights[i] = Spawn("Aldor_Knight", input.m_nPlayer, 400.0f + 4.0f * float(i), 380.0f);
    CEntity* pWorker = Spawn("Aldor_Worker", input.m_nPlayer, 412.0f, 384.0f);
    for (CEntity* pKnight : apKnights)
        input.Select(pKnight);
    input.SnapshotSelection();
    for (CEntity* pKnight : apKnights)
        input.AddToGroup(pKnight, 1);
    input.AddToGroup(pWorker, 10);
    if (apKnights[0] != nullptr)
    {
        apKnights[0]->AddRef();
        input.m_pDragTarget = apKnights[0];
    }
    input.m_nCommand = CAIInputManager::COMMAND_RALLY_POINT;
    input.m_aLassoPolygon.Add(SPoint2D{10.0f, 20.0f});
    input.m_aLassoPolygon.Add(SPoint2D{200.0f, 30.0f});
    input.m_aLassoPolygon.Add(SPoint2D{150.0f, 220.0f});
    input.m_fLassoLength = 400.0f;
    if (input.m_aMapEventRules.GetSize() > 0)
    {
        SMapEventEntry* pEntry = new SMapEventEntry;
        pEntry->m_fX = 400.0f;
        pEntry->m_fY = 380.0f;
        pEntry->m_dTime = 1.0;
        input.m_aMapEventRules[0]->m_aEntries.Add(pEntry);
    }
    input.m_aEventPlaces.Add(SEventPlace{400.0f, 380.0f, 1.0});
    input.m_aEventPlaces.Add(SEventPlace{410.0f, 390.0f, 2.0});
    input.m_nFormation = 1;
    pApp->RunOnePass();

    const std::string sPath = Fuzz::Folder() + "/whole.sav";
    if (!pApp->SaveLoadGame(sPath.c_str(), true))
        return 0;
    const std::string sWhole = Fuzz::ReadFile(sPath);
    const size_t nStart = Fuzz::FindSectionMarker(sWhole, "CAIInputManagerStart", 0);
    const size_t nEnd = Fuzz::FindSectionMarker(sWhole, "CAIInputManagerEnd", nStart);
    if (nStart == std::string::npos || nEnd == std::string::npos)
        return 0;
    g_sBefore = sWhole.substr(0, nStart);
    g_sAfter = sWhole.substr(nEnd + 4);
    Fuzz::AddSeed("command-input", sWhole.substr(nStart, nEnd + 4 - nStart));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (g_sBefore.empty())
        return 0;
    std::string sFile = g_sBefore;
    sFile.append(reinterpret_cast<const char*>(pData), nSize);
    sFile += g_sAfter;
    Fuzz::LoadGameAndRun(reinterpret_cast<const uint8_t*>(sFile.data()), sFile.size());
    return 0;
}
