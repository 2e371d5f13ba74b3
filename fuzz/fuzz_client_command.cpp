// A unit command as a client's message reaches the host: the first byte is the sending slot, the
// rest the message. The host judges it and acts only on what it accepts, on a small world of
// units of three players, a neutral one and a gate; what an input took away is made again and the
// orders it gave are dropped, so that the world stays the same size across inputs.

#include "FuzzSupport.h"
#include "app/CApp.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/UnitCommandMessages.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"

#include <vector>

namespace
{
struct SFuzzUnit
{
    const char* m_pszType;
    int m_nPlayer;
    float x, y;
    CEntity* m_pUnit;
};

SFuzzUnit s_aUnits[] = {
    {"Aldor_Knight", 1, 80.0f, 50.0f, nullptr}, {"Aldor_Worker", 1, 84.0f, 50.0f, nullptr},
    {"Aldor_Knight", 2, 90.0f, 50.0f, nullptr}, {"Aldor_Knight", -1, 94.0f, 50.0f, nullptr},
    {"Aldor_Gate", 1, 70.0f, 70.0f, nullptr},   {"Aldor_Gate", 2, 90.0f, 70.0f, nullptr},
};

CNetServer* Server()
{
    CApp* pGame = Fuzz::Game();
    CNetworkManager* pNet = pGame->m_pNetworkManager;
    if (pNet->m_pServer == nullptr)
    {
        pNet->m_pServer = new CNetServer;
        for (int nSlot = 0; nSlot < 3; ++nSlot)
            pNet->m_pServer->SetSlotPlayer(nSlot, nSlot);
    }
    return pNet->m_pServer;
}

void MakeWorld()
{
    for (SFuzzUnit& unit : s_aUnits)
    {
        if (unit.m_pUnit != nullptr && !unit.m_pUnit->IsRemoved())
        {
            unit.m_pUnit->CancelOrders();
            continue;
        }
        if (unit.m_pUnit != nullptr)
            unit.m_pUnit->Release();
        unit.m_pUnit = SpawnEntityByName(unit.m_pszType, unit.m_nPlayer,
                                         CEntity::OnGround(CVector3(unit.x, unit.y, 0.0f)), CMatrix3(), false,
                                         false, true, false, false);
        if (unit.m_pUnit != nullptr)
            unit.m_pUnit->AddRef();
    }
}

void AddCommandSeed(const char* pszName, SUnitCommand command, int nUnit)
{
    command.m_dwUnit = s_aUnits[nUnit].m_pUnit != nullptr ? s_aUnits[nUnit].m_pUnit->m_dwId : 0;
    const SUnitCommandMessage message = BuildUnitCommand(command);
    std::vector<uint8_t> aInput(1, 1); // from slot 1
    aInput.insert(aInput.end(), message.m_aBytes.begin(), message.m_aBytes.begin() + long(message.m_nSize));
    aInput[2] = static_cast<uint8_t>(command.m_nType);
    Fuzz::AddSeed(pszName, aInput.data(), aInput.size());
}
// The orders the player's command input sends from a client: a right click on the ground (go, a
// waiting patrol appended, an attack on the ground), on an enemy (attack, an armed spell), on a
// worker's site (build, then its work place appended), and the buttons (stop appended, hold
// position, the gate, a rally point, abandon, demolish, an upgrade).
void AddPlayerOrderSeeds()
{
    const uint32_t dwEnemy = s_aUnits[2].m_pUnit != nullptr ? s_aUnits[2].m_pUnit->m_dwId : 0;
    const uint32_t dwGate = s_aUnits[4].m_pUnit != nullptr ? s_aUnits[4].m_pUnit->m_dwId : 0;
    const auto point = [](int nBehaviour, uint8_t byAppend, int nHeading, int nSpell)
    {
        SUnitCommand c;
        c.m_nType = MSG_SET_NEW_BEHAVIOR2;
        c.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
        c.m_byAppend = byAppend;
        c.m_afPoint[0] = 96.5f;
        c.m_afPoint[1] = 61.25f;
        c.m_afPoint[2] = 12.0f;
        c.m_nValue = nHeading;
        c.m_nExtra = nSpell;
        return c;
    };
    const auto onEntity = [](int nBehaviour, uint32_t dwTarget, uint8_t byAppend, int nSpell)
    {
        SUnitCommand c;
        c.m_nType = MSG_SET_NEW_BEHAVIOR4;
        c.m_byBehaviour = static_cast<uint8_t>(nBehaviour);
        c.m_dwTarget = dwTarget;
        c.m_byAppend = byAppend;
        c.m_nExtra = nSpell;
        return c;
    };
    AddCommandSeed("order_go_in_formation", point(18, 0, 37, 0), 0);
    AddCommandSeed("order_patrol_appended", point(26, 1, -143, 0), 0);
    AddCommandSeed("order_attack_ground", point(24, 0, 90, 0), 0);
    AddCommandSeed("order_spell_ground", point(22, 0, 0, 3), 0);
    AddCommandSeed("order_attack_enemy", onEntity(19, dwEnemy, 0, 0), 0);
    AddCommandSeed("order_spell_enemy", onEntity(21, dwEnemy, 0, 3), 0);
    AddCommandSeed("order_build", onEntity(29, dwGate, 0, 0), 1);
    AddCommandSeed("order_build_then_work", onEntity(34, dwGate, 1, 0), 1);
    SUnitCommand stop;
    stop.m_nType = MSG_SET_NEW_BEHAVIOR1;
    stop.m_byBehaviour = 17;
    stop.m_byAppend = 1;
    AddCommandSeed("order_stop_appended", stop, 0);
    SUnitCommand hold;
    hold.m_nType = MSG_SET_AGGRESSIVE;
    hold.m_byMode = 1;
    AddCommandSeed("order_hold_position", hold, 0);
    SUnitCommand gate;
    gate.m_nType = MSG_OPEN_FORTRESS_GATE;
    gate.m_byMode = 0;
    AddCommandSeed("order_close_gate", gate, 4);
    SUnitCommand rally;
    rally.m_nType = MSG_SET_RALLY_POINT;
    rally.m_afPoint[0] = 75.0f;
    rally.m_afPoint[1] = 66.0f;
    rally.m_afPoint[2] = 10.5f;
    AddCommandSeed("order_rally_point", rally, 4);
    SUnitCommand abandon;
    abandon.m_nType = MSG_ABANDON;
    AddCommandSeed("order_abandon", abandon, 4);
    SUnitCommand demolish;
    demolish.m_nType = MSG_DEMOLISH;
    AddCommandSeed("order_demolish", demolish, 4);
    SUnitCommand upgrade;
    upgrade.m_nType = MSG_START_UPGRADE;
    upgrade.m_nValue = 1;
    AddCommandSeed("order_upgrade", upgrade, 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    Fuzz::Init(pArgc, pArgv);
    Server();
    MakeWorld();
    for (int32_t nType : {MSG_SET_AGGRESSIVE, MSG_SET_NEW_BEHAVIOR1, MSG_SET_NEW_BEHAVIOR2,
                          MSG_SET_NEW_BEHAVIOR4, MSG_RETURN_RESOURCES_FROM_BUILDING, MSG_START_UPGRADE,
                          MSG_OPEN_FORTRESS_GATE, MSG_SET_RALLY_POINT, MSG_ABANDON, MSG_DEMOLISH,
                          MSG_SET_FORMATION, MSG_SET_CUSTOM_FORMATION_PLACE, MSG_SET_CUSTOM_FORMATION_ID})
    {
        SUnitCommand command;
        command.m_nType = nType;
        command.m_byBehaviour = 14;
        command.m_byMode = 1;
        command.m_dwTarget = s_aUnits[2].m_pUnit != nullptr ? s_aUnits[2].m_pUnit->m_dwId : 0;
        const bool bBuilding = nType == MSG_DEMOLISH || nType == MSG_OPEN_FORTRESS_GATE ||
                               nType == MSG_SET_RALLY_POINT || nType == MSG_RETURN_RESOURCES_FROM_BUILDING;
        AddCommandSeed(GetUnitCommandName(nType), command, bBuilding ? 4 : 0);
    }
    AddPlayerOrderSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    if (nSize == 0)
        return 0;
    CNetServer* pServer = Server();
    MakeWorld();
    pServer->HandleClientCommand(pData[0] % 12, pData + 1, nSize - 1);
    return 0;
}
