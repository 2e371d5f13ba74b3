#include "net/CNetworkManager.h"

#include "control/CCamera.h"
#include "control/ControlServices.h"
#include "core/CoreServices.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/HostReplicator.h"
#include "net/NetCommandDoor.h"
#include "net/NetMessages.h"
#include "net/Session.h"
#include "platform/Matchmaking.h"
#include "players/CAIRivalManager.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

CNetworkManager::CNetworkManager() : m_pServer(nullptr), m_pClient(nullptr)
{
    // The replicator reads the host session of the manager the doors hold, so that one
    // subscription serves every manager made.
    WorldEvents::Subscribe(&GetHostReplicator());
    // Commands posted from now on go through the network's door: to the host on a client.
    InstallNetCommandDoor();
}

CNetworkManager::~CNetworkManager()
{
    delete m_pServer;
    delete m_pClient;
    if (m_pPeer != nullptr)
        m_pPeer->Shutdown();
}

void CNetworkManager::Update()
{
    if (m_pPeer != nullptr)
        m_pPeer->Update();
    UpdateQuickStart();
    UpdateHostStart();
    if (m_pClient != nullptr)
    {
        m_pClient->Update();
        if (IsSessionGame() && g_pCamera != nullptr)
            m_pClient->SendPlayerState(g_pCamera->m_vEye, g_pCamera->m_mBasis);
        return;
    }
    if (m_pServer == nullptr)
        return;
    m_pServer->BeginFrame();
    if (IsSessionGame())
        m_pServer->AdoptComputerPlayers();
    m_pServer->RefreshUnits(ReadWorldClock().dGameTime);
    CWorld* pWorld = g_pWorld;
    if (pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
        m_pServer->SendGeneralStates(pWorld->m_pAIRivalManager->GetGeneralProxy());
    // The game speed asks IsHoldingGame: while a client cannot keep up, the game stands still.
    m_bHoldingGame = IsSessionGame() && m_pServer->FlowControl(g_AppClock.dFrameTime);
    if (IsSessionGame())
        m_pServer->SendStateUpdates(g_AppClock.dFrameTime);
    m_pServer->EndFrame();
}

bool CNetworkManager::RequestCreateEntityOnGround(int32_t nType, int32_t nPlayer, const CVector3& vPosition)
{
    if (m_pClient == nullptr)
        return false;
    const auto aMessage = BuildCreateEntityOnGround(nType, nPlayer, vPosition);
    return m_pClient->Send(MSG_CREATE_ENTITY_ON_GROUND, aMessage.data(),
                           static_cast<int32_t>(aMessage.size()), true);
}
