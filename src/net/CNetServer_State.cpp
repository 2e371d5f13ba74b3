#include "net/CNetServer.h"

#include "core/CoreServices.h"
#include "net/NetCatalogue.h"
#include "net/NetMessages.h"
#include "net/StateUpdateMessages.h"
#include "render/CModel.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/WorldLinks.h"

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

bool IsDue(const uint8_t* pNow, const uint8_t* pSent, size_t nSize, double dSent, double dNow)
{
    return dSent < 0.0 || dNow - dSent >= RESEND_INTERVAL || std::memcmp(pNow, pSent, nSize) != 0;
}
} // namespace

CNetServer::SStateSent::SStateSent()
{
    std::memset(m_aabyPosition, 0, sizeof(m_aabyPosition));
    for (int nSlot = 0; nSlot < NET_SLOTS; ++nSlot)
    {
        m_adPositionTime[nSlot] = m_adAnimationTime[nSlot] = -1.0;
        m_adAnimationGameTime[nSlot] = 0.0;
        m_apAnimationModel[nSlot] = nullptr;
    }
}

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
    aAnimationBytes.clear();
    for (size_t i = 0; i < m_aStateList.size();)
    {
        CEntity* pEntity = m_aStateList[i];
        if (pEntity->IsRemoved() || pEntity->m_dwId == 0)
        {
            DropFromStateList(i);
            continue;
        }
        SStateNow now;
        if (IsPositionReplicated(*pEntity) && !(bLowSpeed && IsLeftToWalkMessages(*pEntity)))
        {
            SStateSent& sent = m_aStateSent[i];
            const CMatrix3& mOrientation = pEntity->m_mOrientation;
            if (!sent.m_bAngles ||
                std::memcmp(sent.m_afAnglesOf, &mOrientation, sizeof(sent.m_afAnglesOf)) != 0)
            {
                PackOrientationBytes(mOrientation, sent.m_abyAngles);
                std::memcpy(sent.m_afAnglesOf, &mOrientation, sizeof(sent.m_afAnglesOf));
                sent.m_bAngles = true;
            }
            now.m_bPosition = PackPositionRecord(pEntity->m_dwId, pEntity->m_vOrigin, sent.m_abyAngles, box,
                                                 now.m_abyPosition);
        }
        const CModel* pModel = IsAnimationReplicated(*pEntity) ? pEntity->GetCurrentModel() : nullptr;
        if (pModel != nullptr)
        {
            now.m_pModel = pModel;
            now.m_nAnimationAt = aAnimationBytes.size();
            now.m_nAnimationSize = static_cast<size_t>(pModel->GetAnimationStateSize());
            aAnimationBytes.resize(now.m_nAnimationAt + now.m_nAnimationSize);
            pModel->PackAnimationState(aAnimationBytes.data() + now.m_nAnimationAt);
        }
        aNow.push_back(now);
        ++i;
    }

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
    CStateBatchWriter writer;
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
        writer.Begin(slotNow.m_dwEcho);
        for (size_t i = 0; i < aNow.size(); ++i)
        {
            const SStateNow& now = aNow[i];
            SStateSent& sent = m_aStateSent[i];
            // A slot's first batch (a new client, or a slot taken again) knows of nothing sent.
            if (slotNow.m_bFirst)
            {
                sent.m_adPositionTime[nSlot] = -1.0;
                sent.m_adAnimationTime[nSlot] = -1.0;
            }
            if (now.m_bPosition && IsDue(now.m_abyPosition, sent.m_aabyPosition[nSlot], POSITION_RECORD_SIZE,
                                         sent.m_adPositionTime[nSlot], dNow))
            {
                writer.AddPosition(now.m_abyPosition);
                std::memcpy(sent.m_aabyPosition[nSlot], now.m_abyPosition, POSITION_RECORD_SIZE);
                sent.m_adPositionTime[nSlot] = dNow;
            }
            if (now.m_pModel == nullptr)
                continue;
            const uint8_t* pState = aAnimationBytes.data() + now.m_nAnimationAt;
            std::vector<uint8_t>& aSentState = sent.m_aAnimation[nSlot];
            const bool bSameSize = aSentState.size() == now.m_nAnimationSize;
            // What the client plays on by itself needs no record: a playing animation's time
            // moves every frame.
            const double dSent = sent.m_adAnimationTime[nSlot];
            bool bDue = !bSameSize || sent.m_apAnimationModel[nSlot] != now.m_pModel ||
                        IsDue(pState, aSentState.data(), now.m_nAnimationSize, dSent, dNow);
            if (bDue && bSameSize && sent.m_apAnimationModel[nSlot] == now.m_pModel && dSent >= 0.0 &&
                dNow - dSent < RESEND_INTERVAL)
                bDue = !now.m_pModel->IsAnimationStatePlayedOn(aSentState.data(), aSentState.size(), pState,
                                                               now.m_nAnimationSize,
                                                               dGameNow - sent.m_adAnimationGameTime[nSlot]);
            if (bDue)
            {
                writer.AddAnimation(m_aStateList[i]->m_dwId, pState, now.m_nAnimationSize);
                aSentState.assign(pState, pState + now.m_nAnimationSize);
                sent.m_adAnimationTime[nSlot] = dNow;
                sent.m_adAnimationGameTime[nSlot] = dGameNow;
                sent.m_apAnimationModel[nSlot] = now.m_pModel;
            }
        }
        std::vector<uint8_t> aMessage = writer.TakeMessage();
        const size_t nBatchSize = aMessage.size();
        FillNetHeader(aMessage.data(), MSG_STATE_UPDATE, false, 0, static_cast<uint8_t>(nSlot));
        std::lock_guard<std::mutex> lock(m_csPlayers);
        if (!SendLocked(nSlot, std::move(aMessage), false))
            continue;
        ++m_ServerInfo.m_aSlots[nSlot].m_dwStateBatches;
        m_aLastBatch[nSlot] = SStateBatchInfo{static_cast<uint32_t>(nBatchSize), writer.GetPositionCount(),
                                              writer.GetAnimationCount()};
    }
}
