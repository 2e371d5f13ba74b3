// The multiplayer mission scripts' callbacks: the game settings the players chose in the lobby,
// the start places, whether everyone has started, and a player's loss, which ends the game with
// its results once too few players remain. They run on the host; a client only reports.

#include "script/MultiplayerCallbacks.h"

#include "core/LocalizedText.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "platform/TextCodePage.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "script/MultiplayerSession.h"
#include "script/SceneCallbacks.h"
#include "script/ScriptScreens.h"
#include "things/CAgent.h"
#include "things/CThingGrid.h"
#include "things/CThingQuery.h"
#include "things/Prefetch.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CEntityVector.h"
#include "units/EntityOwners.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

uint8_t g_abPlayerLost[MULTIPLAYER_PLAYERS] = {};
int32_t g_anPlayerPlaces[MULTIPLAYER_PLAYERS] = {};
IMultiplayerSession* g_pMultiplayerSession = nullptr;

namespace
{
using namespace ScriptCallbacks;

// The extent around the origin in which a lost player's units are looked for: the whole map.
constexpr float LOST_PLAYER_REACH = 50000.0f;
constexpr uint32_t MESSAGE_BOX_OK = 0x1;
// The kills fetch ahead in three stages (the entity's own fields and its model's record; the
// model's states; the brain and the life), each this many kills ahead of the next.
constexpr int KILL_STAGES = 3;
constexpr int KILL_AHEAD = 2;

bool GetSettings(SMultiplayerSettings& settings)
{
    return g_pMultiplayerSession != nullptr && g_pMultiplayerSession->GetSettings(settings);
}

// The host's settings; a client, or a game with no session, is reported and gets none.
bool GetServerSettings(CScript& script, const char* pszFunction, SMultiplayerSettings& settings)
{
    const bool bServer = GetSettings(settings) && settings.m_bServer;
    Check(script, bServer, pszFunction, "IS_SERVER");
    return bServer;
}

uint32_t SlotsInUse(const SMultiplayerSettings& settings)
{
    return settings.m_dwPlayers < MULTIPLAYER_PLAYERS ? settings.m_dwPlayers : MULTIPLAYER_PLAYERS;
}

// The slots in use that hold a player.
uint32_t CountTeams(const SMultiplayerSettings& settings)
{
    uint32_t dwTeams = 0;
    for (uint32_t i = 0; i < SlotsInUse(settings); ++i)
        dwTeams += settings.m_aSlots[i].m_nPlayerId != -1 ? 1 : 0;
    return dwTeams;
}

// The slot that holds the player; -1 when none does.
int FindSlot(const SMultiplayerSettings& settings, int nPlayer)
{
    if (nPlayer < 0)
        return -1;
    for (int i = 0; i < MULTIPLAYER_PLAYERS; ++i)
        if (settings.m_aSlots[i].m_nPlayerId == nPlayer)
            return i;
    return -1;
}

bool IsLost(int32_t nPlayer)
{
    return nPlayer >= 0 && nPlayer < MULTIPLAYER_PLAYERS && g_abPlayerLost[nPlayer] != 0;
}

std::string AllPlayersStartedCB(CScript&, void*, Args&)
{
    SMultiplayerSettings settings;
    if (!GetSettings(settings))
        return "1";
    for (uint32_t i = 0; i < SlotsInUse(settings); ++i)
    {
        const SMultiplayerSlot& slot = settings.m_aSlots[i];
        if (!slot.m_bGone && !slot.m_bComputer && !slot.m_bStarted)
            return "0";
    }
    if (!settings.m_bServer)
        return "1";
    return g_pMultiplayerSession == nullptr || g_pMultiplayerSession->AllClientsConfirmed() ? "1" : "0";
}

std::string GetNumberOfPlayersCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetNumberOfPlayersCB";
    COUNT_RULE(== 0);
    SMultiplayerSettings settings;
    if (!GetServerSettings(script, FUNCTION, settings))
        return "0";
    return CScript::MakeUnsignedText(CountTeams(settings));
}

std::string GetPlayerNationalCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetPlayerNationalCB";
    COUNT_RULE(== 1);
    SMultiplayerSettings settings;
    if (!GetServerSettings(script, FUNCTION, settings))
        return std::string();
    const int32_t nPlayer = ArgInt(args, 0);
    Check(script, static_cast<uint32_t>(nPlayer) < CountTeams(settings), FUNCTION,
          "(DWORD)in_vecArguments[0].GetInt() < SERVER->GetNumberOfTeams()");
    const int nSlot = FindSlot(settings, nPlayer);
    if (!Check(script, nSlot >= 0, FUNCTION, "dwPlayer != 0xFFFFFFFF"))
        return std::string();
    switch (settings.m_aSlots[nSlot].m_nNation)
    {
    case 1:
        return "Aldor";
    case 2:
        return "Tesmar";
    default:
        return std::string();
    }
}

std::string GetGameDurationCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetGameDurationCB";
    COUNT_RULE(== 0);
    SMultiplayerSettings settings;
    if (!GetServerSettings(script, FUNCTION, settings))
        return "0";
    // Truncated; a duration no integer holds reads as 0.
    const float fDuration = settings.m_fGameDuration;
    const bool bFits = fDuration > -2147483648.0f && fDuration < 2147483648.0f;
    return CScript::MakeIntText(bFits ? static_cast<int32_t>(fDuration) : 0);
}

std::string GetVictoryConditionCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetVictoryConditionCB";
    COUNT_RULE(== 0);
    SMultiplayerSettings settings;
    if (!GetServerSettings(script, FUNCTION, settings))
        return "0";
    return CScript::MakeIntText(settings.m_nVictoryCondition);
}

std::string GetDefendingPlayerCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetDefendingPlayerCB";
    COUNT_RULE(== 0);
    SMultiplayerSettings settings;
    if (!GetServerSettings(script, FUNCTION, settings))
        return "0";
    // A slot outside the table defends for no player.
    const int32_t nSlot = settings.m_nDefendingSlot;
    return CScript::MakeIntText(
        nSlot >= 0 && nSlot < MULTIPLAYER_PLAYERS ? settings.m_aSlots[nSlot].m_nPlayerId : -1);
}

// A random order of the places 0 to n - 1: each place drawn again until it is new.
void DrawPlaces(int32_t nCount)
{
    for (int32_t& nPlace : g_anPlayerPlaces)
        nPlace = 0;
    for (int32_t i = 0; i < nCount; ++i)
    {
        int32_t nPlace = 0;
        bool bTaken = true;
        while (bTaken)
        {
            nPlace = nCount * NextRandom() / 32768;
            bTaken = false;
            for (int32_t j = 0; j < i && !bTaken; ++j)
                bTaken = g_anPlayerPlaces[j] == nPlace;
        }
        g_anPlayerPlaces[i] = nPlace;
    }
}

std::string GetPlayerPlaceIndexCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::GetPlayerPlaceIndexCB";
    if (!COUNT_RULE(>= 1))
        return std::string();
    const int32_t nPlayer = ArgInt(args, 0);
    if (nPlayer == -1)
    {
        COUNT_RULE(== 2);
        const int32_t nCount = ArgInt(args, 1);
        if (Check(script, nCount >= 1 && nCount <= MULTIPLAYER_PLAYERS, FUNCTION,
                  "in_vecArguments[1].GetInt() >= 1 && in_vecArguments[1].GetInt() <= MAX_PLAYERS"))
            DrawPlaces(nCount);
        return std::string();
    }
    COUNT_RULE(== 1);
    if (!Check(script, nPlayer >= 0 && nPlayer < MULTIPLAYER_PLAYERS, FUNCTION,
               "in_vecArguments[0].GetInt() >= 0 && in_vecArguments[0].GetInt() < MAX_PLAYERS"))
        return "0";
    return CScript::MakeUnsignedText(static_cast<uint32_t>(g_anPlayerPlaces[nPlayer]));
}

// Every living entity of the player anywhere on the map, in the order the main grid's walk meets
// them, gathered first (a death changes the grid), then killed. A map that the reach takes in whole
// is walked from the start of the grid's list: the player's own entities are put in that order
// without reading the rest of the map's things.
void KillEverythingOf(int32_t nPlayer)
{
    CWorld* pWorld = g_pWorld;
    if (pWorld == nullptr || pWorld->m_pThingGrid == nullptr)
        return;
    SBoundingBox box;
    box.AddCube(CVector3(0.0f, 0.0f, 0.0f), LOST_PLAYER_REACH);
    CEntityVector vecDoomed;
    CThingGrid* pGrid = GetWorldMainGrid();
    if (pGrid != nullptr && CThingQuery::CoversGrid(box, *pGrid))
    {
        for (CEntity* pEntity : EntityOwners::LivingInWalkOrder(nPlayer, *pGrid))
            vecDoomed.Add(pEntity);
    }
    else
    {
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            CEntity* pEntity = static_cast<CEntity*>(pThing);
            if (pEntity->m_nOwner == nPlayer && !EntityRefs::IsDeadOrDying(pEntity))
                vecDoomed.Add(pEntity);
        }
    }
    const int nDoomed = vecDoomed.GetSize();
    for (int i = 0; i < nDoomed; ++i)
    {
        // A kill reads the entity, its model, brain and life, which lie scattered: the entity's
        // head is fetched a few kills ahead, and on each later turn what the lines fetched on the
        // turn before lead to. A removed one is passed over; the list holds every entity.
        if (i + KILL_STAGES * KILL_AHEAD + 1 < nDoomed)
            Prefetch<THING_PREFETCH_BYTES>(vecDoomed.GetAt(i + KILL_STAGES * KILL_AHEAD + 1));
        for (int nStage = 0; nStage < KILL_STAGES; ++nStage)
        {
            const int nAhead = i + (KILL_STAGES - 1 - nStage) * KILL_AHEAD + 1;
            if (nAhead < nDoomed && !vecDoomed.GetAt(nAhead)->IsRemoved())
                vecDoomed.GetAt(nAhead)->PrefetchForUpdate(nStage);
        }
        if (!EntityRefs::IsDeadOrDying(vecDoomed.GetAt(i)))
            vecDoomed.GetAt(i)->Kill(false);
    }
}

// The results: each slot's general's statistics, its result byte the player's lost flag.
SGameOverStats CollectStatistics(const SMultiplayerSettings& settings)
{
    SGameOverStats stats;
    CAIRivalManager* pRivals = GetRivals();
    for (uint32_t i = 0; i < SlotsInUse(settings) && pRivals != nullptr; ++i)
    {
        const int32_t nPlayer = settings.m_aSlots[i].m_nPlayerId;
        const CAIGeneral* pGeneral = nPlayer != -1 ? pRivals->GetGeneral(nPlayer) : nullptr;
        if (pGeneral == nullptr)
            continue;
        stats.m_aSlots[i] = pGeneral->GetStatistics();
        stats.m_aSlots[i].m_nResult = IsLost(nPlayer) ? 1 : 0;
    }
    return stats;
}

std::string PlayerLostCB(CScript& script, void*, Args& args)
{
    static const char* const FUNCTION = "CMissionScriptManager::PlayerLostCB";
    COUNT_RULE(== 1);
    const int32_t nPlayer = ArgInt(args, 0);
    if (nPlayer == -1)
    {
        for (uint8_t& bLost : g_abPlayerLost)
            bLost = 0;
        return std::string();
    }
    SMultiplayerSettings settings;
    if (!GetSettings(settings) || !settings.m_bServer)
        return std::string();
    if (!Check(script, nPlayer >= 0 && nPlayer < static_cast<int32_t>(SlotsInUse(settings)), FUNCTION,
               "in_vecArguments[0].GetInt() >= 0 && in_vecArguments[0].GetInt() < "
               "int(SERVER->GetServerInfo().m_dwPlayers)") ||
        IsLost(nPlayer))
        return std::string();
    g_abPlayerLost[nPlayer] = 1;

    // Who is left: players, and among them people.
    int nLeft = 0, nPeopleLeft = 0;
    for (uint32_t i = 0; i < SlotsInUse(settings); ++i)
    {
        const SMultiplayerSlot& slot = settings.m_aSlots[i];
        if (slot.m_bGone || slot.m_nPlayerId == -1 || IsLost(slot.m_nPlayerId))
            continue;
        ++nLeft;
        nPeopleLeft += slot.m_bComputer ? 0 : 1;
    }
    if (nLeft == 1 || nPeopleLeft == 0)
    {
        if (g_pMultiplayerSession != nullptr)
            g_pMultiplayerSession->EndGame(CollectStatistics(settings));
        return std::string();
    }

    const int nSlot = FindSlot(settings, nPlayer);
    if (!Check(script, nSlot >= 0, FUNCTION, "dwPlayer != 0xFFFFFFFF"))
        return std::string();
    const SMultiplayerSlot& slot = settings.m_aSlots[nSlot];
    if (!slot.m_bGone)
    {
        if (g_pMultiplayerSession != nullptr)
            g_pMultiplayerSession->SendPlayerLost(nSlot);
        if (g_pScriptScreens != nullptr)
        {
            g_pScriptScreens->CloseMessageBox();
            g_pScriptScreens->ShowMessageBox(std::u16string(),
                                             TextFormatString("Multiplayer_PlayerLost", "@PLAYER@",
                                                              Platform::NarrowToWide(slot.m_strName)),
                                             MESSAGE_BOX_OK, false);
        }
    }
    KillEverythingOf(nPlayer);
    return std::string();
}

const SBuiltCallback MULTIPLAYER_CALLBACKS[] = {
    {"AllPlayersStarted", AllPlayersStartedCB},     {"GetNumberOfPlayers", GetNumberOfPlayersCB},
    {"GetPlayerNational", GetPlayerNationalCB},     {"GetGameDuration", GetGameDurationCB},
    {"GetVictoryCondition", GetVictoryConditionCB}, {"GetDefendingPlayer", GetDefendingPlayerCB},
    {"GetPlayerPlaceIndex", GetPlayerPlaceIndexCB}, {"PlayerLost", PlayerLostCB},
};
} // namespace

std::span<const SBuiltCallback> ScriptCallbacks::GetMultiplayerCallbacks()
{
    return MULTIPLAYER_CALLBACKS;
}
