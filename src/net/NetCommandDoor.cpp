/*
 * Decides where a player's command takes effect: on a network client it is built into a message
 * and sent to the host, otherwise it goes to a local CCommandRunner. Each post method looks up the
 * client or server afresh through g_pNetworkManager, so the one shared door follows the current
 * network role. Alliances are the exception, as they go to the server or client object and never
 * to the runner. A client's return values therefore tell only that the command was taken, not what
 * the host made of it.
 */
#include "net/NetCommandDoor.h"

#include "net/BuildCommandCheck.h"
#include "net/CNetClient.h"
#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/GeneralMessages.h"
#include "net/NetMessages.h"
#include "net/Session.h"
#include "net/UnitCommandMessages.h"
#include "players/CommandRunner.h"
#include "units/CEntity.h"
#include "units/SClientAIInfo.h"

namespace
{
// Null both without a network manager and when the manager has no client; callers treat the two
// alike and act locally.
CNetClient* Client()
{
    return g_pNetworkManager != nullptr ? g_pNetworkManager->m_pClient : nullptr;
}

CNetServer* Server()
{
    return g_pNetworkManager != nullptr ? g_pNetworkManager->m_pServer : nullptr;
}

// A formation setting shows on the client at once: the host's mirror of the unit says the same
// a moment later.
void ShowAtOnce(const SUnitCommand& c, CEntity* pUnit)
{
    // The unit may be null and may have no mirror; in either case there is nothing to show and the
    // command itself is unaffected.
    SClientAIInfo* pMirror = pUnit != nullptr ? pUnit->GetClientAIInfo() : nullptr;
    if (pMirror == nullptr)
        return;
    switch (c.m_nType)
    {
    case MSG_SET_FORMATION:
        pMirror->m_nFormation = c.m_nValue;
        break;
    case MSG_SET_CUSTOM_FORMATION_PLACE:
        pMirror->m_afCustomFormationPlace[0] = c.m_afPoint[0];
        pMirror->m_afCustomFormationPlace[1] = c.m_afPoint[1];
        break;
    case MSG_SET_CUSTOM_FORMATION_ID:
        pMirror->m_nCustomFormationID = c.m_nValue;
        break;
    // Other commands change nothing here, so the client shows their effect only through what the
    // host sends.
    default:
        break;
    }
}

class CNetCommandDoor : public ICommandDoor
{
public:
    bool RunsHere() const override { return Client() == nullptr; }

    // The message is built from c alone; on a client pTarget goes unused and pUnit serves only the
    // local display, so c must already hold the ids.
    bool PostUnitCommand(const SUnitCommand& c, CEntity* pUnit, CEntity* pTarget) override
    {
        CNetClient* pClient = Client();
        if (pClient == nullptr)
            return m_Runner.PostUnitCommand(c, pUnit, pTarget);
        // An upgrade or a refund of a unit the host has not told this client of cannot be named.
        const bool bNeedsId =
            c.m_nType == MSG_START_UPGRADE || c.m_nType == MSG_RETURN_RESOURCES_FROM_BUILDING;
        // Returns true although nothing is sent, so the caller sees the command as dealt with.
        // Other command types go out even with a unit id of 0.
        if (bNeedsId && c.m_dwUnit == 0)
            return true;
        const SUnitCommandMessage message = BuildUnitCommand(c);
        pClient->Send(c.m_nType, message.m_aBytes.data(), static_cast<int32_t>(message.m_nSize), true);
        ShowAtOnce(c, pUnit);
        return true;
    }

    // On a client the result is null even after a successful send, because no building is made
    // here yet; callers can't read null as a refusal there.
    CEntity* PostBuildBuilding(const SBuildBuildingCommand& command, int nPlayer) override
    {
        CNetClient* pClient = Client();
        if (pClient == nullptr)
            return m_Runner.PostBuildBuilding(command, nPlayer);
        const std::vector<uint8_t> aMessage = BuildBuildBuildingMessage(command);
        pClient->Send(MSG_BUILD_BUILDING, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
        return nullptr;
    }

    // On a client aPieces is left as it came in, since the pieces aren't made locally.
    void PostBuildWall(const SBuildWallCommand& command, int nPlayer, CEntityVector& aPieces) override
    {
        CNetClient* pClient = Client();
        if (pClient == nullptr)
        {
            m_Runner.PostBuildWall(command, nPlayer, aPieces);
            return;
        }
        const std::vector<uint8_t> aMessage = BuildBuildWallMessage(command);
        pClient->Send(MSG_BUILD_WALL, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
    }

    // The server is asked first, so a host settles the change directly and returns its answer. A
    // client returns true once the offer is sent, and without a session the result is false.
    bool PostAlliance(const SAllianceCommand& command) override
    {
        // The host's own player is slot 0.
        if (CNetServer* pServer = Server())
            return pServer->ChangeAlliance(0, command.m_nTargetSlot, false);
        if (CNetClient* pClient = Client())
        {
            pClient->SendChangeAlliance(command.m_nTargetSlot);
            return true;
        }
        return false;
    }

    void PostCreateOnGround(const SCreateOnGroundCommand& command) override
    {
        CNetClient* pClient = Client();
        if (pClient == nullptr)
        {
            m_Runner.PostCreateOnGround(command);
            return;
        }
        const auto aMessage =
            BuildCreateEntityOnGround(command.m_nType, command.m_nPlayer, command.m_vPosition);
        pClient->Send(MSG_CREATE_ENTITY_ON_GROUND, aMessage.data(), static_cast<int32_t>(aMessage.size()),
                      true);
    }

    void PostSpeedTogether(const SSpeedTogetherCommand& command) override
    {
        CNetClient* pClient = Client();
        if (pClient == nullptr)
        {
            m_Runner.PostSpeedTogether(command);
            return;
        }
        const auto aMessage = BuildSetSpeedTogether(command.m_bTogether);
        pClient->Send(MSG_SET_SPEED_TOGETHER, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
    }

private:
    CCommandRunner m_Runner;
};
} // namespace

ICommandDoor& GetNetCommandDoor()
{
    // Built on the first call and kept until the program ends, so the pointer given to
    // SetCommandDoor stays valid during play.
    static CNetCommandDoor s_Door;
    return s_Door;
}

void InstallNetCommandDoor()
{
    SetCommandDoor(&GetNetCommandDoor());
}
