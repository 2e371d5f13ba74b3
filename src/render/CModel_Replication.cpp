// The network copy of a model instance's animation state: the host packs it into its thing-state
// message, a client applies it and then steers its own animation times towards the host's.
//
// Packed form, little-endian: one byte entry count, then per packed slot in slot order
//   controller animation: u8 slot, f32 weight, f32 local raw time                  (9 bytes)
//   other animation:      u8 slot, u8 flags, f32 weight, f32 local raw time,
//                         f32 speed only when flag bit 0 (playing) is set           (10 or 14 bytes)
// A received block is network data: one that is cut short, or holds a weight, speed or raw time
// that no host can have sent, is refused whole and changes nothing.

#include "render/CModel.h"

#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{

// Bits of the flags byte.
constexpr uint8_t PACK_PLAYING = 0x1;
constexpr uint8_t PACK_LOOPING = 0x2;
constexpr uint8_t PACK_FADE_OUT = 0x4;

constexpr float MIN_PACKED_WEIGHT = 0.0001f;
// Smaller weight differences are left to the client's own fades.
constexpr float WEIGHT_TOLERANCE = 0.01f;

// What a host can send, and so all a client takes. Weights: every weight the game sets or fades to
// lies in [0, 1]. Speeds: the game plays its animations at about their own pace (idles at 0.95 to
// 1.05, aiming at up to 1 either way, walks at their gear's pace); 8 leaves room for fast gears, while
// a speed beyond it would carry a unit many times its walking pace on its root motion. Raw times:
// a host's raw time only grows by speed x frame time a frame, and a float stops growing once that
// step is below half its spacing, which with the fastest speed and the longest network frame
// (0.3 s) happens below 2^26; a larger one followed by the client would move the unit by as many
// passes of its walk.
constexpr float MAX_RECEIVED_WEIGHT = 1.0f;
constexpr float MAX_RECEIVED_SPEED = 8.0f;
constexpr float MAX_RECEIVED_RAW_TIME = 67108864.0f;

bool IsControllerId(uint32_t nId)
{
    return nId >= CModel::FIRST_CONTROLLER_ID && nId <= CModel::LAST_CONTROLLER_ID;
}

uint8_t* PutFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
    return p + 4;
}

// A bounded forward reader over the received block: a read past its end fails and leaves the
// position where it was.
struct SStateReader
{
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;

    bool Byte(uint8_t& n)
    {
        if (m_nPos >= m_nSize)
            return false;
        n = m_pData[m_nPos++];
        return true;
    }
    bool Float(float& f)
    {
        if (m_nSize - m_nPos < 4)
            return false;
        std::memcpy(&f, m_pData + m_nPos, 4);
        m_nPos += 4;
        return std::isfinite(f);
    }
    bool PeekByte(uint8_t& n) const
    {
        if (m_nPos >= m_nSize)
            return false;
        n = m_pData[m_nPos];
        return true;
    }
};

struct SReceivedEntry
{
    uint8_t m_nFlags = 0;
    float m_fWeight = 0.0f;
    float m_fTime = 0.0f;
    float m_fSpeed = 0.0f;

    // Values a host of this game can have sent (the reader has already refused NaN and infinities).
    bool IsPlausible() const
    {
        return m_fWeight >= 0.0f && m_fWeight <= MAX_RECEIVED_WEIGHT &&
               std::fabs(m_fTime) <= MAX_RECEIVED_RAW_TIME && std::fabs(m_fSpeed) <= MAX_RECEIVED_SPEED;
    }
};

} // namespace

uint64_t CModel::GetNetworkSkippedSlots() const
{
    // The owner answers for the session: only while the session's game settings hand the unit
    // AI's animations to each machine does it name any, and otherwise it is asked once, not for
    // each of the model's tens of slots.
    if (m_pOwner == nullptr || !m_pOwner->HasAIAnimations())
        return 0;
    uint64_t qwSkipped = 0;
    const int nSlots = m_pTemplate->GetAnimationCount();
    for (int i = 0; i < nSlots; ++i)
        if (m_pOwner->IsAIAnimation(m_pTemplate->GetSlot(i).m_nId))
            qwSkipped |= uint64_t(1) << i;
    return qwSkipped;
}

// Bit for bit: a -0 weight is not what a stop leaves.
bool CModel::IsSlotStopped(const CModelAnimationPrivateData& state)
{
    return (state.m_dwFlags & STOP_ACTS_ON) == 0 && std::bit_cast<uint32_t>(state.m_fWeight) == 0 &&
           state.m_nMasterSlot == -1 && state.m_bHasTransition == 0;
}

void CModel::StopLeftOutSlot(int nSlot, bool bFires)
{
    // Most of a unit's tens of slots are stopped already: not playing, fading, following the host
    // or another slot, weight 0, and nothing that a stop acts on (a fade out, a zeroing, aiming
    // controllers). For such a slot the stop and the weight change nothing but the owner word and
    // what the owner's callback does, and that has nothing to stop while no effect is attached.
    CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
    const bool bSettled = (state.m_dwFlags & STOP_ACTS_ON) == 0 && state.m_fWeight == 0.0f &&
                          state.m_nMasterSlot == -1 && state.m_bHasTransition == 0 &&
                          (m_pOwner == nullptr || !bFires);
    if (!bSettled)
    {
        StopSlot(nSlot, smNOW);
        SetSlotWeight(nSlot, 0.0f);
    }
    else
    {
        state.m_fWeight = 0.0f; // as the weight's setter stores it (a -0 becomes 0)
        m_nOwnerWord = 0;
    }
    // The owner's callback may have started it again.
    if (IsSlotStopped(GetAnimationStates()[nSlot]))
        m_qwUnstoppedSlots &= ~(uint64_t(1) << nSlot);
}

// A slot with a weight is always live (a settled slot leaves the marks only at weight 0), so the
// walks below visit the live slots alone, in slot order: a unit model has tens of slots, each a
// cache line or two, and a host packs every unit every frame.
int CModel::GetAnimationStateSize() const
{
    int nSize = 1;
    const bool bAskAI = m_pOwner != nullptr && m_pOwner->HasAIAnimations();
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    const int nSlots = m_pTemplate->GetAnimationCount();
    for (uint64_t qwBits = m_qwLiveSlots; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int i = std::countr_zero(qwBits);
        if (i >= nSlots)
            break;
        const CModelAnimationPrivateData& state = pStates[i];
        if (!(std::fabs(state.m_fWeight) >= MIN_PACKED_WEIGHT) ||
            (bAskAI && m_pOwner->IsAIAnimation(m_pTemplate->GetSlot(i).m_nId)))
            continue;
        if (IsControllerId(m_pTemplate->GetSlot(i).m_nId))
            nSize += 9;
        else
            nSize += (state.m_dwFlags & asPLAYING) ? 14 : 10;
    }
    return nSize;
}

size_t CModel::PackAnimationState(uint8_t* pOut) const
{
    uint8_t* const pCount = pOut++;
    uint8_t nCount = 0;
    const bool bAskAI = m_pOwner != nullptr && m_pOwner->HasAIAnimations();
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    const int nSlots = m_pTemplate->GetAnimationCount();
    for (uint64_t qwBits = m_qwLiveSlots; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int i = std::countr_zero(qwBits);
        if (i >= nSlots)
            break;
        const CModelAnimationPrivateData& state = pStates[i];
        if (!(std::fabs(state.m_fWeight) >= MIN_PACKED_WEIGHT) ||
            (bAskAI && m_pOwner->IsAIAnimation(m_pTemplate->GetSlot(i).m_nId)))
            continue;
        ++nCount;
        *pOut++ = uint8_t(i);
        if (IsControllerId(m_pTemplate->GetSlot(i).m_nId))
        {
            pOut = PutFloat(pOut, state.m_fWeight);
            pOut = PutFloat(pOut, state.m_fLocalRawTime);
            continue;
        }
        const bool bPlaying = (state.m_dwFlags & asPLAYING) != 0;
        uint8_t nFlags = bPlaying ? PACK_PLAYING : 0;
        if (state.m_dwFlags & asLOOPING)
            nFlags |= PACK_LOOPING;
        if (state.m_dwFlags & asFADE_OUT_ON_STOP)
            nFlags |= PACK_FADE_OUT;
        *pOut++ = nFlags;
        pOut = PutFloat(pOut, state.m_fWeight);
        pOut = PutFloat(pOut, state.m_fLocalRawTime);
        if (bPlaying)
            pOut = PutFloat(pOut, state.m_fSpeed);
    }
    *pCount = nCount;
    return static_cast<size_t>(pOut - pCount);
}

bool CModel::IsAnimationStatePlayedOn(const uint8_t* pSent, size_t nSent, const uint8_t* pNow, size_t nNow,
                                      double dElapsed) const
{
    if (nSent != nNow || nNow == 0 || pSent[0] != pNow[0])
        return false;
    const int nSlots = m_pTemplate->GetAnimationCount();
    SStateReader sent{pSent, nSent, 1};
    SStateReader now{pNow, nNow, 1};
    for (int nEntry = 0; nEntry < pNow[0]; ++nEntry)
    {
        uint8_t nSlot = 0, nSentSlot = 0;
        if (!now.Byte(nSlot) || !sent.Byte(nSentSlot) || nSlot != nSentSlot || nSlot >= nSlots)
            return false;
        const bool bController = IsControllerId(m_pTemplate->GetSlot(nSlot).m_nId);
        SReceivedEntry a, b;
        if (!bController && (!sent.Byte(a.m_nFlags) || !now.Byte(b.m_nFlags) || a.m_nFlags != b.m_nFlags))
            return false;
        if (!sent.Float(a.m_fWeight) || !sent.Float(a.m_fTime) || !now.Float(b.m_fWeight) ||
            !now.Float(b.m_fTime))
            return false;
        const bool bPlaying = !bController && (a.m_nFlags & PACK_PLAYING) != 0;
        if (bPlaying && (!sent.Float(a.m_fSpeed) || !now.Float(b.m_fSpeed)))
            return false;
        // A client corrects weights only from WEIGHT_TOLERANCE on, and follows the host's time
        // only from FOLLOW_HOST_TOLERANCE on. A speed shows only through the time it plays to:
        // the client plays on at the speed it took, and the time it reaches is held against the
        // host's below, so a new speed goes out once it has moved the time that far (a walker's
        // pace follows its step-to-step velocity, and would otherwise cost a record a frame).
        if (!(std::fabs(a.m_fWeight - b.m_fWeight) < WEIGHT_TOLERANCE))
            return false;
        const double dExpected = double(a.m_fTime) + (bPlaying ? double(a.m_fSpeed) * dElapsed : 0.0);
        if (!(std::fabs(double(b.m_fTime) - dExpected) < double(FOLLOW_HOST_TOLERANCE)))
            return false;
    }
    return now.m_nPos == nNow;
}

bool CModel::UnpackAnimationState(const uint8_t* pData, size_t nSize)
{
    // The block comes from the network: it is walked once to check that every entry it promises
    // lies inside it and holds plausible values, and applied only then, so a damaged block changes
    // nothing.
    return WalkAnimationState(pData, nSize, false, nullptr) &&
           WalkAnimationState(pData, nSize, true, nullptr);
}

void CModel::ApplyCheckedAnimationState(const uint8_t* pData, size_t nSize)
{
    WalkAnimationState(pData, nSize, true, nullptr);
}

bool CModel::CheckAnimationState(const uint8_t* pData, size_t nSize)
{
    size_t nUsed = 0;
    return WalkAnimationState(pData, nSize, false, &nUsed) && nUsed == nSize;
}

bool CModel::WalkAnimationState(const uint8_t* pData, size_t nSize, bool bApply, size_t* pnUsed)
{
    const int nSlots = m_pTemplate->GetAnimationCount();
    SStateReader reader{pData, nSize};
    uint8_t nLeft = 0;
    if (!reader.Byte(nLeft))
        return false;
    const uint64_t qwAll = nSlots >= 64 ? ~uint64_t(0) : (uint64_t(1) << nSlots) - 1;
    // The slots the record speaks for: entries name them in slot order, and every one it leaves
    // out is stopped.
    const uint64_t qwWalked = qwAll & ~GetNetworkSkippedSlots();
    // Nothing in a walk over a received state starts an effect, so one answer serves it. With an
    // effect attached every left-out slot is stopped through the owner's callback; without one a
    // slot in the stopped state (all but a few of a unit's tens of slots) would only have the owner
    // word cleared, and the walk passes over it.
    const bool bFires = bApply && m_pOwner != nullptr && m_pOwner->HasAttachedFires();
    // i: the first slot not yet passed. The walk goes in slot order, from each slot to the next that
    // has work: the record's next entry or a left-out slot to stop, whichever comes first; the
    // marks are read afresh at each step, so a slot started on the way is seen.
    int i = 0;
    for (;;)
    {
        const uint64_t qwFrom = i < 64 ? ~uint64_t(0) << i : 0;
        int nEntry = 64;
        uint8_t nEntrySlot = 0;
        if (nLeft != 0)
        {
            if (!reader.PeekByte(nEntrySlot))
            {
                // The count promises more than the block holds: found at the next slot it speaks
                // for.
                if ((qwWalked & qwFrom) != 0)
                    return false;
                break;
            }
            // An entry for an earlier slot (out of order), a skipped slot or a slot this model
            // lacks is never consumed: it and every entry after it are ignored, and the later
            // slots stop.
            if (nEntrySlot >= i && nEntrySlot < nSlots && ((qwWalked >> nEntrySlot) & 1u) != 0)
                nEntry = nEntrySlot;
        }
        int nStop = 64;
        if (bApply)
        {
            const uint64_t qwStops = (bFires ? qwWalked : m_qwUnstoppedSlots & qwWalked) & qwFrom;
            if (qwStops != 0)
                nStop = std::countr_zero(qwStops);
        }
        const int nNext = std::min(nEntry, nStop);
        // The left-out slots passed over are in the stopped state: their stop would clear the
        // owner word and nothing else.
        const uint64_t qwBefore = nNext < 64 ? (uint64_t(1) << nNext) - 1 : ~uint64_t(0);
        if (bApply && (qwWalked & qwFrom & qwBefore) != 0)
            m_nOwnerWord = 0;
        if (nNext == 64)
            break;
        i = nNext + 1;
        if (nNext != nEntry)
        {
            StopLeftOutSlot(nNext, bFires);
            continue;
        }
        --nLeft;
        reader.Byte(nEntrySlot);
        const uint32_t nId = m_pTemplate->GetSlot(nEntry).m_nId;
        SReceivedEntry entry;
        const bool bController = IsControllerId(nId);
        if (!bController && !reader.Byte(entry.m_nFlags))
            return false;
        if (!reader.Float(entry.m_fWeight) || !reader.Float(entry.m_fTime))
            return false;
        const bool bPlaying = !bController && (entry.m_nFlags & PACK_PLAYING) != 0;
        if (bPlaying && !reader.Float(entry.m_fSpeed))
            return false;
        if (!entry.IsPlausible())
            return false;
        if (bApply)
            ApplyReceivedEntry(nEntry, entry.m_nFlags, entry.m_fWeight, entry.m_fTime, entry.m_fSpeed);
    }
    if (pnUsed != nullptr)
        *pnUsed = reader.m_nPos;
    return true;
}

void CModel::ApplyReceivedEntry(int i, uint8_t nFlags, float fWeight, float fTime, float fSpeed)
{
    const uint32_t nId = m_pTemplate->GetSlot(i).m_nId;
    // The slot is known here: the calls below go by it, not by searching the id.
    const auto weight = [this, i] { return GetAnimationStates()[i].m_fWeight; };
    const auto playing = [this, i] { return (GetAnimationStates()[i].m_dwFlags & asPLAYING) != 0; };
    if (IsControllerId(nId))
    {
        if (std::fabs(weight() - fWeight) >= WEIGHT_TOLERANCE)
            SetSlotWeight(i, fWeight);
        SetSlotTime(i, fTime);
        return;
    }
    const bool bPlaying = (nFlags & PACK_PLAYING) != 0;
    if (bPlaying)
    {
        if (!playing())
        {
            uint32_t dwPlay = (nFlags & PACK_LOOPING) ? pfLOOP : pfONCE;
            if (nFlags & PACK_FADE_OUT)
                dwPlay |= pfFADE_OUT_ON_STOP;
            PlayAnimation(nId, fTime, fSpeed, dwPlay);
        }
    }
    else if (playing())
        StopSlot(i, smNOW);
    if (std::fabs(weight() - fWeight) >= WEIGHT_TOLERANCE)
        SetSlotWeight(i, fWeight);
    CModelAnimationPrivateData& state = GetAnimationStates()[i];
    state.m_fHostRawTime = fTime;
    state.m_dwFlags |= asFOLLOW_HOST;
    MarkSlotLive(i);
    if (bPlaying && playing())
        state.m_fSpeed = fSpeed;
}
