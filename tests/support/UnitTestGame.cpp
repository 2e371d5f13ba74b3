#include "support/UnitTestGame.h"

#include "app/CApp.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

namespace
{
double s_dGameTime = 0.0;

void ReadTestClock(SWorldClock& clock)
{
    clock = SWorldClock{};
    clock.dGameTime = s_dGameTime;
    clock.dAppTime = s_dGameTime;
}
} // namespace

CUnitTestGame::CUnitTestGame()
{
    m_Settings.SetBool("Debug/SkipMenu", true);
    m_pApp->m_pfnStartSeed = [] { return START_SEED; };
    m_bStarted = Start();
    SetRandomSeed(START_SEED);
    s_dGameTime = 0.0;
    m_Clock.emplace(ReadTestClock);
}

CUnitTestGame::~CUnitTestGame()
{
    if (m_pApp != nullptr && m_pApp->m_pNetworkManager != nullptr)
        MakeSinglePlayer();
}

CEntity* CUnitTestGame::Spawn(const char* pszType, int nPlayer, float x, float y)
{
    return SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(), false,
                             false, true, false, false);
}

void CUnitTestGame::MakeSinglePlayer()
{
    CNetworkManager* pNet = m_pApp->m_pNetworkManager;
    delete pNet->m_pServer;
    delete pNet->m_pClient;
    pNet->m_pServer = nullptr;
    pNet->m_pClient = nullptr;
}

CNetServer* CUnitTestGame::MakeHost()
{
    MakeSinglePlayer();
    CNetServer* pServer = new CNetServer;
    for (int nSlot = 0; nSlot < 3; ++nSlot)
        pServer->SetSlotPlayer(nSlot, nSlot);
    // The three slots are in use, the two after the host's held by people: a game the host shares.
    pServer->m_ServerInfo.m_dwPlayers = 3;
    m_pApp->m_pNetworkManager->m_pServer = pServer;
    return pServer;
}

CNetClient* CUnitTestGame::MakeClient()
{
    MakeSinglePlayer();
    CNetClient* pClient = new CNetClient;
    pClient->m_bConnected = true;
    m_pApp->m_pNetworkManager->m_pClient = pClient;
    return pClient;
}

void CUnitTestGame::SetGameTime(double dTime)
{
    s_dGameTime = dTime;
}

void CUnitTestGame::ClearArea(float x, float y, float fHalf)
{
    SBoundingBox box;
    box.AddPoint(CVector3(x - fHalf, y - fHalf, -1.0e6f));
    box.AddPoint(CVector3(x + fHalf, y + fHalf, 1.0e6f));
    // Collected first: deleting changes the grid the query walks. Each is held while the others go,
    // since deleting a building also lets go of the parts hung on it, which may be in the list too.
    std::vector<CEntity*> aFound;
    {
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            pThing->AddRef();
            aFound.push_back(static_cast<CEntity*>(pThing));
        }
    }
    for (CEntity* pEntity : aFound)
        if (!pEntity->IsRemoved())
            pEntity->Delete();
    for (CEntity* pEntity : aFound)
        pEntity->Release();
}
