// The host's messages about units (types 100 to 108, 113 and 121) as a network client receives
// them: a message of a size that is not its type's, or for an unknown id, is dropped; the others
// land in the units' mirrors or client-side AI (or change a unit's type), on a few units of the
// sample area.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "net/CNetClient.h"
#include "net/CNetworkManager.h"
#include "net/ClientUnitEvents.h"
#include "net/UnitEventMessages.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntitySpawn.h"

#include <array>
#include <vector>

namespace
{
uint32_t s_adwIds[4] = {};
// The units kept for the whole run: the game is deleted at exit, and a unit still counted then is
// only reachable from here.
CEntity* s_apKept[4] = {};

void MakeWorld()
{
    static bool s_bMade = false;
    if (s_bMade)
        return;
    s_bMade = true;
    const char* const apTypes[] = {"Aldor_Knight", "Aldor_Gate", "Tree_LeafWillow"};
    for (int i = 0; i < 3; ++i)
        if (CEntity* pUnit =
                SpawnEntityByName(apTypes[i], i == 2 ? -1 : 1,
                                  CEntity::OnGround(CVector3(70.0f + 8.0f * float(i), 60.0f, 0.0f)),
                                  CMatrix3(), false, false, true, false, false))
        {
            pUnit->AddRef(); // kept for the whole run, whatever the messages do
            s_apKept[i] = pUnit;
            s_adwIds[i] = pUnit->m_dwId;
        }
    CNetworkManager* pNet = Fuzz::Game()->m_pNetworkManager;
    if (pNet->m_pClient == nullptr)
    {
        pNet->m_pClient = new CNetClient;
        pNet->m_pClient->m_bConnected = true;
    }
    // A unit made on the client at LAN speed 1 carries a client-side AI (message 121's reader).
    pNet->m_pClient->m_nLanSpeed = 1;
    if (CEntity* pMirror =
            SpawnEntityByName("Aldor_Knight", 1, CEntity::OnGround(CVector3(70.0f, 70.0f, 0.0f)), CMatrix3(),
                              false, false, true, false, false))
    {
        pMirror->AddRef();
        s_apKept[3] = pMirror;
        s_adwIds[3] = pMirror->m_dwId;
    }
    pNet->m_pClient->m_nLanSpeed = 0;
}

template <size_t N>
void AddEventSeed(const char* pszName, std::array<uint8_t, N> aMessage, int32_t nType)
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
    SClientAIInfo info;
    info.m_fOpacity = 0.5f;
    info.m_dwFlags = caiHAS_AI | caiCAN_MOVE;
    AddEventSeed("update_ai", BuildUpdateAI(s_adwIds[0], info), MSG_UPDATE_AI);
    SClientHealth health;
    health.m_bHidden = 1;
    AddEventSeed("update_soul", BuildUpdateSoul(s_adwIds[1], health), MSG_UPDATE_SOUL);
    AddEventSeed("resource", BuildSetResourceQuantity(s_adwIds[2], 40), MSG_SET_RESOURCE_QUANTITY);
    std::array<uint8_t, 16> aTeam{};
    aTeam[8] = static_cast<uint8_t>(s_adwIds[0]);
    aTeam[9] = static_cast<uint8_t>(s_adwIds[0] >> 8);
    aTeam[10] = static_cast<uint8_t>(s_adwIds[0] >> 16);
    aTeam[12] = 2;
    AddEventSeed("team", aTeam, MSG_SET_TEAM_NUMBER);
    AddEventSeed("hits", aTeam, MSG_SHOW_FLYING_HITS);
    // The gate becomes a wall tower under a new id.
    const int nTower = Fuzz::Game()->m_pUnitDescriptions->GetIndexByName("Aldor_WallTower");
    AddEventSeed("position",
                 BuildSetEntityPosition(s_adwIds[0], CVector3(74.0f, 62.0f, 0.0f),
                                        sepREGISTER_IN_AI_MAP | sepRELEASE_MOVING_REF | sepHIDE),
                 MSG_SET_ENTITY_POSITION);
    const uint8_t abyAddInfo[4] = {20, 64, 0x00, 0x10};
    AddEventSeed("add_info", BuildSetAddInfoForClientAI(s_adwIds[3], abyAddInfo),
                 MSG_SET_ADD_INFO_FOR_CLIENT_AI);
    AddEventSeed("change_type", BuildChangeUnitType(s_adwIds[1], nTower, 0x00F00000), MSG_CHANGE_UNIT_TYPE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    MakeWorld();
    ApplyUnitEvent(pData, nSize);
    return 0;
}
