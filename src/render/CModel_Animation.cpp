// Animation control, the per-frame update, events and blend contributions of a model instance.

#include "render/CModel.h"

#include "core/Math.h"
#include "render/CModelAnimation.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

// Float tolerances of the weight and time rules.
constexpr float WEIGHT_EPSILON = 0.0001f;
constexpr float WEIGHT_SAME = 0.00001f;
constexpr float FADE_NUDGE = 0.0002f;
constexpr float TIME_EPSILON = 0.0001f;
constexpr float MIN_FRAME_TIME = 0.0001f;
constexpr float HOST_TIME_TOLERANCE = CModel::FOLLOW_HOST_TOLERANCE;
constexpr float MIN_CONTRIBUTION = 0.01f;
constexpr float FRAMES_PER_SECOND = 30.0f;
constexpr float NO_STOP_TIME = 1e20f;
// Passes of one event in one update. A real frame sees one or two; a step of thousands of lengths
// (a tiny clip, a huge speed) would otherwise call the owner for each.
constexpr int MAX_EVENT_PASSES = 64;

// t modulo L in [0, L). A clip of length 0 is a static pose: every time is 0. The remainder is
// exact whatever the ratio of t to L: a quotient t / L that overflows (a huge time, a tiny
// length) must never reach the result.
float WrapTime(float t, float fLength)
{
    if (!(fLength > 0.0f) || !std::isfinite(t) || !std::isfinite(fLength))
        return 0.0f;
    // Within one length of the clip (nearly every call) the remainder needs no division: from 0
    // up to 2 lengths, t - L is exact, as the remainder is.
    if (t >= 0.0f && t < fLength)
        return t;
    if (t >= fLength && t < 2.0f * fLength)
        return t - fLength;
    float r = std::fmod(t, fLength);
    if (r < 0.0f)
        r += fLength; // may round up to the length itself, which wraps to 0
    return r < fLength ? r : 0.0f;
}

// WrapTime for the update's step of every playing slot, where t nearly always lies within the
// clip: that case is answered inline, the rest by the call.
[[gnu::always_inline]] inline float WrapStepTime(float t, float fLength)
{
    if (t >= 0.0f && t < fLength && fLength <= std::numeric_limits<float>::max())
        return t;
    return WrapTime(t, fLength);
}

// t - floor(t / L) x L, the wrap of the time setters; 0 for a static pose.
float ModuloTime(float t, float fLength)
{
    if (!(fLength > 0.0f) || !std::isfinite(t))
        return 0.0f;
    // Far from the clip the product loses the remainder (or the quotient overflows): the exact
    // wrap then.
    const float r = t - std::floor(t / fLength) * fLength;
    return r >= 0.0f && r <= fLength ? r : WrapTime(t, fLength);
}

// u raised by whole lengths to the first value at or above fLow (unchanged when already there,
// and for a static pose).
float RaiseTo(float u, float fLow, float fLength)
{
    if (!(fLength > 0.0f) || !std::isfinite(fLength) || !std::isfinite(u) || !std::isfinite(fLow) ||
        u >= fLow)
        return u;
    const float fGap = fLow - u;
    // fLow + the way from fLow up to the next pass; a gap too wide for a float goes by the
    // phases of both ends.
    const float fToNext = std::isfinite(fGap)
                              ? WrapTime(-fGap, fLength)
                              : WrapTime(WrapTime(u, fLength) - WrapTime(fLow, fLength), fLength);
    return fLow + fToNext;
}

// The next pass of a looping event time; false when there is none (a static pose, or a length
// too small to move u).
bool NextPass(float& u, float fLength)
{
    if (!(fLength > 0.0f))
        return false;
    float fNext = u + fLength;
    if (fNext == u)
        return false;
    u = fNext;
    return true;
}

// Key number trunc(K / L x t), at most K - 1: the index form of the root motion rules. Inlined
// into the update, which asks it for every weighted slot of every model.
[[gnu::always_inline]] inline int RootKeyIndex(const SAnimationTrack& track, float fLength, float t)
{
    const int nKeys = int(track.m_aKeys.size());
    if (!(fLength > 0.0f) || nKeys <= 0)
        return 0;
    return FloorToIndex(float(nKeys) / fLength * t, 0, nKeys - 1);
}

// The first live slot from nSlot on; 64 when there is none. Read afresh at each step of a walk,
// it sees the slots a callback starts on the way, as a walk over every slot would.
int NextLiveSlot(uint64_t qwLive, int nSlot)
{
    const uint64_t qwRest = nSlot < 64 ? qwLive >> nSlot : 0;
    return qwRest == 0 ? 64 : nSlot + std::countr_zero(qwRest);
}

} // namespace

int CModel::FindSlot(uint32_t nId) const
{
    return m_pTemplate->FindSlot(nId);
}

float CModel::GetSlotLength(int nSlot) const
{
    return m_pTemplate->GetSlot(nSlot).m_pClip->GetLength();
}

bool CModel::HasAnimation(uint32_t nId) const
{
    return FindSlot(nId) >= 0;
}

CModelAnimationPrivateData* CModel::FindState(uint32_t nId, int* pSlot) const
{
    int nSlot = FindSlot(nId);
    if (pSlot != nullptr)
        *pSlot = nSlot;
    return nSlot >= 0 ? &GetAnimationStates()[nSlot] : nullptr;
}

bool CModel::IsAnimationPlaying(uint32_t nId) const
{
    const CModelAnimationPrivateData* pState = FindState(nId);
    return pState != nullptr && (pState->m_dwFlags & asPLAYING) != 0;
}

const CModelAnimationPrivateData* CModel::GetAnimationState(uint32_t nId) const
{
    return FindState(nId);
}

bool CModel::PlayAnimation(uint32_t nId, float fStartTime, float fSpeed, uint32_t dwPlayFlags)
{
    int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
    state.m_fLocalRawTime = fStartTime;
    state.m_fTime = ModuloTime(fStartTime, GetSlotLength(nSlot));
    state.m_fSpeed = fSpeed;
    state.m_nMasterSlot = -1;

    uint32_t dwFlags = state.m_dwFlags | asPLAYING;
    if (dwPlayFlags & pfLOOP)
        dwFlags |= asLOOPING | asSTARTED_LOOPING;
    else
        dwFlags &= ~(asLOOPING | asSTARTED_LOOPING);
    if (dwPlayFlags & pfFADE_OUT_ON_STOP)
        dwFlags |= asFADE_OUT_ON_STOP;
    else
        dwFlags &= ~asFADE_OUT_ON_STOP;
    if (dwPlayFlags & pfZERO_ON_STOP)
        dwFlags |= asZERO_ON_STOP;
    else
        dwFlags &= ~asZERO_ON_STOP;
    dwFlags &= ~asTARGET_TIME;
    state.m_dwFlags = dwFlags;
    MarkSlotLive(nSlot);
    state.m_qwFiredEvents = 0;

    if (dwFlags & asAIMED)
        SetControllerFadesSuspended(nSlot, false);
    // The weight is left alone: a started animation shows only once its weight is raised.
    NotifyChange(false);
    return true;
}

bool CModel::StopAnimation(uint32_t nId, int nMode)
{
    const int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    StopSlot(nSlot, nMode);
    return true;
}

void CModel::StopSlot(int nSlot, int nMode)
{
    const uint32_t nId = m_pTemplate->GetSlot(nSlot).m_nId;
    CModelAnimationPrivateData* pState = &GetAnimationStates()[nSlot];
    if (nMode == smEND_OF_PASS)
    {
        pState->m_dwFlags &= ~(asLOOPING | asSTARTED_LOOPING);
        return;
    }
    if (nMode != smNOW)
        return;

    pState->m_dwFlags &= ~asPLAYING;
    pState->m_bHasTransition = 0;
    pState->m_nMasterSlot = -1;
    if (m_pOwner != nullptr)
        m_pOwner->StopAttachedFire(nId, -1);
    // The owner's callback may have changed the slot: read the flags again.
    pState = &GetAnimationStates()[nSlot];
    if (pState->m_dwFlags & asFADE_OUT_ON_STOP)
        FadeAnimationWeight(nId, std::min(1.0f, 0.33f * GetSlotLength(nSlot)), 0.0f);
    pState->m_dwFlags &= ~(asFADE_OUT_ON_STOP | asFOLLOW_HOST);
    if (pState->m_dwFlags & asZERO_ON_STOP)
        SetSlotWeight(nSlot, 0.0f);
    pState->m_dwFlags &= ~asZERO_ON_STOP;
    if (pState->m_dwFlags & asAIMED)
        SetControllerFadesSuspended(nSlot, true);
    m_nOwnerWord = 0;
}

void CModel::StopAllAnimations()
{
    for (int i = 0; i < m_pTemplate->GetAnimationCount(); ++i)
        StopAnimation(m_pTemplate->GetSlot(i).m_nId, smNOW);
}

void CModel::ResetAllAnimations()
{
    for (int i = 0; i < m_pTemplate->GetAnimationCount(); ++i)
    {
        uint32_t nId = m_pTemplate->GetSlot(i).m_nId;
        SetAnimationWeight(nId, 0.0f);
        ClearAnimationState(nId);
    }
}

bool CModel::ClearAnimationState(uint32_t nId)
{
    CModelAnimationPrivateData* pState = FindState(nId);
    if (pState == nullptr)
        return false;
    pState->m_dwFlags &= ~(asFADING | asFADE_SUSPENDED);
    pState->m_bHasTransition = 0;
    NotifyChange(true);
    return true;
}

bool CModel::SetAnimationWeight(uint32_t nId, float fWeight)
{
    const int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    SetSlotWeight(nSlot, fWeight);
    return true;
}

void CModel::SetSlotWeight(int nSlot, float fWeight)
{
    CModelAnimationPrivateData* pState = &GetAnimationStates()[nSlot];
    if (std::fabs(fWeight) < WEIGHT_EPSILON)
        fWeight = 0.0f;
    else if (std::fabs(fWeight - 1.0f) < WEIGHT_EPSILON)
        fWeight = 1.0f;
    pState->m_dwFlags &= ~asFADING;
    if (std::fabs(fWeight - pState->m_fWeight) < WEIGHT_SAME)
    {
        // Too small a change to tell of, but the weight takes it: a fade whose last step passed
        // its end by a hair would otherwise keep a weight just outside 0..1, which a network
        // client refuses in the packed state.
        pState->m_fWeight = fWeight;
        return;
    }
    pState->m_fWeight = fWeight;
    MarkSlotLive(nSlot);
    NotifyChange(true);
    m_bWeightsDirty = 1;
}

float CModel::GetAnimationWeight(uint32_t nId) const
{
    const CModelAnimationPrivateData* pState = FindState(nId);
    return pState != nullptr ? pState->m_fWeight : 0.0f;
}

bool CModel::FadeAnimationWeight(uint32_t nId, float fTime, float fTarget)
{
    if (fTime == 0.0f)
        return SetAnimationWeight(nId, fTarget);
    int nSlot = -1;
    CModelAnimationPrivateData* pState = FindState(nId, &nSlot);
    if (pState == nullptr)
        return false;
    CModelAnimationPrivateData& state = *pState;
    if (std::fabs(state.m_fWeight - fTarget) < WEIGHT_EPSILON)
        return true;
    // A weight at either end is nudged inside, so that the first fade step cannot take it for the
    // target already reached.
    if (std::fabs(state.m_fWeight - 1.0f) < WEIGHT_EPSILON)
        state.m_fWeight -= FADE_NUDGE;
    else if (std::fabs(state.m_fWeight) < WEIGHT_EPSILON)
        state.m_fWeight += FADE_NUDGE;
    state.m_dwFlags &= ~asFADE_SUSPENDED;
    state.m_dwFlags |= asFADING;
    MarkSlotLive(nSlot);
    state.m_fFadeTarget = fTarget;
    state.m_fFadeRate = (fTarget - state.m_fWeight) / fTime;
    NotifyChange(true);
    m_bWeightsDirty = 1;
    return true;
}

void CModel::UpdateWeightFade(int nSlot, float fFrameTime)
{
    CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
    if ((state.m_dwFlags & asFADING) == 0 || (state.m_dwFlags & asFADE_SUSPENDED) != 0)
        return;
    state.m_fWeight += fFrameTime * state.m_fFadeRate;
    const float fTarget = state.m_fFadeTarget;
    if ((state.m_fFadeRate > 0.0f && state.m_fWeight > fTarget) ||
        (state.m_fFadeRate < 0.0f && state.m_fWeight < fTarget) ||
        std::fabs(state.m_fWeight - fTarget) < WEIGHT_EPSILON)
    {
        const uint32_t nId = m_pTemplate->GetSlot(nSlot).m_nId;
        SetAnimationWeight(nId, fTarget);
        CModelAnimationPrivateData& after = GetAnimationStates()[nSlot];
        after.m_dwFlags &= ~asFADING;
        after.m_fFadeRate = 0.0f;
        if (std::fabs(fTarget) < WEIGHT_EPSILON)
            StopAnimation(nId, smNOW);
    }
    m_bWeightsDirty = 1;
}

bool CModel::SetAnimationSpeed(uint32_t nId, float fSpeed)
{
    CModelAnimationPrivateData* pState = FindState(nId);
    if (pState == nullptr || (pState->m_dwFlags & asPLAYING) == 0)
        return false;
    pState->m_fSpeed = fSpeed;
    return true;
}

float CModel::GetAnimationSpeed(uint32_t nId) const
{
    const CModelAnimationPrivateData* pState = FindState(nId);
    return pState != nullptr ? pState->m_fSpeed : 0.0f;
}

bool CModel::SetAnimationTime(uint32_t nId, float fTime)
{
    const int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    SetSlotTime(nSlot, fTime);
    return true;
}

void CModel::SetSlotTime(int nSlot, float fTime)
{
    CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
    const float fLength = GetSlotLength(nSlot);
    if (!(fLength > 0.0f) || std::fabs(fTime) < TIME_EPSILON)
        state.m_fTime = 0.0f;
    else if (std::fabs(fTime - fLength) < TIME_EPSILON)
        state.m_fTime = fLength; // the end of a clip is a pose of its own, not its start
    else
        state.m_fTime = ModuloTime(fTime, fLength);
    state.m_fLocalRawTime = fTime;
    NotifyChange(true);
}

float CModel::GetAnimationTime(uint32_t nId) const
{
    const CModelAnimationPrivateData* pState = FindState(nId);
    return pState != nullptr ? pState->m_fTime : 0.0f;
}

bool CModel::SetAnimationTargetTime(uint32_t nId, float fTime)
{
    int nSlot = -1;
    CModelAnimationPrivateData* pState = FindState(nId, &nSlot);
    if (pState == nullptr)
        return false;
    pState->m_fTargetTime = ModuloTime(fTime, GetSlotLength(nSlot));
    pState->m_dwFlags |= asTARGET_TIME;
    return true;
}

float CModel::GetAnimationLength(uint32_t nId) const
{
    int nSlot = FindSlot(nId);
    return nSlot >= 0 ? GetSlotLength(nSlot) : 0.0f;
}

bool CModel::SetAnimationParam(uint32_t nId, uint32_t dwParam)
{
    CModelAnimationPrivateData* pState = FindState(nId);
    if (pState == nullptr)
        return false;
    pState->m_dwParam = dwParam;
    return true;
}

bool CModel::SetQueuedTransition(uint32_t nId, const SQueuedTransition& transition)
{
    CModelAnimationPrivateData* pState = FindState(nId);
    if (pState == nullptr)
        return false;
    pState->m_Transition = transition;
    pState->m_bHasTransition = 1;
    MarkSlotLive(static_cast<int>(pState - GetAnimationStates()));
    return true;
}

bool CModel::CrossFadeAnimations(uint32_t nFromId, uint32_t nToId)
{
    int nFrom = FindSlot(nFromId);
    int nTo = FindSlot(nToId);
    if (nFrom < 0 || nTo < 0)
        return false;
    const float fFromLength = GetSlotLength(nFrom);
    const float fToLength = GetSlotLength(nTo);
    if ((GetAnimationStates()[nTo].m_dwFlags & asPLAYING) == 0)
    {
        // Start the new animation so that its pass ends when the old one's does.
        const CModelAnimationPrivateData& from = GetAnimationStates()[nFrom];
        float r = fFromLength * from.m_fSpeed - from.m_fTime;
        float n = fToLength > 0.0f ? std::floor(r / fToLength) : 0.0f;
        PlayAnimation(nToId, fToLength - r + n * fToLength, 1.0f, pfLOOP);
        SetAnimationWeight(nToId, FADE_NUDGE);
    }
    float fFade = std::min(1.0f, 0.5f * std::min(fFromLength, fToLength));
    FadeAnimationWeight(nFromId, fFade, 0.0f);
    FadeAnimationWeight(nToId, fFade, 1.0f);
    NotifyChange(true);
    return true;
}

bool CModel::GetAnimationRootTranslation(uint32_t nId, CVector3* pTranslation) const
{
    int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    const std::vector<SAnimationTrack>& aTracks = m_pTemplate->GetSlot(nSlot).m_pClip->GetTracks();
    if (aTracks.empty() || aTracks[0].m_aKeys.empty())
        return false;
    if (pTranslation != nullptr)
        *pTranslation = aTracks[0].m_aKeys.back().m_vTranslation - aTracks[0].m_aKeys.front().m_vTranslation;
    return true;
}

// The live-slot marks are bits of one 64-bit word.
static_assert(CModelTemplate::MAX_ANIMATIONS <= 64);

// Inlined into the update, its only caller, which runs for every model every step.
[[gnu::always_inline]] inline void CModel::DropSettledSlots()
{
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    for (uint64_t qwBits = m_qwLiveSlots; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int i = std::countr_zero(qwBits);
        const CModelAnimationPrivateData& state = pStates[i];
        if ((state.m_dwFlags & (asPLAYING | asFADING | asFOLLOW_HOST)) == 0 && state.m_fWeight == 0.0f &&
            state.m_nMasterSlot == -1 && !state.m_bHasTransition)
            m_qwLiveSlots &= ~(uint64_t(1) << i);
    }
}

void CModel::Update(float fFrameTime, float fElapsedTime, float* pForward)
{
    if (pForward != nullptr)
        *pForward = 0.0f;
    m_fBaseOffset = m_pTemplate->GetSkeletonMesh()->GetHeader().m_fBaseOffset;
    if (fFrameTime < MIN_FRAME_TIME)
        return;
    // A model with no live slot (a carried banner, a still prop) has nothing to fade, step, fire or
    // drop; its weights are settled and no slot lowers its base. What is left is the pose change of
    // a move and, for a walker, the root's travel, which reads no slot's time when the root has no
    // contributions.
    if (m_qwLiveSlots == 0 && !m_bWeightsDirty &&
        (pForward == nullptr || GetNodeStates()[0].m_afWeight[0] == 0.0f))
    {
        if (m_bPoseDirty)
        {
            InvalidateNodes();
            m_bPoseDirty = 0;
        }
        return;
    }

    const int nSlots = m_pTemplate->GetAnimationCount();
    // Most live slots do not fade: their flags are read here, without the call.
    for (int i = NextLiveSlot(m_qwLiveSlots, 0); i < nSlots; i = NextLiveSlot(m_qwLiveSlots, i + 1))
        if ((GetAnimationStates()[i].m_dwFlags & (asFADING | asFADE_SUSPENDED)) == asFADING)
            UpdateWeightFade(i, fFrameTime);

    m_bPoseDirty |= m_bWeightsDirty;
    if (m_bWeightsDirty)
    {
        ComputeBlendWeights();
        m_bWeightsDirty = 0;
    }

    // A slot that is not live keeps its time: its afOld and afNew are equal (no events), and the
    // root's travel reads its time from the state. Only the slots marked in qwTimed have their
    // entries set; the others count as equal.
    float afOld[CModelTemplate::MAX_ANIMATIONS];
    float afNew[CModelTemplate::MAX_ANIMATIONS];
    uint64_t qwStepped = 0;
    // Callbacks below may start other slots, which marks them live before the loop gets there.
    for (int i = NextLiveSlot(m_qwLiveSlots, 0); i < nSlots; i = NextLiveSlot(m_qwLiveSlots, i + 1))
    {
        qwStepped |= uint64_t(1) << i;
        // Callbacks below may start or stop other slots: the state is fetched again after each.
        CModelAnimationPrivateData* pState = &GetAnimationStates()[i];
        const float T0 = pState->m_fTime;
        afOld[i] = afNew[i] = T0;
        const bool bPlaying = (pState->m_dwFlags & asPLAYING) != 0;
        // The host sends a playing animation again only when it stops playing on as it did:
        // between its records its time runs on here at the speed it plays at.
        if (bPlaying && (pState->m_dwFlags & asFOLLOW_HOST) != 0)
            pState->m_fHostRawTime += fFrameTime * pState->m_fSpeed;
        const bool bFollowHost =
            (pState->m_dwFlags & asFOLLOW_HOST) != 0 &&
            std::fabs(pState->m_fLocalRawTime - pState->m_fHostRawTime) >= HOST_TIME_TOLERANCE;
        if (!bPlaying && !bFollowHost)
            continue;

        const SAnimationSlot& slot = m_pTemplate->GetSlot(i);
        const float L = GetSlotLength(i);
        // A clip whose tracks hold one key each gives the same pose at every time: its time still
        // runs (events, saves), but the nodes keep their matrices.
        if (!slot.m_bConstantPose)
            m_bPoseDirty = 1;
        float t = bPlaying ? T0 + fFrameTime * pState->m_fSpeed : T0;

        if (pState->m_dwFlags & asFOLLOW_HOST)
        {
            float h = m_pOwner != nullptr ? m_pOwner->GetReceiveInterpolation(fElapsedTime) * 0.01f : 0.01f;
            h = std::clamp(h, 0.0f, 1.0f);
            const float N = pState->m_fLocalRawTime;
            const float H = pState->m_fHostRawTime;
            t = h * H + (1.0f - h) * (t + N - T0) + T0 - N;
        }
        if (pState->m_dwFlags & asAIMED)
        {
            RunAimingWindows(i, T0, t);
            pState = &GetAnimationStates()[i];
        }
        if (pState->m_nMasterSlot >= 0 && pState->m_nMasterSlot < nSlots)
        {
            const float fMasterLength = GetSlotLength(pState->m_nMasterSlot);
            t = fMasterLength > 0.0f ? L / fMasterLength * GetAnimationStates()[pState->m_nMasterSlot].m_fTime
                                     : 0.0f;
        }
        if (pState->m_bHasTransition)
        {
            const SQueuedTransition q = pState->m_Transition;
            const float fSpeed = pState->m_fSpeed;
            if ((t >= q.m_fTriggerTime && fSpeed > 0.0f) || (t < q.m_fTriggerTime && fSpeed < 0.0f))
            {
                pState->m_bHasTransition = 0;
                if (q.m_dwPlayFlags == pfONCE || q.m_dwPlayFlags == pfLOOP)
                    PlayAnimation(q.m_nStartId, 0.0f, 1.0f, q.m_dwPlayFlags);
                FadeAnimationWeight(q.m_nFadeOutId, q.m_fFadeTime, q.m_fFirstWeight);
                FadeAnimationWeight(q.m_nStartId, q.m_fFadeTime, q.m_fSecondWeight);
                pState = &GetAnimationStates()[i];
            }
        }

        bool bStopped = false;
        if (pState->m_dwFlags & asTARGET_TIME)
        {
            const float fLow = std::min(t, T0);
            const float fHigh = std::max(t, T0);
            const float fTarget = pState->m_fTargetTime;
            if (RaiseTo(fTarget, fLow, L) < fHigh)
            {
                StopAnimation(slot.m_nId, smNOW);
                pState = &GetAnimationStates()[i];
                pState->m_fTime = fTarget;
                bStopped = true;
            }
        }
        if (!bStopped && (pState->m_dwFlags & asLOOPING) == 0)
        {
            const float fSpeed = pState->m_fSpeed;
            if ((t >= L && fSpeed > 0.0f) || (t < 0.0f && fSpeed < 0.0f))
            {
                StopAnimation(slot.m_nId, smNOW);
                pState = &GetAnimationStates()[i];
                pState->m_fTime = fSpeed > 0.0f ? L : 0.0f;
                pState->m_dwFlags &= ~asAIMED;
                bStopped = true;
            }
        }

        afNew[i] = t;
        if (!bStopped)
        {
            pState->m_fLocalRawTime += t - T0;
            pState->m_fTime = WrapStepTime(t, L);
        }
    }

    // Animations that lower the root lower the model's base with it.
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    for (uint64_t qwBits = m_qwLiveSlots; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int i = std::countr_zero(qwBits);
        if (i >= nSlots)
            break;
        if (pStates[i].m_fWeight == 0.0f)
            continue;
        const CModelAnimation* pClip = m_pTemplate->GetSlot(i).m_pClip;
        if (pClip->GetTracks().empty() || pClip->GetTracks()[0].m_aKeys.size() < 2)
            continue;
        const SAnimationTrack& track = pClip->GetTracks()[0];
        int k = RootKeyIndex(track, pClip->GetLength(), pStates[i].m_fTime);
        m_fBaseOffset -= track.m_aKeys[size_t(k)].m_vTranslation.z * pStates[i].m_fWeight;
    }

    if (m_bPoseDirty)
    {
        InvalidateNodes();
        m_bPoseDirty = 0;
    }

    uint64_t qwTimed = qwStepped;
    if (pForward != nullptr)
    {
        // The root's forward travel between the old and the new time of each clip that moves it,
        // whole passes included, weighted as the root is blended.
        const SModelNodeState& root = GetNodeStates()[0];
        for (int c = 0; c < SModelNodeState::CONTRIBUTIONS && root.m_afWeight[c] != 0.0f; ++c)
        {
            const int a = root.m_anSlot[c];
            const CModelAnimation* pClip = m_pTemplate->GetSlot(a).m_pClip;
            if (pClip->GetTracks().empty() || pClip->GetTracks()[0].m_aKeys.size() < 2)
                continue;
            const SAnimationTrack& track = pClip->GetTracks()[0];
            const float L = pClip->GetLength();
            float s = 0.0f;
            if ((qwStepped >> a & 1u) == 0)
            {
                afOld[a] = afNew[a] = GetAnimationStates()[a].m_fTime;
                qwTimed |= uint64_t(1) << a;
            }
            float u = afNew[a];
            if (L > 0.0f)
            {
                const float fPass = track.m_aKeys.back().m_vTranslation.x;
                if (u >= L)
                {
                    // The part of the last pass is the exact wrap; the whole passes are what lies
                    // before it, however many lengths away u is.
                    const float fRest = WrapTime(u, L);
                    s += std::round((u - fRest) / L) * fPass;
                    u = fRest;
                }
            }
            int k0 = RootKeyIndex(track, L, afOld[a]);
            int k1 = RootKeyIndex(track, L, u);
            if (k0 != k1)
                s += track.m_aKeys[size_t(k1)].m_vTranslation.x - track.m_aKeys[size_t(k0)].m_vTranslation.x;
            *pForward += s * root.m_afWeight[c];
        }
    }

    for (uint64_t qwBits = qwTimed; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int i = std::countr_zero(qwBits);
        // A slot without events has nothing to fire: most have none.
        if (i < nSlots && afNew[i] != afOld[i] && m_pTemplate->GetSlot(i).m_aEvents.GetSize() > 0)
            FireEvents(i, afOld[i], afNew[i]);
    }
    DropSettledSlots();
}

void CModel::FireEvents(int nSlot, float fOld, float fNew)
{
    const float fLow = std::min(fOld, fNew);
    const float fHigh = std::max(fOld, fNew);
    const float L = GetSlotLength(nSlot);
    const SAnimationSlot& slot = m_pTemplate->GetSlot(nSlot);
    // The list may grow while the owner handles an event (it adds events at run time): indexed
    // access, and a copy of each event.
    for (int j = 0; j < slot.m_aEvents.GetSize() && j < CModelTemplate::MAX_EVENTS_PER_SLOT; ++j)
    {
        const SAnimationEvent event = slot.m_aEvents[j];
        const uint64_t qwBit = uint64_t(1) << j;
        if (!event.m_bOnce || (GetAnimationStates()[nSlot].m_qwFiredEvents & qwBit) == 0)
        {
            float u = RaiseTo(event.m_fTime, fLow, L);
            for (int nPass = 0; u < fHigh && nPass < MAX_EVENT_PASSES; ++nPass)
            {
                CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
                state.m_qwFiredEvents |= qwBit;
                if (m_pOwner != nullptr)
                {
                    if (event.m_nEventId == 0)
                        m_pOwner->CreateEventFire(event.m_nEffectIndex, event.m_nBoneId, slot.m_nId, j);
                    else if (event.m_nEventId <= 4)
                        m_pOwner->HandleAnimationEvent(event.m_nEventId, event.m_fTime * FRAMES_PER_SECOND,
                                                       state.m_dwParam);
                }
                if (event.m_bOnce || !NextPass(u, L))
                    break;
            }
        }
        if (event.m_nEventId == 0 && event.m_fStopTime != 0.0f && event.m_fStopTime < NO_STOP_TIME)
        {
            float u = RaiseTo(event.m_fStopTime, fLow, L);
            for (int nPass = 0; u < fHigh && nPass < MAX_EVENT_PASSES; ++nPass)
            {
                if (m_pOwner != nullptr)
                    m_pOwner->StopAttachedFire(slot.m_nId, j);
                if (!NextPass(u, L))
                    break;
            }
        }
    }
}

void CModel::ComputeBlendWeights()
{
    const int nSlots = m_pTemplate->GetAnimationCount();
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    // Each weighted slot's weight and track layers, read once: the node writes below would have
    // them read again for every node.
    int anWeighted[CModelTemplate::MAX_ANIMATIONS];
    float afSlotWeight[CModelTemplate::MAX_ANIMATIONS];
    const int8_t* apLayers[CModelTemplate::MAX_ANIMATIONS];
    int nWeighted = 0;
    for (uint64_t qwBits = m_qwLiveSlots; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int a = std::countr_zero(qwBits);
        if (a >= nSlots)
            break;
        if (pStates[a].m_fWeight != 0.0f)
        {
            anWeighted[nWeighted] = a;
            afSlotWeight[nWeighted] = pStates[a].m_fWeight;
            apLayers[nWeighted] = m_pTemplate->GetTrackLayers(a);
            ++nWeighted;
        }
    }

    SModelNodeState* pNodes = GetNodeStates();
    // A node's contributions follow from the layers the weighted slots' tracks have on it (-1 for
    // none) alone, and most nodes share theirs with an earlier node: such a node takes that node's
    // contributions as they are. The layers are packed 3 bits a slot into a key.
    constexpr int MAX_KEYED_SLOTS = 21;
    constexpr int MAX_PATTERNS = 16;
    uint64_t aqwPatternKeys[MAX_PATTERNS];
    int anPatternNodes[MAX_PATTERNS];
    int nPatterns = 0;
    const int nNodes = m_pTemplate->GetNodeCount();
    for (int n = 0; n < nNodes; ++n)
    {
        SModelNodeState& node = pNodes[n];
        if (nWeighted <= MAX_KEYED_SLOTS)
        {
            uint64_t qwKey = 0;
            for (int w = 0; w < nWeighted; ++w)
                qwKey = (qwKey << 3) | uint64_t(apLayers[w][n] + 1);
            int p = 0;
            while (p < nPatterns && aqwPatternKeys[p] != qwKey)
                ++p;
            if (p < nPatterns)
            {
                const SModelNodeState& same = pNodes[anPatternNodes[p]];
                for (int c = 0; c < SModelNodeState::CONTRIBUTIONS; ++c)
                {
                    node.m_anSlot[c] = same.m_anSlot[c];
                    node.m_afWeight[c] = same.m_afWeight[c];
                }
                node.m_fRestWeight = same.m_fRestWeight;
                continue;
            }
            if (nPatterns < MAX_PATTERNS)
            {
                aqwPatternKeys[nPatterns] = qwKey;
                anPatternNodes[nPatterns] = n;
                ++nPatterns;
            }
        }
        int8_t anLayer[CModelTemplate::MAX_ANIMATIONS];
        for (int w = 0; w < nWeighted; ++w)
            anLayer[w] = apLayers[w][n];
        for (int c = 0; c < SModelNodeState::CONTRIBUTIONS; ++c)
        {
            node.m_anSlot[c] = 0;
            node.m_afWeight[c] = 0.0f;
        }
        float afSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        bool bAny = false;
        for (int w = 0; w < nWeighted; ++w)
        {
            if (anLayer[w] < 0)
                continue;
            afSum[anLayer[w]] += afSlotWeight[w];
            bAny = true;
        }
        if (!bAny)
        {
            node.m_fRestWeight = 1.0f;
            continue;
        }

        // A higher layer takes what it needs first; the lower layers share what it leaves.
        float afAvailable[4];
        afAvailable[3] = 1.0f;
        for (int k = 2; k >= 0; --k)
            afAvailable[k] = std::max(0.0f, afAvailable[k + 1] - afSum[k + 1]);

        float fTotal = 0.0f;
        int nCount = 0;
        for (int w = 0; w < nWeighted && nCount < SModelNodeState::CONTRIBUTIONS; ++w)
        {
            if (anLayer[w] < 0)
                continue;
            const float fAvailable = afAvailable[anLayer[w]];
            if (fAvailable == 0.0f)
                continue;
            const float fWeight = afSlotWeight[w] * fAvailable;
            if (fWeight < MIN_CONTRIBUTION)
                continue;
            node.m_anSlot[nCount] = anWeighted[w];
            node.m_afWeight[nCount] = fWeight;
            ++nCount;
            fTotal += fWeight;
        }

        if (fTotal > 0.9999f)
        {
            node.m_fRestWeight = 0.0f;
            if (fTotal > 1.0001f)
                for (int c = 0; c < nCount; ++c)
                    node.m_afWeight[c] /= fTotal;
        }
        else if (fTotal > 0.0001f)
            node.m_fRestWeight = 1.0f - fTotal;
        else
            node.m_fRestWeight = 1.0f;
    }
}
