/*
 * Passes world events on to the clients of a hosted game. Each handler first asks for the current
 * host session and drops the event when there is none. Otherwise it calls the session's own send
 * method, or builds a message here and sends it to all, guaranteed or not; a unit-ready event
 * instead enters the unit in the session's lists. The replicator keeps no data of its own, so the
 * outcome rests on the event and the session of that moment.
 */
#include "net/HostReplicator.h"

#include "net/CNetServer.h"
#include "net/CNetworkManager.h"
#include "net/NetMessages.h"
#include "net/Session.h"
#include "net/UnitEventMessages.h"

#include <array>
#include <cstring>

namespace
{
// The length is taken from the array's type, so a built message goes out with exactly the size its
// builder gave it.
template <size_t N>
void SendToAll(CNetServer& server, int32_t nType, const std::array<uint8_t, N>& aMessage, bool bGuaranteed)
{
    server.SendToAll(nType, aMessage.data(), static_cast<int32_t>(aMessage.size()), bGuaranteed);
}
} // namespace

// Looked up anew on each call, so a session that starts or ends counts from the next event on.
// Null covers both a missing manager and a manager without a server.
CNetServer* CHostReplicator::Server()
{
    const CNetworkManager* pNetwork = g_pNetworkManager;
    return pNetwork != nullptr ? pNetwork->m_pServer : nullptr;
}

bool CHostReplicator::IsListening() const
{
    return Server() != nullptr;
}

bool CHostReplicator::WantsFrequentSteps() const
{
    // A host whose network flag is clear steps the units often: its clients follow the units it
    // sends, and the players' own units answer their commands at once.
    const CNetServer* pServer = Server();
    return pServer != nullptr && !pServer->IsNetworkFlagSet();
}

void CHostReplicator::On(const SUnitCreatedEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendEntityCreated(event.nType, event.dwId, event.vPosition, event.mOrientation,
                                   event.bKeepsMoving, event.bIdleModel, event.bToGround);
}

void CHostReplicator::On(const SUnitReadyEvent& event)
{
    CNetServer* pServer = Server();
    if (pServer == nullptr)
        return;
    // The two flags are independent: a unit may enter both lists, one or neither.
    if (event.bPlacementEachFrame)
        pServer->AddToStateList(event.pEntity);
    if (event.bRefreshed)
        pServer->AddToRefreshList(event.pEntity);
}

void CHostReplicator::On(const SUnitRemovedEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendEntityRemoved(event.dwId);
}

void CHostReplicator::On(const SUnitOwnerEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendTeamNumber(event.dwId, event.nOwner, true);
}

void CHostReplicator::On(const SUnitAttachedEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendAttach(event.dwId, event.dwParentId, event.nBone, event.nOwnBone);
}

void CHostReplicator::On(const SUnitDetachedEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendDetach(event.dwId);
}

void CHostReplicator::On(const SUnitTypeChangedEvent& event)
{
    // The old and the new id travel in one message, so the receiver can link the two.
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_CHANGE_UNIT_TYPE,
                  BuildChangeUnitType(event.dwOldId, event.nNewType, event.dwNewId), true);
}

void CHostReplicator::On(const SFlyingHitEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendShowFlyingHits(event.dwId, event.nChange, event.byHealth, true);
}

void CHostReplicator::On(const SResourceQuantityEvent& event)
{
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_SET_RESOURCE_QUANTITY, BuildSetResourceQuantity(event.dwId, event.wQuantity),
                  true);
}

void CHostReplicator::On(const SAIMirrorEvent& event)
{
    // The event must carry a record whenever a session is hosted, because the pointer is followed
    // here without a null test. The same holds for the health and walk events.
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_UPDATE_AI, BuildUpdateAI(event.dwId, *event.pInfo), true);
}

void CHostReplicator::On(const SHealthMirrorEvent& event)
{
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_UPDATE_SOUL, BuildUpdateSoul(event.dwId, *event.pHealth), true);
}

void CHostReplicator::On(const SUnitPlacedEvent& event)
{
    // The event itself decides whether the position goes out guaranteed.
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_SET_ENTITY_POSITION,
                  BuildSetEntityPosition(event.dwId, event.vPosition, event.byFlags), event.bGuaranteed);
}

// Picks one of two messages. At the ordered point the packed x and y are enough; otherwise the
// whole walk goes out with the owner byte, not guaranteed, so a client may miss one.
void CHostReplicator::On(const SUnitWalkEvent& event)
{
    CNetServer* pServer = Server();
    if (pServer == nullptr)
        return;
    const SServerWalkTo& walk = *event.pWalk;
    // A walk that ends at the ordered point is only news of its position, which goes out guaranteed.
    if (event.bToOrderedPoint)
        SendToAll(*pServer, MSG_WALK_TO_POS, BuildWalkToPos(event.dwId, SPackedMapPos{walk.m_wX, walk.m_wY}),
                  true);
    else
        SendToAll(*pServer, MSG_WALK_TO, BuildWalkTo(event.dwId, walk, event.byOwnerHigh), false);
}

void CHostReplicator::On(const SUnitAddInfoEvent& event)
{
    CNetServer* pServer = Server();
    if (pServer == nullptr)
        return;
    // The record goes out as its bytes in memory, so its size and field order are part of the
    // message: a change to the struct changes what clients receive.
    uint8_t abyInfo[sizeof(SAddInfoForClientAI)];
    std::memcpy(abyInfo, event.pInfo, sizeof(abyInfo));
    SendToAll(*pServer, MSG_SET_ADD_INFO_FOR_CLIENT_AI, BuildSetAddInfoForClientAI(event.dwId, abyInfo),
              false);
}

void CHostReplicator::On(const SWalkAnimSetEvent& event)
{
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_SET_SPEC_WALK_ANIM, BuildSetSpecWalkAnim(event.dwId, event.bySet), true);
}

void CHostReplicator::On(const SUnitAIDeadEvent& event)
{
    if (CNetServer* pServer = Server())
        SendToAll(*pServer, MSG_SET_AI_DEAD, BuildSetAIDead(event.dwId), true);
}

void CHostReplicator::On(const SFireCreated& event)
{
    // The whole event is handed on, while the stop and the removal name the fire by its id alone.
    if (CNetServer* pServer = Server())
        pServer->SendFireCreated(event);
}

void CHostReplicator::On(const SFireStoppedEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendFireStopped(event.dwFireId);
}

void CHostReplicator::On(const SFireRemovedEvent& event)
{
    if (CNetServer* pServer = Server())
        pServer->SendFireRemoved(event.dwFireId);
}

CHostReplicator& GetHostReplicator()
{
    // Made at the first call and the same object at every later one, so the feed and other callers
    // share one sink.
    static CHostReplicator s_Replicator;
    return s_Replicator;
}
