// Aiming windows of a model instance: inside an aimed animation, between a window's start and
// centre, the animation fades almost out while its controller animations, posed by the aim
// angles, fade in; from the centre on they fade back.

#include "render/CModel.h"

#include "render/CModelAnimation.h"
#include "render/CModelTemplate.h"
#include "render/SModelDescription.h"

#include <algorithm>
#include <cmath>

namespace
{

// The animation hardly shows while its controllers aim, but keeps running.
constexpr float AIMED_WEIGHT = 0.01f;

} // namespace

// Maps an angle linearly onto the clip's time. With angles -60 to 60 and a clip of length 2, the
// angle 30 gives f = 90 / 120 = 0.75 and so the time 1.5. The start angle may be the larger one:
// from 60 to -60, the same 30 gives -30 / -120 = 0.25. An unknown animation has length 0, so the
// result is 0.
float CModel::TimeFromAngle(uint32_t nId, float fStart, float fEnd, float fAngle) const
{
    const float fLength = GetAnimationLength(nId);
    // Equal angles would divide by zero: such a controller has one pose, its start.
    float f = fEnd != fStart ? (fAngle - fStart) / (fEnd - fStart) : 0.0f;
    // Written as a negated test so that a NaN also ends at the start pose. The upper limit stays
    // just short of 1 because a time equal to the length would be wrapped to 0 by
    // SetAnimationTargetTime, which would turn the far end of the range into its start.
    if (!(f >= 0.0f))
        f = 0.0f;
    else if (f >= 1.0f)
        f = 0.999f;
    return fLength * f;
}

// The inverse of TimeFromAngle, read from the clip's present time: while a controller is still
// moving this is the angle it shows now, not the one it moves to. Time 1.5 in a clip of length 2
// with angles -60 to 60 gives -60 + 1.5 x 120 / 2 = 30.
float CModel::AngleFromTime(uint32_t nId, float fStart, float fEnd) const
{
    const float fLength = GetAnimationLength(nId);
    // A clip without length has one pose: the start angle.
    if (!(fLength > 0.0f))
        return fStart;
    return fStart + GetAnimationTime(nId) * (fEnd - fStart) / fLength;
}

// Adds up the angle offsets of other animations, each in proportion to its present weight: an
// offset of 10 from an animation at weight 0.5 counts as 5. SetControllerAngles adds the sums and
// GetControllerAngles takes them off again, so callers deal in uncorrected angles. The sums change
// as those weights fade.
void CModel::SumCorrections(float& fHorizontal, float& fVertical,
                            const std::vector<SAimCorrection>& aCorrections) const
{
    fHorizontal = 0.0f;
    fVertical = 0.0f;
    for (const SAimCorrection& correction : aCorrections)
    {
        const float fWeight = GetAnimationWeight(correction.m_nAnimationId); // 0 when unknown
        fHorizontal += fWeight * correction.m_fHorizontal;
        fVertical += fWeight * correction.m_fVertical;
    }
}

namespace
{

// Ties an axis's flag to the member holding its data, so that one loop can serve both axes.
struct SAxisRef
{
    uint32_t m_dwFlag;
    const SControllerAxis SControllerDescription::*m_pmAxis;
};
// The order matters: index 0 is horizontal and 1 vertical, and the small arrays of angles and
// output pointers in the methods below are laid out to match.
constexpr SAxisRef AXES[2] = {{SControllerDescription::cfHORIZONTAL, &SControllerDescription::m_Horizontal},
                              {SControllerDescription::cfVERTICAL, &SControllerDescription::m_Vertical}};

// Lets callers pass null for the results they don't need.
void SetIf(float* p, float f)
{
    if (p != nullptr)
        *p = f;
}

} // namespace

// Clears each requested output before looking for the controller, so a false result, or an axis
// the controller lacks, leaves zeros and not old values. True means that the controller exists,
// even if it has neither axis.
bool CModel::GetControllerInfo(int nKind, uint32_t* pFlags, float* pHorizontalMin, float* pHorizontalMax,
                               float* pVerticalMin, float* pVerticalMax, float* pHorizontalRate,
                               float* pVerticalRate) const
{
    if (pFlags != nullptr)
        *pFlags = 0;
    float* apMin[2] = {pHorizontalMin, pVerticalMin};
    float* apMax[2] = {pHorizontalMax, pVerticalMax};
    float* apRate[2] = {pHorizontalRate, pVerticalRate};
    for (int a = 0; a < 2; ++a)
    {
        SetIf(apMin[a], 0.0f);
        SetIf(apMax[a], 0.0f);
        SetIf(apRate[a], 0.0f);
    }
    const SControllerDescription* pDescription = m_pTemplate->FindController(nKind);
    if (pDescription == nullptr)
        return false;
    if (pFlags != nullptr)
        *pFlags = pDescription->m_dwFlags;
    for (int a = 0; a < 2; ++a)
    {
        if ((pDescription->m_dwFlags & AXES[a].m_dwFlag) == 0)
            continue;
        const SControllerAxis& axis = pDescription->*AXES[a].m_pmAxis;
        // Sorted here because an axis may run from its larger angle to its smaller one.
        SetIf(apMin[a], std::min(axis.m_fStartAngle, axis.m_fEndAngle));
        SetIf(apMax[a], std::max(axis.m_fStartAngle, axis.m_fEndAngle));
        const float fLength = GetAnimationLength(axis.m_nAnimationId);
        // The rate is the angle covered per unit of time at speed 1: a range of 120 over a length
        // of 2 gives 60. A clip without length keeps the rate 0 set above.
        if (fLength != 0.0f)
            SetIf(apRate[a], std::fabs(axis.m_fEndAngle - axis.m_fStartAngle) / fLength);
    }
    return true;
}

// Judges by weight, not by playback: a controller that stands still at its target is active, and
// one being reset stays active until its fade has reached 0.
bool CModel::IsControllerActive(int nKind) const
{
    const SControllerDescription* pDescription = m_pTemplate->FindController(nKind);
    if (pDescription == nullptr)
        return false;
    for (const SAxisRef& ref : AXES)
        if ((pDescription->m_dwFlags & ref.m_dwFlag) != 0 &&
            GetAnimationWeight((pDescription->*ref.m_pmAxis).m_nAnimationId) != 0.0f)
            return true;
    return false;
}

// Fades the controller's animations out and leaves their times alone. The fade that reaches 0 also
// stops the animation, in UpdateWeightFade.
bool CModel::ResetController(int nKind)
{
    const SControllerDescription* pDescription = m_pTemplate->FindController(nKind);
    if (pDescription == nullptr)
        return false;
    for (const SAxisRef& ref : AXES)
    {
        if ((pDescription->m_dwFlags & ref.m_dwFlag) == 0)
            continue;
        const uint32_t nId = (pDescription->*ref.m_pmAxis).m_nAnimationId;
        const float fWeight = GetAnimationWeight(nId);
        // A fade time of half the weight gives the same rate, 2 per unit of time, from wherever
        // the fade begins: weight 1 takes 0.5 and weight 0.4 takes 0.2.
        if (fWeight != 0.0f)
            FadeAnimationWeight(nId, fWeight * 0.5f, 0.0f);
    }
    NotifyChange(true);
    return true;
}

void CModel::ResetControllers()
{
    const SModelVariant* pVariant = m_pTemplate->GetVariant();
    if (pVariant == nullptr)
        return;
    // The two kinds left out here keep their weights; ResetController can still be called for them
    // directly.
    for (const SControllerDescription& description : pVariant->m_aControllers)
        if (description.m_nKind != SControllerDescription::ckWINDOW &&
            description.m_nKind != SControllerDescription::ckDIRECTIONAL)
            ResetController(description.m_nKind);
}

// Turns each angle, with its correction, into a time of the axis's clip and moves the clip there
// while its weight fades to 1. A clip that doesn't show yet jumps to the pose; one that shows is
// played forwards or backwards until Update stops it at the target time. Axes whose animation the
// model lacks are passed over, and the result is still true.
bool CModel::SetControllerAngles(int nKind, float fHorizontal, float fVertical)
{
    const SControllerDescription* pDescription = m_pTemplate->FindController(nKind);
    if (pDescription == nullptr)
        return false;
    float afCorrection[2];
    SumCorrections(afCorrection[0], afCorrection[1], pDescription->m_aCorrections);
    const float afAngle[2] = {fHorizontal, fVertical};
    float afDelta[2] = {0.0f, 0.0f};
    bool abPresent[2] = {false, false};
    for (int a = 0; a < 2; ++a)
    {
        const SControllerAxis& axis = pDescription->*AXES[a].m_pmAxis;
        if ((pDescription->m_dwFlags & AXES[a].m_dwFlag) == 0 || !HasAnimation(axis.m_nAnimationId))
            continue;
        abPresent[a] = true;
        const uint32_t nId = axis.m_nAnimationId;
        const float fTarget =
            TimeFromAngle(nId, axis.m_fStartAngle, axis.m_fEndAngle, afAngle[a] + afCorrection[a]);
        // Read before the fade starts, because FadeAnimationWeight nudges a weight of 0 slightly
        // upwards. The test for a hidden clip further down needs the value from before that nudge.
        const float fWeight = GetAnimationWeight(nId);
        // The same rate as in ResetController: from weight 0.4 the fade takes 0.6 x 0.5 = 0.3.
        if (fWeight != 1.0f)
            FadeAnimationWeight(nId, (1.0f - fWeight) * 0.5f, 1.0f);
        afDelta[a] = fTarget - GetAnimationTime(nId);
        if (std::fabs(afDelta[a]) < 0.0001f)
            continue;
        if (fWeight == 0.0f)
            SetAnimationTime(nId, fTarget);
        else
        {
            // PlayAnimation must come first, since it clears the target time flag that
            // SetAnimationTargetTime sets. Played with pfONCE alone, the clip has no fade-out on
            // stopping, so it holds the reached pose at its weight.
            PlayAnimation(nId, GetAnimationTime(nId), afDelta[a] > 0.0f ? 1.0f : -1.0f, pfONCE);
            SetAnimationTargetTime(nId, fTarget);
        }
    }
    // Both axes arrive together: the shorter way is played slower.
    if (abPresent[0] && abPresent[1])
    {
        // The deltas are signed and the divisor is not, so a clip played backwards stays
        // backwards. With dH = 0.5 and dV = -1, horizontal gets speed 0.5 while vertical keeps -1,
        // and both need a time of 1. SetAnimationSpeed refuses a clip that isn't playing.
        const float dH = afDelta[0], dV = afDelta[1];
        if (std::fabs(dH) < std::fabs(dV) && dV != 0.0f)
            SetAnimationSpeed(pDescription->m_Horizontal.m_nAnimationId, dH / std::fabs(dV));
        else if (dH != 0.0f)
            SetAnimationSpeed(pDescription->m_Vertical.m_nAnimationId, dV / std::fabs(dH));
    }
    NotifyChange(true);
    return true;
}

// Reports where the controller points at this moment, which during a move lies between the old
// angles and the requested ones. An axis the controller lacks reads 0.
bool CModel::GetControllerAngles(int nKind, float* pHorizontal, float* pVertical) const
{
    SetIf(pHorizontal, 0.0f);
    SetIf(pVertical, 0.0f);
    const SControllerDescription* pDescription = m_pTemplate->FindController(nKind);
    if (pDescription == nullptr)
        return false;
    float afCorrection[2];
    SumCorrections(afCorrection[0], afCorrection[1], pDescription->m_aCorrections);
    float* apOut[2] = {pHorizontal, pVertical};
    for (int a = 0; a < 2; ++a)
    {
        if ((pDescription->m_dwFlags & AXES[a].m_dwFlag) == 0)
            continue;
        const SControllerAxis& axis = pDescription->*AXES[a].m_pmAxis;
        SetIf(apOut[a],
              AngleFromTime(axis.m_nAnimationId, axis.m_fStartAngle, axis.m_fEndAngle) - afCorrection[a]);
    }
    return true;
}

// Puts the controller clips straight at the pose for these angles, without playing them or
// touching their weights; the caller does the fading. The angles must already include the
// corrections, which PlayAimedAnimation adds before storing them.
bool CModel::ApplyTargetingAngles(const SControllerDescription& description, float fHorizontal,
                                  float fVertical)
{
    if (description.m_dwFlags & SControllerDescription::cfHORIZONTAL)
    {
        const SControllerAxis& axis = description.m_Horizontal;
        SetAnimationTime(axis.m_nAnimationId, TimeFromAngle(axis.m_nAnimationId, axis.m_fStartAngle,
                                                            axis.m_fEndAngle, fHorizontal));
    }
    if (description.m_dwFlags & SControllerDescription::cfVERTICAL)
    {
        const SControllerAxis& axis = description.m_Vertical;
        SetAnimationTime(axis.m_nAnimationId,
                         TimeFromAngle(axis.m_nAnimationId, axis.m_fStartAngle, axis.m_fEndAngle, fVertical));
    }
    NotifyChange(true);
    return true;
}

// Tells which axes an animation can be aimed on and how far. An animation that exists but has
// neither windows nor directional clips gives true with no flags and zero ranges.
bool CModel::GetAimedAnimationInfo(uint32_t nId, uint32_t* pFlags, float* pHorizontalMin,
                                   float* pHorizontalMax, float* pVerticalMin, float* pVerticalMax) const
{
    if (pFlags != nullptr)
        *pFlags = 0;
    SetIf(pHorizontalMin, 0.0f);
    SetIf(pHorizontalMax, 0.0f);
    SetIf(pVerticalMin, 0.0f);
    SetIf(pVerticalMax, 0.0f);
    const int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    const SAnimationSlot& slot = m_pTemplate->GetSlot(nSlot);
    if (const SControllerDescription* pDirectional = slot.m_pDirectional)
    {
        const uint32_t* anIds = pDirectional->m_anDirectional;
        // An id of 0 marks a direction without a clip. An axis counts when both its sides have
        // one, the same condition PlayAimedAnimation uses to blend along it.
        if (anIds[SControllerDescription::cdLEFT] != 0 && anIds[SControllerDescription::cdRIGHT] != 0)
        {
            if (pFlags != nullptr)
                *pFlags |= SControllerDescription::cfHORIZONTAL;
            SetIf(pHorizontalMin, pDirectional->m_Horizontal.m_fStartAngle);
            SetIf(pHorizontalMax, pDirectional->m_Horizontal.m_fEndAngle);
        }
        if (anIds[SControllerDescription::cdUP] != 0 && anIds[SControllerDescription::cdDOWN] != 0)
        {
            if (pFlags != nullptr)
                *pFlags |= SControllerDescription::cfVERTICAL;
            SetIf(pVerticalMin, pDirectional->m_Vertical.m_fStartAngle);
            SetIf(pVerticalMax, pDirectional->m_Vertical.m_fEndAngle);
        }
    }
    // Windows take precedence, as they do in PlayAimedAnimation: their flags replace those of the
    // directional clips. The first window speaks for the whole animation.
    if (slot.m_aControllers.GetSize() > 0)
    {
        const SControllerDescription& window = *slot.m_aControllers[0];
        if (pFlags != nullptr)
            *pFlags = window.m_dwFlags;
        float* apMin[2] = {pHorizontalMin, pVerticalMin};
        float* apMax[2] = {pHorizontalMax, pVerticalMax};
        for (int a = 0; a < 2; ++a)
        {
            if ((window.m_dwFlags & AXES[a].m_dwFlag) == 0)
                continue;
            const SControllerAxis& axis = window.*AXES[a].m_pmAxis;
            SetIf(apMin[a], std::min(axis.m_fStartAngle, axis.m_fEndAngle));
            SetIf(apMax[a], std::max(axis.m_fStartAngle, axis.m_fEndAngle));
        }
    }
    return true;
}

namespace
{

// The time of a fade that follows an animation played at fSpeed: a standing animation (speed 0)
// takes its weight at once, and one played backwards fades as fast as forwards.
float FadeTimeAtSpeed(float fTime, float fSpeed)
{
    // A fade of 0.5 takes 0.25 at speed 2 or -2. FadeAnimationWeight treats the time 0 as setting
    // the weight directly.
    return fSpeed != 0.0f ? fTime / std::fabs(fSpeed) : 0.0f;
}

// -1..1 across an axis, 0 when its two angles are equal.
float AxisPosition(float fAngle, const SControllerAxis& axis)
{
    const float fRange = axis.m_fEndAngle - axis.m_fStartAngle;
    if (fRange == 0.0f)
        return 0.0f;
    // With angles -60 to 60, the angle 30 gives 2 x 90 / 120 - 1 = 0.5; the middle of the range
    // gives 0. Angles outside are held at the ends, and a NaN goes to -1.
    const float f = 2.0f * (fAngle - axis.m_fStartAngle) / fRange - 1.0f;
    if (!(f >= -1.0f))
        return -1.0f;
    return f > 1.0f ? 1.0f : f;
}

// Splits a weight of 1 between the centre clip and the clips around it, as products of the
// distances along both axes. For u = 0.5 and w = -0.4 the centre gets 0.5 x 0.6 = 0.3, left 0.3,
// up 0.2 and left-up 0.2. The caller makes sure that all four sides exist, so just the diagonals
// may be missing.
void ComputeDirectionalWeights(const uint32_t* anIds, float u, float w, float& fCentre, float* afWeights)
{
    using D = SControllerDescription;
    for (int i = 0; i < D::cdCOUNT; ++i)
        afWeights[i] = 0.0f;
    const float au = std::fabs(u), aw = std::fabs(w);
    fCentre = (1.0f - au) * (1.0f - aw);
    // Positive u leans to the left and positive w downwards; the signs in the products below make
    // each weight positive.
    if (u > 0.0f)
        afWeights[D::cdLEFT] = u * (1.0f - aw);
    if (u < 0.0f)
        afWeights[D::cdRIGHT] = -u * (1.0f - aw);
    if (w > 0.0f)
        afWeights[D::cdDOWN] = w * (1.0f - au);
    if (w < 0.0f)
        afWeights[D::cdUP] = -w * (1.0f - au);
    if (u > 0.0f && w > 0.0f)
        afWeights[D::cdLEFT_DOWN] = u * w;
    if (u < 0.0f && w > 0.0f)
        afWeights[D::cdRIGHT_DOWN] = -u * w;
    if (u > 0.0f && w < 0.0f)
        afWeights[D::cdLEFT_UP] = -u * w;
    if (u < 0.0f && w < 0.0f)
        afWeights[D::cdRIGHT_UP] = u * w;
    // A diagonal the description lacks gives its share to the side below or above.
    for (int nDiagonal : {D::cdLEFT_DOWN, D::cdRIGHT_DOWN})
        if (anIds[nDiagonal] == 0)
        {
            afWeights[D::cdDOWN] += afWeights[nDiagonal];
            afWeights[nDiagonal] = 0.0f;
        }
    // In the example above, without a left-up clip, its 0.2 goes to up, which then has 0.4; the
    // total stays 1.
    for (int nDiagonal : {D::cdLEFT_UP, D::cdRIGHT_UP})
        if (anIds[nDiagonal] == 0)
        {
            afWeights[D::cdUP] += afWeights[nDiagonal];
            afWeights[nDiagonal] = 0.0f;
        }
}

} // namespace

// Starts an animation from time 0 and aims it in one of three ways: with windows the angles are
// stored for RunAimingWindows to use later, with directional clips the blend is fixed now, and
// with neither the animation just fades in. Slots with windows never reach the directional branch.
bool CModel::PlayAimedAnimation(uint32_t nId, float fHorizontal, float fVertical, float fSpeed)
{
    using D = SControllerDescription;
    const int nSlot = FindSlot(nId);
    if (nSlot < 0)
        return false;
    const SAnimationSlot& slot = m_pTemplate->GetSlot(nSlot);
    const float fLength = GetSlotLength(nSlot);
    // Plays one pass; at its end StopSlot fades the clip out, so the caller needn't.
    constexpr uint32_t PLAY_AIMED = pfONCE | pfFADE_OUT_ON_STOP;

    if (slot.m_aControllers.GetSize() > 0)
    {
        float cH = 0.0f, cV = 0.0f;
        // The corrections come from the first window and are taken once, at the start: weights
        // that change later in the pass don't move the stored aim.
        SumCorrections(cH, cV, slot.m_aControllers[0]->m_aCorrections);
        CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
        state.m_fAimHorizontal = fHorizontal + cH;
        state.m_fAimVertical = fVertical + cV;
        if (!PlayAnimation(nId, 0.0f, fSpeed, PLAY_AIMED))
            return false;
        // This flag makes Update call RunAimingWindows for the slot; Update takes it off again
        // when the clip runs out.
        GetAnimationStates()[nSlot].m_dwFlags |= asAIMED;
        // The fade-in must be over when the first window starts fading the animation down. For a
        // length of 2 it would last 0.66, but a window starting at 0.4 cuts it to 0.4. A window
        // starting at 0 makes the weight full at once.
        float f = std::min(0.33f * fLength, 1.0f);
        for (int c = 0; c < slot.m_aControllers.GetSize(); ++c)
            f = std::min(f, slot.m_aControllers[c]->m_fStartTime);
        FadeAnimationWeight(nId, FadeTimeAtSpeed(f, fSpeed), 1.0f);
    }
    else if (const D* pDirectional = slot.m_pDirectional)
    {
        CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
        state.m_fAimHorizontal = fHorizontal;
        state.m_fAimVertical = fVertical;
        state.m_dwFlags |= asAIMED;
        PlayAnimation(nId, 0.0f, fSpeed, PLAY_AIMED);
        const float u = AxisPosition(fHorizontal, pDirectional->m_Horizontal);
        const float w = AxisPosition(fVertical, pDirectional->m_Vertical);
        const uint32_t* anIds = pDirectional->m_anDirectional;
        // The weight is set after the start because PlayAnimation leaves it as it was. Setting it
        // also ends any fade still running on that clip, which would otherwise pull the share
        // away.
        auto playWeighted = [&](int nDirection, float fWeight)
        {
            if (anIds[nDirection] != 0 && PlayAnimation(anIds[nDirection], 0.0f, fSpeed, PLAY_AIMED))
                SetAnimationWeight(anIds[nDirection], fWeight);
        };
        const bool bSides = anIds[D::cdLEFT] != 0 && anIds[D::cdRIGHT] != 0;
        const bool bUpDown = anIds[D::cdUP] != 0 && anIds[D::cdDOWN] != 0;
        if (bSides && bUpDown)
        {
            float fCentre = 0.0f;
            float afWeights[D::cdCOUNT];
            ComputeDirectionalWeights(anIds, u, w, fCentre, afWeights);
            // A share of 0.05 or less isn't worth a playing clip: at u = w = 0.1 each diagonal's
            // weight is at most 0.01, so an existing diagonal isn't started.
            for (int nDirection : {D::cdLEFT_UP, D::cdRIGHT_UP, D::cdLEFT_DOWN, D::cdRIGHT_DOWN, D::cdUP,
                                   D::cdLEFT, D::cdRIGHT, D::cdDOWN})
                if (afWeights[nDirection] > 0.05f)
                    playWeighted(nDirection, afWeights[nDirection]);
            SetAnimationWeight(nId, fCentre);
        }
        else if (bSides)
        {
            // With one usable axis the blend is between the centre and one side: u = -0.3 gives
            // right 0.3 and the centre 0.7.
            playWeighted(u >= 0.0f ? D::cdLEFT : D::cdRIGHT, std::fabs(u));
            SetAnimationWeight(nId, 1.0f - std::fabs(u));
        }
        else if (bUpDown)
        {
            playWeighted(w >= 0.0f ? D::cdDOWN : D::cdUP, std::fabs(w));
            SetAnimationWeight(nId, 1.0f - std::fabs(w));
        }
    }
    else
    {
        if (!PlayAnimation(nId, 0.0f, fSpeed, PLAY_AIMED))
            return false;
        // A third of the clip at most, and no longer than 1 before the speed is counted in.
        FadeAnimationWeight(nId, FadeTimeAtSpeed(std::min(0.33f * fLength, 1.0f), fSpeed), 1.0f);
    }
    NotifyChange(true);
    return true;
}

// Called by Update for an aimed slot with the times before and after the step, before the new time
// is wrapped or the clip stopped. It starts the fades of each window whose start or centre the
// step passes; UpdateWeightFade then carries them on in later updates.
void CModel::RunAimingWindows(int nSlot, float fOld, float fNew)
{
    const SAnimationSlot& slot = m_pTemplate->GetSlot(nSlot);
    for (int c = 0; c < slot.m_aControllers.GetSize(); ++c)
    {
        const SControllerDescription& window = *slot.m_aControllers[c];
        const bool bHorizontal = (window.m_dwFlags & SControllerDescription::cfHORIZONTAL) != 0;
        const bool bVertical = (window.m_dwFlags & SControllerDescription::cfVERTICAL) != 0;
        // The old time counts and the new one doesn't, so a window starting at 0 opens in the
        // first step, and a start that falls exactly on a step's end opens in the next step, not
        // in both.
        if (fOld <= window.m_fStartTime && window.m_fStartTime < fNew)
        {
            const CModelAnimationPrivateData& state = GetAnimationStates()[nSlot];
            const float fAimH = state.m_fAimHorizontal;
            const float fAimV = state.m_fAimVertical;
            // The poses are set before the weights rise, so the controllers fade in already
            // pointing at the aim. They aren't played and stand still at that pose.
            ApplyTargetingAngles(window, fAimH, fAimV);
            const float fTime = window.m_fCenterTime - window.m_fStartTime;
            // The target must stay above 0: a fade that reaches 0 stops its animation, and the
            // clip would then never get to the window's centre.
            FadeAnimationWeight(slot.m_nId, fTime, AIMED_WEIGHT);
            if (bHorizontal)
                FadeAnimationWeight(window.m_Horizontal.m_nAnimationId, fTime, 1.0f);
            if (bVertical)
                FadeAnimationWeight(window.m_Vertical.m_nAnimationId, fTime, 1.0f);
        }
        // Tested after the start, so that when one long step passes both, the fades back are the
        // ones that remain. Here a centre that falls exactly on the step's end counts at once.
        if (fOld < window.m_fCenterTime && window.m_fCenterTime <= fNew)
        {
            const float fTime = window.m_fStopTime - window.m_fCenterTime;
            FadeAnimationWeight(slot.m_nId, fTime, 1.0f);
            // Reaching 0 also stops the controller clip, through UpdateWeightFade.
            if (bHorizontal)
                FadeAnimationWeight(window.m_Horizontal.m_nAnimationId, fTime, 0.0f);
            if (bVertical)
                FadeAnimationWeight(window.m_Vertical.m_nAnimationId, fTime, 0.0f);
        }
    }
}

// Holds or releases the fades of a slot's window controllers. StopSlot suspends them when an aimed
// animation stops, so the controllers keep the weight they had, and PlayAnimation releases them.
// The target and rate stay stored, so a released fade goes on from where it was; a new
// FadeAnimationWeight on the controller lifts the hold as well.
void CModel::SetControllerFadesSuspended(int nSlot, bool bSuspended)
{
    const SAnimationSlot& slot = m_pTemplate->GetSlot(nSlot);
    CModelAnimationPrivateData* pStates = GetAnimationStates();
    auto apply = [&](uint32_t nId)
    {
        // A window may name an animation this model lacks; it is passed over.
        int nController = FindSlot(nId);
        if (nController < 0)
            return;
        if (bSuspended)
            pStates[nController].m_dwFlags |= asFADE_SUSPENDED;
        else
            pStates[nController].m_dwFlags &= ~asFADE_SUSPENDED;
    };
    for (int c = 0; c < slot.m_aControllers.GetSize(); ++c)
    {
        const SControllerDescription& window = *slot.m_aControllers[c];
        if (window.m_dwFlags & SControllerDescription::cfHORIZONTAL)
            apply(window.m_Horizontal.m_nAnimationId);
        if (window.m_dwFlags & SControllerDescription::cfVERTICAL)
            apply(window.m_Vertical.m_nAnimationId);
    }
}
