/*
 * Turns the host's game events into network messages and keeps the two ordered lists of units
 * whose state goes out to the clients. An event method builds a message with room for its header
 * and passes it to SendToAll or SendToSlot. With a transport, these take m_csPlayers and queue a
 * separate copy for each slot through SendToSlotLocked; without one, they append a single message
 * to m_aOutbox. Both take the lock themselves and the mutex is not recursive, so a caller must not
 * already hold it. The unit lists own a counted reference to each unit, and the state list's side
 * arrays must stay index for index with it.
 */
#include "net/CNetServer.h"

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/WireBytes.h"
#include "units/CEntity.h"

#include <array>
#include <cstddef>

#include <cstring>

CNetServer::CNetServer() : m_nGameType(0)
{
    // Slot 0 is a real slot, the host's, so an unused peer entry needs -1 rather than zero.
    for (int& nSlot : m_anPeerSlot)
        nSlot = -1;
}

CNetServer::~CNetServer()
{
    // The transport's thread writes the slot table: it stops before the table goes.
    if (m_pTransport != nullptr)
        m_pTransport->Close();
    // The lists hold plain pointers with counted references, so destroying the vectors alone would
    // leave those references held.
    ClearUnitLists();
}

namespace
{
// Membership goes by thing id: a unit without one is never listed, and an id is never another
// unit's while the list holds its unit.
void AddOnce(std::vector<CEntity*>& aList, std::unordered_set<uint32_t>& members, CEntity* pEntity)
{
    // The order of the tests matters: insert runs last, so a null unit or an id of 0 never reaches
    // the set. A duplicate fails the insert and returns before AddRef, which leaves one reference
    // for each listed unit.
    if (pEntity == nullptr || pEntity->m_dwId == 0 || !members.insert(pEntity->m_dwId).second)
        return;
    pEntity->AddRef();
    aList.push_back(pEntity);
}

void ReleaseAll(std::vector<CEntity*>& aList, std::unordered_set<uint32_t>& members)
{
    // The units move to a local list first, so both the list and its set are already empty while
    // the Release calls run. A Release that led back to the lists would not find half-released
    // entries.
    std::vector<CEntity*> aHeld;
    aHeld.swap(aList);
    members.clear();
    for (CEntity* pEntity : aHeld)
        pEntity->Release();
}
} // namespace

void CNetServer::AddToStateList(CEntity* pEntity)
{
    // A refused unit leaves the list's size alone and the resize then does nothing. A new unit
    // gets an entry with m_bPacked false, so no old angles are taken for its own.
    AddOnce(m_aStateList, m_StateMembers, pEntity);
    // The slots' sent records grow with their next batch.
    m_aStateAngles.resize(m_aStateList.size());
}

// Erases the same index from the list, the angles and the slots' records, so later units shift
// down together. After dropping index 2, the unit that was at 3 is at 2 in each of them.
void CNetServer::DropFromStateList(size_t nIndex)
{
    if (nIndex >= m_aStateList.size())
        return;
    CEntity* pEntity = m_aStateList[nIndex];
    m_aStateList.erase(m_aStateList.begin() + static_cast<std::ptrdiff_t>(nIndex));
    m_aStateAngles.erase(m_aStateAngles.begin() + static_cast<std::ptrdiff_t>(nIndex));
    // A slot's records may be shorter than the list, because they grow only with its next batch; a
    // unit not yet recorded there has nothing to erase.
    for (SSlotSent& slot : m_aSlotSent)
        if (nIndex < slot.m_aRecords.size())
        {
            // The animation bytes stay in the slot's store and only their room is counted as left
            // behind: with 100 unused bytes and a room of 40, the count becomes 140.
            slot.m_nUnused += slot.m_aRecords[nIndex].m_wAnimationRoom;
            slot.m_aRecords.erase(slot.m_aRecords.begin() + static_cast<std::ptrdiff_t>(nIndex));
        }
    // The id is read before Release, which may destroy the unit. It must still be the id the unit
    // joined with, or the set would keep the old one.
    m_StateMembers.erase(pEntity->m_dwId);
    pEntity->Release();
}

void CNetServer::AddToRefreshList(CEntity* pEntity)
{
    AddOnce(m_aRefreshList, m_RefreshMembers, pEntity);
}

// Erasing moves the next unit into nIndex, so a walk that drops a unit must look at the same index
// again before going on.
void CNetServer::DropFromRefreshList(size_t nIndex)
{
    if (nIndex >= m_aRefreshList.size())
        return;
    CEntity* pEntity = m_aRefreshList[nIndex];
    m_aRefreshList.erase(m_aRefreshList.begin() + static_cast<std::ptrdiff_t>(nIndex));
    m_RefreshMembers.erase(pEntity->m_dwId);
    pEntity->Release();
}

void CNetServer::ClearUnitLists()
{
    ReleaseAll(m_aStateList, m_StateMembers);
    m_aStateAngles.clear();
    // Fresh records count as never sent, so units that join later are not compared with bytes of
    // earlier ones. The unused count is reset along with the store it describes.
    for (SSlotSent& slot : m_aSlotSent)
        slot = SSlotSent{};
    ReleaseAll(m_aRefreshList, m_RefreshMembers);
}

bool CNetServer::SendToAll(int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed)
{
    // The signed comparison also refuses negative lengths, before the length is cast to size_t for
    // the copy.
    if (pBuffer == nullptr || nLength < static_cast<int32_t>(NET_MESSAGE_HEADER_SIZE))
        return false;
    if (m_pTransport != nullptr)
    {
        // One lock covers the player count and the whole loop, so the transport's thread cannot
        // change the slot table between two sends.
        std::lock_guard<std::mutex> lock(m_csPlayers);
        bool bAll = true;
        // The count includes the host, so 4 players means slots 1 to 3, and 1 player sends nothing
        // and returns true. The send stands before the && so that a failure at one slot does not
        // skip the slots after it.
        for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers); ++nSlot)
            bAll = SendToSlotLocked(nSlot, nType, pBuffer, nLength, bGuaranteed) && bAll;
        return bAll;
    }
    SMessage message{nType, std::vector<uint8_t>(static_cast<size_t>(nLength)), bGuaranteed};
    std::memcpy(message.m_aBytes.data(), pBuffer, static_cast<size_t>(nLength));
    FillNetHeader(message.m_aBytes.data(), nType, bGuaranteed, 0, NET_DESTINATION_ALL);
    m_aOutbox.push_back(std::move(message));
    return true;
}

bool CNetServer::SendToSlot(int nSlot, int32_t nType, const void* pBuffer, int32_t nLength, bool bGuaranteed)
{
    if (nSlot < 1 || nSlot >= MAX_SLOTS || pBuffer == nullptr ||
        nLength < static_cast<int32_t>(NET_MESSAGE_HEADER_SIZE))
        return false;
    if (m_pTransport != nullptr)
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        return SendToSlotLocked(nSlot, nType, pBuffer, nLength, bGuaranteed);
    }
    SMessage message{nType, std::vector<uint8_t>(static_cast<size_t>(nLength)), bGuaranteed};
    std::memcpy(message.m_aBytes.data(), pBuffer, static_cast<size_t>(nLength));
    FillNetHeader(message.m_aBytes.data(), nType, bGuaranteed, 0, static_cast<uint8_t>(nSlot));
    m_aOutbox.push_back(std::move(message));
    return true;
}

bool CNetServer::SendToSlotLocked(int nSlot, int32_t nType, const void* pBuffer, int32_t nLength,
                                  bool bGuaranteed)
{
    // The caller's buffer stays as given: the header goes on a copy.
    std::vector<uint8_t> aBytes(static_cast<const uint8_t*>(pBuffer),
                                static_cast<const uint8_t*>(pBuffer) + nLength);
    // The destination byte differs from slot to slot, which is why each needs its own header; the
    // 0 is the host's slot as sender.
    FillNetHeader(aBytes.data(), nType, bGuaranteed, 0, static_cast<uint8_t>(nSlot));
    return SendLocked(nSlot, std::move(aBytes), bGuaranteed);
}

namespace
{
// SetCameraPosition (109): the eye at +8, the target at +20.
std::array<uint8_t, 32> BuildCameraPosition(const CVector3& vTarget, const CVector3& vPosition)
{
    std::array<uint8_t, 32> aMessage{};
    const CVector3* apVectors[2] = {&vPosition, &vTarget};
    for (int i = 0; i < 2; ++i)
    {
        // Each vector takes 12 bytes: for i = 1 the target's floats start at 20, 24 and 28 and end
        // exactly at the message's 32 bytes. The first 8 bytes stay zero until the header is
        // filled.
        PutWireFloat(aMessage.data() + 8 + 12 * i, apVectors[i]->x);
        PutWireFloat(aMessage.data() + 12 + 12 * i, apVectors[i]->y);
        PutWireFloat(aMessage.data() + 16 + 12 * i, apVectors[i]->z);
    }
    return aMessage;
}
} // namespace

// Always guaranteed: a client counts itself started once its camera has been placed.
void CNetServer::SendCameraPosition(const CVector3& vTarget, const CVector3& vPosition, bool)
{
    const auto aMessage = BuildCameraPosition(vTarget, vPosition);
    SendToAll(MSG_SET_CAMERA_POSITION, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendCameraPositionTo(int nSlot, const CVector3& vTarget, const CVector3& vPosition)
{
    if (nSlot < 1 || nSlot >= MAX_SLOTS)
        return;
    // The range test above also guards this index. The mark is set whatever the send returns, and
    // from then on SendCameraPositionToUnplaced passes the slot over.
    m_abCameraPlaced[nSlot] = true;
    const auto aMessage = BuildCameraPosition(vTarget, vPosition);
    SendToSlot(nSlot, MSG_SET_CAMERA_POSITION, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendCameraPositionToUnplaced(const CVector3& vTarget, const CVector3& vPosition)
{
    const auto aMessage = BuildCameraPosition(vTarget, vPosition);
    // CopyServerInfo gives up the player lock before the loop, which it must, since SendToSlot
    // takes it again for each slot.
    const int nSlots = static_cast<int>(CopyServerInfo().m_dwPlayers);
    // No slot is marked here, so a later call sends to the same slots again until
    // SendCameraPositionTo places them. With 4 players and slot 2 placed, slots 1 and 3 get the
    // message.
    for (int nSlot = 1; nSlot < nSlots && nSlot < MAX_SLOTS; ++nSlot)
        if (!m_abCameraPlaced[nSlot])
            SendToSlot(nSlot, MSG_SET_CAMERA_POSITION, aMessage.data(), static_cast<int32_t>(aMessage.size()),
                       true);
}

void CNetServer::SendEntityCreated(int32_t nType, uint32_t dwId, const CVector3& vPosition,
                                   const CMatrix3& mOrientation, bool bOption1, bool bOption2, bool bOption3)
{
    if (dwId == 0)
        return;
    const auto aMessage =
        BuildEntityCreated(nType, dwId, vPosition, mOrientation, bOption1, bOption2, bOption3);
    SendToAll(MSG_ENTITY_CREATED, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendEntityRemoved(uint32_t dwId)
{
    if (dwId == 0)
        return;
    const auto aMessage = BuildIdMessage(dwId);
    SendToAll(MSG_ENTITY_REMOVED, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendFireCreated(const SFireCreated& fire)
{
    if (fire.m_dwFireId == 0)
        return;
    const auto aMessage = BuildFireCreated(fire);
    SendToAll(MSG_FIRE_CREATED, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendFireStopped(uint32_t dwFireId)
{
    const auto aMessage = BuildIdMessage(dwFireId);
    SendToAll(MSG_FIRE_STOPPED, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendFireRemoved(uint32_t dwFireId)
{
    if (dwFireId == 0)
        return;
    const auto aMessage = BuildIdMessage(dwFireId);
    SendToAll(MSG_FIRE_REMOVED, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendAttach(uint32_t dwId, uint32_t dwParentId, int32_t nBone, int32_t nOwnBone)
{
    if (dwId == 0)
        return;
    const auto aMessage = BuildAttachToBone(dwId, dwParentId, nBone, nOwnBone);
    SendToAll(MSG_ATTACH_TO_BONE, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendDetach(uint32_t dwId)
{
    if (dwId == 0)
        return;
    const auto aMessage = BuildIdMessage(dwId);
    SendToAll(MSG_DETACH, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}

void CNetServer::SendTeamNumber(uint32_t dwId, int32_t nOwner, bool bGuaranteed)
{
    if (dwId == 0)
        return;
    const auto aMessage = BuildSetTeamNumber(dwId, nOwner);
    SendToAll(MSG_SET_TEAM_NUMBER, aMessage.data(), static_cast<int32_t>(aMessage.size()), bGuaranteed);
}

void CNetServer::SendShowFlyingHits(uint32_t dwId, int nChange, uint8_t byHealth, bool bGuaranteed)
{
    // Without the limit the cast to 16 bits would wrap: a change of 40000 would arrive as -25536,
    // a loss shown as a gain or the reverse. Here it becomes 32767, and -50000 becomes -32767.
    const int nLimited = nChange < -32767 ? -32767 : (nChange > 32767 ? 32767 : nChange);
    const auto aMessage = BuildShowFlyingHits(dwId, static_cast<int16_t>(nLimited), byHealth);
    SendToAll(MSG_SHOW_FLYING_HITS, aMessage.data(), static_cast<int32_t>(aMessage.size()), bGuaranteed);
}

void CNetServer::SendLoadScenery(uint32_t dwFirstId)
{
    std::array<uint8_t, ID_MESSAGE_SIZE> aMessage{};
    // The id follows the 8 bytes left for the header, which SendToAll fills on its own copy.
    PutWireU32(aMessage.data() + 8, dwFirstId);
    SendToAll(MSG_LOAD_SCENERY, aMessage.data(), static_cast<int32_t>(aMessage.size()), true);
}
