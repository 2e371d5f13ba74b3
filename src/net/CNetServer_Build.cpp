// The host's handling of the placing commands its clients send: BuildBuilding and BuildWall, judged
// and then posted to the command door; the workers named are sent to what was placed.

#include "net/CNetServer.h"

#include "net/BuildCommandCheck.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "players/CommandRunner.h"
#include "things/CThingRegistry.h"
#include "units/BehaviourCodes.h"
#include "units/CEntity.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
// Null while there is no world; both callers test for it.
CAIRivalManager* Rivals()
{
    return g_pWorld != nullptr ? g_pWorld->m_pAIRivalManager : nullptr;
}

// The answers of the host's rival manager and the sender's general.
SBuildCommandContext MakeContext(int nPlayer)
{
    // The lambdas set below hold plain pointers to the rival manager, the general and the
    // descriptions, so the context is good only while those live. HandleBuildCommand builds a new
    // one for each message.
    SBuildCommandContext context;
    context.m_nSenderPlayer = nPlayer;
    context.m_pRegistry = g_GameTables.m_pThingRegistry;
    CAIRivalManager* pRivals = Rivals();
    CAIGeneral* pGeneral = pRivals != nullptr ? pRivals->GetGeneral(nPlayer) : nullptr;
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    // Returns with just the player and the registry filled in; the nation and the function members
    // keep their defaults.
    if (pRivals == nullptr || pGeneral == nullptr || pDescriptions == nullptr)
        return context;
    context.m_nSenderNation = pGeneral->GetNation();
    context.m_pfnTypeInfo = [pDescriptions](int nType, int& nNation, int& nClass)
    {
        // A negative type never reaches the description table. For an unknown type the answer is
        // false and both outputs stay untouched.
        const SUnitDescription* p = nType >= 0 ? pDescriptions->GetDescription(nType) : nullptr;
        if (p == nullptr)
            return false;
        nNation = p->m_nNational;
        nClass = p->m_nUnitClass;
        return true;
    };
    context.m_pfnWallFamily = [pRivals, nPlayer](int nClass)
    { return pRivals->FindTypeForNation(nPlayer, nClass); };
    // Uses the description without a null test, as do the next two, so they may be asked only
    // about a type that m_pfnTypeInfo has found.
    context.m_pfnHasMeans = [pGeneral, pDescriptions](int nType)
    {
        return pGeneral->CheckRequirements(pDescriptions->GetDescription(nType)->m_Requirements, nullptr,
                                           false, 0);
    };
    context.m_pfnIsBelowLimit = [pGeneral, pDescriptions](int nType)
    { return pGeneral->IsBelowLimit(pDescriptions->GetDescription(nType)->m_nUnitClass); };
    context.m_pfnIsAvailable = [pGeneral, pDescriptions](int nType)
    { return pGeneral->IsBuildingAvailable(pDescriptions->GetDescription(nType)->m_nUnitClass); };
    context.m_pfnIsBuildingPlaceFree = [pRivals](int nType, float fX, float fY) {
        return pRivals->CheckBuildingPlace(nType, {fX, fY}, nullptr, nullptr);
    };
    // The type is ignored and the heights are dropped: the line is judged on x and y for the
    // sending player.
    context.m_pfnIsWallFree = [pRivals, nPlayer](int, const CVector3& vStart, const CVector3& vEnd) {
        return pRivals->IsWallLineFree({vStart.x, vStart.y}, {vEnd.x, vEnd.y}, nPlayer);
    };
    return context;
}

// A worker told to build a piece, then to work in it or man it when it can take one.
void SendWorkers(const std::vector<uint32_t>& aWorkers, CEntity* pBuilding, bool bAppend)
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (uint32_t dwId : aWorkers)
    {
        // Workers come as ids and are looked up again for each building, so one removed in the
        // meantime is skipped while the rest still go.
        CEntity* pWorker =
            pRegistry != nullptr ? static_cast<CEntity*>(pRegistry->FindEntity(dwId)) : nullptr;
        // The build order has to be posted first. If it is refused, the worker gets no follow-up
        // order either.
        if (pWorker == nullptr || pWorker->IsRemoved() ||
            !PostBehaviourOnEntity(pWorker, tubBUILD, pBuilding, bAppend, 0, 0))
            continue;
        // The follow-up is posted with append set to true, behind the build order, whatever
        // bAppend says. A work place takes precedence over gunner places; a piece with neither
        // gets the build order alone.
        if (pBuilding->IsWorkPlacePresent())
            PostBehaviourOnEntity(pWorker, tubIN_WORKHOUSE, pBuilding, true, 0, 0);
        else if (pBuilding->HasAI() && pBuilding->HasGunnerPlaces())
            PostBehaviourOnEntity(pWorker, tubIN_GUNNER_PASSIVE, pBuilding, true, 0, 0);
    }
}
} // namespace

EBuildCommandVerdict CNetServer::HandleBuildCommand(int nSlot, const uint8_t* pMessage, size_t nSize)
{
    const SBuildCommandContext context = MakeContext(GetSlotPlayer(nSlot));
    CAIRivalManager* pRivals = Rivals();
    // The type is the message's second byte. A null or too short message gives -1, which is not a
    // wall, so it goes to the building check and gets its verdict there.
    const int nType = pMessage != nullptr && nSize > 1 ? pMessage[1] : -1;
    if (nType == MSG_BUILD_WALL)
    {
        SBuildWallCommand command;
        const EBuildCommandVerdict verdict = CheckBuildWallCommand(context, pMessage, nSize, command);
        // A refused command stops here with its verdict. An accepted one is posted only if there
        // is a rival manager; otherwise the verdict goes back with nothing placed.
        if (verdict != bcACCEPTED || pRivals == nullptr)
            return verdict;
        CEntityVector pieces;
        CommandDoor().PostBuildWall(command, context.m_nSenderPlayer, pieces);
        // Only the first piece follows the client's append flag; the later ones always append, so
        // the workers build along the wall. Three pieces with m_bAppend 0 are posted with false,
        // true, true; without this, each piece would be ordered as a fresh task.
        for (int i = 0; i < pieces.GetSize(); ++i)
            SendWorkers(command.m_aWorkers, pieces.GetAt(i), i > 0 || command.m_bAppend != 0);
        return verdict;
    }
    SBuildBuildingCommand command;
    const EBuildCommandVerdict verdict = CheckBuildBuildingCommand(context, pMessage, nSize, command);
    if (verdict != bcACCEPTED || pRivals == nullptr)
        return verdict;
    // The door may return no building; the workers then get no orders, yet the verdict is still
    // bcACCEPTED.
    if (CEntity* pBuilding = CommandDoor().PostBuildBuilding(command, context.m_nSenderPlayer))
        SendWorkers(command.m_aWorkers, pBuilding, command.m_bAppend != 0);
    return verdict;
}
