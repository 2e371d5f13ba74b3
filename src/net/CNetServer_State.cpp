#include "net/CNetServer.h"

#include "core/CoreServices.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/StateUpdateMessages.h"
#include "render/CModel.h"
#include "things/WorldLinks.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cstring>

static_assert(sizeof(CMatrix3) == sizeof(float) * 9, "an orientation is nine floats");

namespace
{
// A slot whose transport queue holds more than this many messages is backed up: it gets a batch
// every BACKED_UP_INTERVAL seconds only.
constexpr uint32_t BACKED_UP_QUEUE = 1;
constexpr double BACKED_UP_INTERVAL = 3.0;
// A record whose bytes have not changed goes again after this long: batches are not repeated, so
// this mends what a lost one carried.
constexpr double RESEND_INTERVAL = 1.0;
constexpr int32_t NETWORK_SPEED_LOW = 1;

// Things that never move on their own (what casts a lightmap shadow) and attached things (they
// follow their parent) keep their placement; scenery's animation is the client's own.
bool IsPositionReplicated(const CEntity& entity)
{
    return !entity.IsShadowCaster() && entity.m_pParent == nullptr;
}

bool IsAnimationReplicated(const CEntity& entity)
{
    return entity.IsNotScenery();
}

// At the low network speed a walking unit is mirrored by the walk messages instead: the clients
// were told it walks (and where to), and their own brains walk it there, straight or along a path.
// A unit that stopped is reported again, where it stands.
bool IsLeftToWalkMessages(const CEntity& entity)
{
    const CAICinematic* pAI = entity.GetAI();
    if (pAI == nullptr || pAI->GetController().m_bMove == 0)
        return false;
    return pAI->IsFollowingHostWalk() || pAI->GetController().m_aPath.GetSize() > 1;
}

bool IsRepeatDue(double dSent, double dNow)
{
    return dSent < 0.0 || dNow - dSent >= RESEND_INTERVAL;
}

// A slot's animation store is packed again once this much of it, and more than half, is left
// behind.
constexpr size_t SENT_BYTES_UNUSED_LIMIT = 4096;
// A state's room in the store: its size rounded up, so that a state that grows a little keeps it.
constexpr size_t SENT_ROOM_STEP = 16;
static_assert((CModel::MAX_ANIMATION_STATE_SIZE + SENT_ROOM_STEP) <= 0xFFFF, "a room fits its 16 bits");
} // namespace

void CNetServer::SendStateUpdates(double dFrameTime)
{
    if (!m_bGameStarted || !AreAllSlotsStarted() || (m_pfnIsLoadingScreen && m_pfnIsLoadingScreen()))
        return;
    const CWorld* pWorld = g_pWorld;
    const SBoundingBox box = pWorld != nullptr ? pWorld->m_Bounds : SBoundingBox{};
    // While the session's clock stands nothing walks: every unit is reported where it stopped.
    const bool bLowSpeed =
        m_ServerInfo.m_nNetworkSpeed == NETWORK_SPEED_LOW && m_ServerInfo.m_fGameSpeed > 0.0f;

    // This frame's records of every unit, made once for all slots. A unit that left the world
    // leaves the list (the walk keeps the joining order of the others).
    static_assert(sizeof(SStateNow::m_abyPosition) == POSITION_RECORD_SIZE);
    std::vector<SStateNow>& aNow = m_aStateNow;
    std::vector<uint8_t>& aAnimationBytes = m_aStateNowBytes;
    aNow.clear();
    size_t nBytes = 0;
    size_t nPositions = 0;
    for (size_t i = 0; i < m_aStateList.size();)
    {
        CEntity* pEntity = m_aStateList[i];
        if (pEntity->IsRemoved() || pEntity->m_dwId == 0)
        {
            DropFromStateList(i);
            continue;
        }
        SStateNow& now = aNow.emplace_back();
        now.m_dwId = pEntity->m_dwId;
        now.m_bPosition = false;
        if (IsPositionReplicated(*pEntity) && !(bLowSpeed && IsLeftToWalkMessages(*pEntity)))
        {
            SStateAngles& angles = m_aStateAngles[i];
            const CMatrix3& mOrientation = pEntity->m_mOrientation;
            if (!angles.m_bPacked || std::memcmp(angles.m_afOf, &mOrientation, sizeof(angles.m_afOf)) != 0)
            {
                PackOrientationBytes(mOrientation, angles.m_aby);
                std::memcpy(angles.m_afOf, &mOrientation, sizeof(angles.m_afOf));
                angles.m_bPacked = true;
            }
            now.m_bPosition =
                PackPositionRecord(pEntity->m_dwId, pEntity->m_vOrigin, angles.m_aby, box, now.m_abyPosition);
            nPositions += now.m_bPosition ? 1 : 0;
        }
        const CModel* pModel = IsAnimationReplicated(*pEntity) ? pEntity->GetCurrentModel() : nullptr;
        now.m_pModel = pModel;
        now.m_wAnimationSize = 0;
        if (pModel != nullptr)
        {
            // The store only grows, so after the first frames no byte of it is cleared again.
            if (aAnimationBytes.size() < nBytes + CModel::MAX_ANIMATION_STATE_SIZE)
                aAnimationBytes.resize(2 * (nBytes + CModel::MAX_ANIMATION_STATE_SIZE));
            now.m_nAnimationAt = nBytes;
            now.m_qwModel = pModel->GetSerial();
            const size_t nSize = pModel->PackAnimationState(aAnimationBytes.data() + nBytes);
            now.m_wAnimationSize = static_cast<uint16_t>(nSize);
            nBytes += nSize;
        }
        ++i;
    }
    m_nStateNowBytes = nBytes;
    m_nStatePositions = nPositions;

    struct SSlotNow
    {
        bool m_bSend = false;
        uint32_t m_dwPeer = 0;
        uint32_t m_dwEcho = 0;
        bool m_bFirst = false;
    };
    SSlotNow aSlots[MAX_SLOTS];
    {
        std::lock_guard<std::mutex> lock(m_csPlayers);
        for (int nSlot = 1; nSlot < static_cast<int>(m_ServerInfo.m_dwPlayers) && nSlot < MAX_SLOTS; ++nSlot)
        {
            const SPlayerInfo& slot = m_ServerInfo.m_aSlots[nSlot];
            if (!slot.m_bConnected || slot.m_bComputer || slot.m_nTransportId < 0)
                continue;
            aSlots[nSlot] = SSlotNow{true, static_cast<uint32_t>(slot.m_nTransportId), slot.m_dwOrderEcho,
                                     slot.m_dwStateBatches == 0};
        }
    }

    const double dNow = g_AppClock.dTime;
    const double dGameNow = ReadWorldClock().dGameTime;
    for (int nSlot = 1; nSlot < MAX_SLOTS; ++nSlot)
    {
        SSlotNow& slotNow = aSlots[nSlot];
        if (!slotNow.m_bSend)
            continue;
        if (m_pTransport != nullptr && m_pTransport->GetMessagesWaiting(slotNow.m_dwPeer) > BACKED_UP_QUEUE)
        {
            std::lock_guard<std::mutex> lock(m_csPlayers);
            float& fTimer = m_ServerInfo.m_aSlots[nSlot].m_fStateTimer;
            fTimer += static_cast<float>(dFrameTime);
            if (fTimer < BACKED_UP_INTERVAL)
                continue;
            fTimer = 0.0f;
        }
        uint32_t dwPositions = 0, dwAnimations = 0;
        std::vector<uint8_t> aMessage = BuildStateBatch(nSlot, slotNow.m_dwEcho, slotNow.m_bFirst, dNow,
                                                        dGameNow, dwPositions, dwAnimations);
        const size_t nBatchSize = aMessage.size();
        FillNetHeader(aMessage.data(), MSG_STATE_UPDATE, false, 0, static_cast<uint8_t>(nSlot));
        std::lock_guard<std::mutex> lock(m_csPlayers);
        if (!SendLocked(nSlot, std::move(aMessage), false))
            continue;
        ++m_ServerInfo.m_aSlots[nSlot].m_dwStateBatches;
        m_aLastBatch[nSlot] = SStateBatchInfo{static_cast<uint32_t>(nBatchSize), dwPositions, dwAnimations};
    }
}

std::vector<uint8_t> CNetServer::BuildStateBatch(int nSlot, uint32_t dwEcho, bool bFirst, double dNow,
                                                 double dGameNow, uint32_t& dwPositions,
                                                 uint32_t& dwAnimations)
{
    SSlotSent& slot = m_aSlotSent[nSlot];
    const size_t nUnits = m_aStateNow.size();
    if (slot.m_aRecords.size() < nUnits)
        slot.m_aRecords.resize(nUnits);
    if (slot.m_nUnused > SENT_BYTES_UNUSED_LIMIT && 2 * slot.m_nUnused > slot.m_aBytes.size())
        PackSentBytes(slot);

    CStateBatchBuilder builder;
    builder.Begin(dwEcho, m_nStatePositions, ANIMATION_RECORD_HEADER_SIZE * nUnits + m_nStateNowBytes);
    const uint8_t* const pNowBytes = m_aStateNowBytes.data();
    for (size_t i = 0; i < nUnits; ++i)
    {
        const SStateNow& now = m_aStateNow[i];
        SStateSent& sent = slot.m_aRecords[i];
        // A slot's first batch (a new client, or a slot taken again) knows of nothing sent.
        if (bFirst)
        {
            sent.m_dPositionTime = -1.0;
            sent.m_dAnimationTime = -1.0;
        }
        if (now.m_bPosition &&
            (IsRepeatDue(sent.m_dPositionTime, dNow) ||
             std::memcmp(now.m_abyPosition, sent.m_abyPosition, POSITION_RECORD_SIZE) != 0))
        {
            builder.AddPosition(now.m_abyPosition);
            std::memcpy(sent.m_abyPosition, now.m_abyPosition, POSITION_RECORD_SIZE);
            sent.m_dPositionTime = dNow;
        }
        const size_t nSize = now.m_wAnimationSize;
        if (nSize == 0)
            continue;
        const uint8_t* pState = pNowBytes + now.m_nAnimationAt;
        const bool bSameSize = sent.m_wAnimationSize == nSize;
        const uint8_t* pSent = bSameSize ? slot.m_aBytes.data() + sent.m_dwAnimationAt : nullptr;
        const bool bSameBytes = bSameSize && std::memcmp(pState, pSent, nSize) == 0;
        const bool bSameModel = bSameSize && sent.m_qwAnimationModel == now.m_qwModel;
        const bool bRepeat = IsRepeatDue(sent.m_dAnimationTime, dNow);
        // What the client plays on by itself needs no record: a playing animation's time moves
        // every frame.
        if (bSameModel && !bRepeat &&
            (bSameBytes || now.m_pModel->IsAnimationStatePlayedOn(pSent, nSize, pState, nSize,
                                                                  dGameNow - sent.m_dAnimationGameTime)))
            continue;
        builder.AddAnimation(now.m_dwId, pState, nSize);
        // An unchanged state is already where it was sent from.
        if (!bSameBytes)
        {
            if (sent.m_wAnimationRoom < nSize)
            {
                slot.m_nUnused += sent.m_wAnimationRoom;
                const size_t nRoom = (nSize + SENT_ROOM_STEP - 1) / SENT_ROOM_STEP * SENT_ROOM_STEP;
                sent.m_dwAnimationAt = static_cast<uint32_t>(slot.m_aBytes.size());
                sent.m_wAnimationRoom = static_cast<uint16_t>(nRoom);
                slot.m_aBytes.resize(slot.m_aBytes.size() + nRoom);
            }
            std::memcpy(slot.m_aBytes.data() + sent.m_dwAnimationAt, pState, nSize);
            sent.m_wAnimationSize = static_cast<uint16_t>(nSize);
        }
        sent.m_dAnimationTime = dNow;
        sent.m_dAnimationGameTime = dGameNow;
        sent.m_qwAnimationModel = now.m_qwModel;
    }

    dwPositions = builder.GetPositionCount();
    dwAnimations = builder.GetAnimationCount();
    return builder.Finish();
}

void CNetServer::PackSentBytes(SSlotSent& slot)
{
    std::vector<uint8_t> aBytes;
    aBytes.reserve(slot.m_aBytes.size() - slot.m_nUnused);
    for (SStateSent& sent : slot.m_aRecords)
    {
        if (sent.m_wAnimationRoom == 0)
            continue;
        const uint8_t* pFrom = slot.m_aBytes.data() + sent.m_dwAnimationAt;
        sent.m_dwAnimationAt = static_cast<uint32_t>(aBytes.size());
        aBytes.insert(aBytes.end(), pFrom, pFrom + sent.m_wAnimationRoom);
    }
    slot.m_aBytes.swap(aBytes);
    slot.m_nUnused = 0;
}
