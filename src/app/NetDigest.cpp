#include "app/NetDigest.h"

#include "app/CApp.h"
#include "core/CoreServices.h"
#include "core/Math.h"
#include "core/SBoundingBox.h"
#include "hud/COverhead.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "platform/Window.h"
#include "things/CAgent.h"
#include "things/CThingQuery.h"
#include "units/CEntity.h"
#include "units/CEntityPtr.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Seconds the host's stopped world is left at least for the last states to reach the client; the
// host then also waits until the client has confirmed every guaranteed message, up to the limit.
constexpr double SETTLE_SECONDS = 3.0;
constexpr double CONFIRM_LIMIT_SECONDS = 60.0;
// The world counts as settled once no unit's record has changed for this long: longer than the
// interval at which the state batches repeat an unchanged record, so the client has had every
// record once more since the last change, whatever a lost batch or a long frame held back.
constexpr double STILL_SECONDS = 2.5;
// After its digest the host stays this long, still repeating the records, before it quits: the
// client writes its own digest when the host goes, and then holds the last batch as well.
constexpr double LINGER_SECONDS = 2.5;
constexpr float WHOLE_MAP = 50000.0f;
// Longer than any unit's wait for its next refresh.
constexpr double REFRESH_SPREAD = 10.0;

struct SDigestState
{
    bool m_bChecked = false;
    std::string m_strFile;
    double m_dStopAt = 600.0;
    double m_dStoppedAt = -1.0; // app time the host stopped its clock
    double m_dRefreshAt = 0.0;  // the game time the settling world's refreshes are asked for
    bool m_bSawSession = false;
    std::string m_strLastDigest; // the host's units at the last frame while settling
    double m_dStillSince = -1.0; // app time since which they have not changed
    double m_dWrittenAt = -1.0;  // app time the host wrote its digest
    bool m_bDone = false;
};

SDigestState& State()
{
    static SDigestState s_State;
    if (!s_State.m_bChecked)
    {
        s_State.m_bChecked = true;
        if (const char* pszFile = std::getenv("CASTELON_NET_DIGEST"))
            s_State.m_strFile = pszFile;
        if (const char* pszAt = std::getenv("CASTELON_NET_DIGEST_AT"))
            s_State.m_dStopAt = std::max(0.0, std::atof(pszAt));
    }
    return s_State;
}

const char* TypeName(const CEntity& entity)
{
    const CUnitDescriptionManager* pDescriptions = g_pApp->m_pUnitDescriptions;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(entity.m_nType) : nullptr;
    return pDescription != nullptr ? pDescription->m_strType.GetString() : "?";
}

// One line a living unit that is not scenery, in thing id order.
std::string MakeDigest()
{
    std::vector<const CEntity*> aUnits;
    if (g_pApp->m_pWorld != nullptr && g_pApp->m_pWorld->IsLoaded())
    {
        SBoundingBox box;
        box.AddCube(CVector3(0.0f, 0.0f, 0.0f), WHOLE_MAP);
        CThingQuery query(box, GRID_KEY_MAIN);
        while (CThing* pThing = query.Next(cbENTITY))
        {
            const CEntity* pEntity = static_cast<const CEntity*>(pThing);
            if (pEntity->m_dwId != 0 && pEntity->IsNotScenery() && !EntityRefs::IsDeadOrDying(pEntity) &&
                pEntity->m_pParent == nullptr)
                aUnits.push_back(pEntity);
        }
    }
    std::sort(aUnits.begin(), aUnits.end(),
              [](const CEntity* a, const CEntity* b) { return a->m_dwId < b->m_dwId; });
    std::string strDigest;
    char acLine[256];
    for (const CEntity* pEntity : aUnits)
    {
        std::snprintf(acLine, sizeof(acLine), "%u %s %d %.1f %.2f %.2f\n", pEntity->m_dwId,
                      TypeName(*pEntity), pEntity->m_nOwner, static_cast<double>(pEntity->GetHP()),
                      static_cast<double>(pEntity->m_vOrigin.x), static_cast<double>(pEntity->m_vOrigin.y));
        strDigest += acLine;
    }
    return strDigest;
}

void WriteDigest(const std::string& strFile, const std::string& strDigest)
{
    FILE* pFile = std::fopen(strFile.c_str(), "w");
    if (pFile == nullptr)
    {
        DebugTrace("Network digest: %s cannot be written\n", strFile.c_str());
        return;
    }
    std::fwrite(strDigest.data(), 1, strDigest.size(), pFile);
    std::fclose(pFile);
    DebugTrace("Network digest: %d units written to %s\n",
               static_cast<int>(std::count(strDigest.begin(), strDigest.end(), '\n')), strFile.c_str());
}

void Finish(SDigestState& state)
{
    WriteDigest(state.m_strFile, MakeDigest());
    state.m_bDone = true;
    Platform::CWindow::PostQuitMessage(0);
}
} // namespace

void UpdateNetDigest()
{
    SDigestState& state = State();
    if (state.m_strFile.empty() || state.m_bDone || g_pApp == nullptr || g_pApp->m_pNetworkManager == nullptr)
        return;
    CNetworkManager& network = *g_pApp->m_pNetworkManager;
    if (network.m_pServer != nullptr)
    {
        if (state.m_dStoppedAt < 0.0)
        {
            const double dGameTime = g_pApp->m_pState != nullptr ? g_pApp->m_pState->GetGameTime() : 0.0;
            if (dGameTime < state.m_dStopAt || g_pApp->m_pOverhead == nullptr)
                return;
            // The session's speed is the network game's clock, the clients' too: their units
            // walk on by themselves until they hear of it.
            network.m_pServer->m_ServerInfo.m_fGameSpeed = 0.0f;
            network.m_pServer->SendServerInfo();
            state.m_dStoppedAt = g_AppClock.dTime;
            state.m_dRefreshAt = dGameTime;
            DebugTrace("Network digest: the host stops its clock at %.1f s\n", dGameTime);
            return;
        }
        // A unit's health and the like go out when its refresh is due by the game clock, which
        // now stands. Yet the world is still settling: a unit stepped less often than every frame
        // catches up on the game time before the stop at its next step (a worker's last bricks),
        // after the first refresh. So every frame every refresh is due again, and each unit sends
        // what changed since it last sent.
        const double dGameTime = g_pApp->m_pState != nullptr ? g_pApp->m_pState->GetGameTime() : 0.0;
        state.m_dRefreshAt += REFRESH_SPREAD;
        network.m_pServer->RefreshUnits(state.m_dRefreshAt);
        // The digest waits until the client has confirmed every guaranteed message, this frame's
        // refreshes included: it has then applied all of them, and nothing is left in flight.
        if (state.m_dWrittenAt >= 0.0)
        {
            if (g_AppClock.dTime - state.m_dWrittenAt >= LINGER_SECONDS)
            {
                state.m_bDone = true;
                Platform::CWindow::PostQuitMessage(0);
            }
            return;
        }
        std::string strDigest = MakeDigest();
        if (strDigest != state.m_strLastDigest || state.m_dStillSince < 0.0)
        {
            state.m_strLastDigest = std::move(strDigest);
            state.m_dStillSince = g_AppClock.dTime;
        }
        const double dSettled = g_AppClock.dTime - state.m_dStoppedAt;
        const bool bConfirmed = network.m_pServer->AreAllConfirmed();
        const bool bStill = g_AppClock.dTime - state.m_dStillSince >= STILL_SECONDS;
        if (dSettled >= SETTLE_SECONDS && ((bConfirmed && bStill) || dSettled >= CONFIRM_LIMIT_SECONDS))
        {
            DebugTrace("Network digest: the host's game time is %.1f s, %s%s after %.1f s\n", dGameTime,
                       bConfirmed ? "everything confirmed" : "messages still unconfirmed",
                       bStill ? ", the world still" : ", the world still moving", dSettled);
            WriteDigest(state.m_strFile, state.m_strLastDigest);
            state.m_dWrittenAt = g_AppClock.dTime;
        }
        return;
    }
    // A client: its digest once the host's session has ended, and what it heard over the run.
    const CNetClient* pClient = network.m_pClient;
    if (pClient != nullptr && pClient->IsConnected() && pClient->IsGameStarted())
        state.m_bSawSession = true;
    else if (state.m_bSawSession)
    {
        if (pClient != nullptr)
            DebugTrace("Network digest: the client received %llu bytes\n",
                       static_cast<unsigned long long>(pClient->GetReceivedBytes()));
        Finish(state);
    }
}
