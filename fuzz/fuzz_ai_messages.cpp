// The unit AI's and the general proxy's messages from another machine. A client takes the host's
// UpdateAI (102), UpdateGeneral (104) and the walk messages 117 to 122, then steps its mirror once;
// the host takes a client's ReturnResourcesFromBuilding (207) and SetSpeedTogether (217) from slot
// 1. A message of a size that is not its type's, for an unknown id or with a value out of range
// is dropped and changes nothing.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/GeneralMessages.h"
#include "net/NetMessages.h"
#include "net/UnitCommandMessages.h"
#include "net/UnitEventMessages.h"
#include "players/CAIRivalManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "world/CWorld.h"

#include <array>
#include <vector>

namespace
{
CNetServer* s_pServer = nullptr;
CNetClient* s_pClient = nullptr;
CEntity* s_pMirror = nullptr;   // the client's knight with a client-side AI
CEntity* s_pWorkshop = nullptr; // player 1's building on the host
uint32_t s_dwMirror = 0;
uint32_t s_dwWorkshop = 0;

CEntity* Spawn(const char* pszType, int nPlayer, float x, float y)
{
    CEntity* pUnit = SpawnEntityByName(pszType, nPlayer, CEntity::OnGround(CVector3(x, y, 0.0f)), CMatrix3(),
                                       false, false, true, false, false);
    if (pUnit != nullptr)
        pUnit->AddRef(); // kept for the whole run, whatever the messages do
    return pUnit;
}

void UseRole(bool bHost)
{
    CNetworkManager* pNet = Fuzz::Game()->m_pNetworkManager;
    pNet->m_pServer = bHost ? s_pServer : nullptr;
    pNet->m_pClient = bHost ? nullptr : s_pClient;
}

void MakeWorld()
{
    if (s_pServer != nullptr)
        return;
    CNetworkManager* pNet = Fuzz::Game()->m_pNetworkManager;
    delete pNet->m_pServer;
    delete pNet->m_pClient;
    s_pServer = new CNetServer;
    s_pServer->SetSlotPlayer(0, 0);
    s_pServer->SetSlotPlayer(1, 1);
    s_pClient = new CNetClient;
    s_pClient->m_bConnected = true;
    s_pClient->m_nLanSpeed = 1;

    UseRole(true);
    Fuzz::Game()->m_pWorld->m_pAIRivalManager->GetOrCreateGeneral(1, 1);
    s_pWorkshop = Spawn("Aldor_Workshop", 1, 60.0f, 60.0f);
    s_dwWorkshop = s_pWorkshop != nullptr ? s_pWorkshop->m_dwId : 0;
    UseRole(false);
    s_pMirror = Spawn("Aldor_Knight", 1, 70.0f, 70.0f);
    s_dwMirror = s_pMirror != nullptr ? s_pMirror->m_dwId : 0;
}

template <size_t N>
void AddMessageSeed(const char* pszName, std::array<uint8_t, N> aMessage, int32_t nType)
{
    aMessage[1] = static_cast<uint8_t>(nType);
    Fuzz::AddSeed(pszName, aMessage.data(), aMessage.size());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Fuzz::Game();
    MakeWorld();
    SServerWalkTo walk;
    uint8_t byHigh = 0;
    walk.SetFlags(0, true, false, 0);
    walk.SetOwner(-1, byHigh);
    walk.m_wX = 20000;
    walk.m_wY = 21000;
    walk.SetSpeed(5.0f);
    AddMessageSeed("walk_to", BuildWalkTo(s_dwMirror, walk, byHigh), MSG_WALK_TO);
    AddMessageSeed("walk_to_pos", BuildWalkToPos(s_dwMirror, SPackedMapPos{30000, 30000}), MSG_WALK_TO_POS);
    AddMessageSeed("spec_anim", BuildSetSpecWalkAnim(s_dwMirror, 1), MSG_SET_SPEC_WALK_ANIM);
    AddMessageSeed("dead", BuildSetAIDead(s_dwMirror), MSG_SET_AI_DEAD);
    const uint8_t abyAddInfo[4] = {20, 64, 0x00, 0x10};
    AddMessageSeed("add_info", BuildSetAddInfoForClientAI(s_dwMirror, abyAddInfo),
                   MSG_SET_ADD_INFO_FOR_CLIENT_AI);
    SClientAIInfo info;
    info.m_dwFlags = caiHAS_AI | caiCAN_MOVE | caiIDLE;
    AddMessageSeed("update_ai", BuildUpdateAI(s_dwMirror, info), MSG_UPDATE_AI);
    SGeneralState state;
    state.nWood = 100;
    state.nNation = 1;
    state.SetUpgrade(64);
    state.dDayTime = 4000.0;
    AddMessageSeed("update_general", BuildUpdateGeneral(state), MSG_UPDATE_GENERAL);
    AddMessageSeed("speed_together", BuildSetSpeedTogether(true), MSG_SET_SPEED_TOGETHER);
    SUnitCommand refund;
    refund.m_nType = MSG_RETURN_RESOURCES_FROM_BUILDING;
    refund.m_dwUnit = s_dwWorkshop;
    const SUnitCommandMessage message = BuildUnitCommand(refund);
    std::array<uint8_t, 12> aRefund{};
    for (size_t i = 0; i < aRefund.size() && i < message.m_nSize; ++i)
        aRefund[i] = message.m_aBytes[i];
    AddMessageSeed("refund", aRefund, MSG_RETURN_RESOURCES_FROM_BUILDING);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    MakeWorld();
    const int32_t nType = nSize > 1 ? pData[1] : 0;
    if (nType == MSG_RETURN_RESOURCES_FROM_BUILDING || nType == MSG_SET_SPEED_TOGETHER)
    {
        UseRole(true);
        s_pServer->HandleMessage(1, pData, nSize);
        s_pServer->ClearOutbox();
        UseRole(false);
        return 0;
    }
    UseRole(false);
    s_pClient->DispatchMessage(pData, nSize);
    // What arrived steps the mirror once: its walk, speed and altitude come from these bytes.
    if (s_pMirror != nullptr && !s_pMirror->IsRemoved())
        s_pMirror->Update(0.05f, 0.05f);
    s_pClient->ClearOutbox();
    return 0;
}
