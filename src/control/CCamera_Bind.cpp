// The bound camera: the orbit around a thing and the view out of it, eased binding changes, the
// reaction to the player's orders, the interface's presets and the scripted flights' points.

#include "control/CCamera.h"

#include "control/CAIInputManager.h"
#include "control/CCameraMath.h"
#include "control/CInput.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/Quaternion.h"
#include "players/CAIRivalManager.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThing.h"
#include "things/WorldLinks.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>

using CameraMath::Clamp;
using CameraMath::PI;
using CameraMath::Sign;
using CameraMath::WrapAngle;

namespace
{
constexpr float DEGREE = 0.017453292f;
constexpr float BEHIND_YAW = 0.2617994f;        // 15 degrees: an order turns the view behind at once
constexpr float FAR_AROUND_YAW = 2.0943952f;    // 120 degrees: ... and from this far round too
constexpr float TURN_BEHIND_SPEED = 0.5235988f; // 30 degrees a second
// Extra turning speed for each degree beyond the first 15. With 180 degrees left it adds 165 *
// 0.00486 = 0.80, so the turn runs at about 1.32 radians a second, or 76 degrees.
constexpr float TURN_BEHIND_GAIN = 0.0048551983f;
// Below this the orbit distance would put the eye on the target and leave no view direction.
constexpr float MIN_APPLIED_DISTANCE = 0.01f;
// The attachment the view from a thing looks out of.
constexpr int VIEW_ATTACHMENT = '!';

// While this is false, UpdateBound holds the smoothed heading, the eased angles and the turn
// behind the thing. An eased distance still moves on, because that branch does not ask.
bool IsGameRunning()
{
    return ReadWorldClock().dGameFrameTime >= 0.0001;
}

// Where the thing stands and which way it heads (its orientation's first row).
void GetPlacement(CThing& thing, CVector3& vPosition, CMatrix3& mOrientation)
{
    // Bone 0 gives the placement when it can be had, otherwise the thing's own position and
    // orientation stand in, so both outputs are filled either way.
    if (!thing.GetBonePosition(0, vPosition, mOrientation))
    {
        vPosition = thing.m_vPosition;
        mOrientation = thing.m_mOrientation;
    }
}

CVector3 HeadingOf(CThing& thing)
{
    CVector3 vPosition;
    CMatrix3 mOrientation;
    GetPlacement(thing, vPosition, mOrientation);
    return mOrientation.GetRow(0);
}

// Moves f towards fTarget by fStep; true on arrival.
bool StepTowards(float& f, float fTarget, float fStep, bool bAngular)
{
    // Wrapping the difference sends an angle the short way round: from 3.0 to -3.0 the remainder
    // is +0.28, not -6.0.
    const float fRemaining = bAngular ? WrapAngle(fTarget - f) : fTarget - f;
    // A step as long as what is left lands exactly on the target, so the value cannot swing back
    // and forth around it.
    if (fStep >= std::fabs(fRemaining))
    {
        f = fTarget;
        return true;
    }
    f += Sign(fRemaining) * fStep;
    // A step across the seam is folded back into range: 3.10 + 0.10 becomes about -3.08.
    if (bAngular)
        f = WrapAngle(f);
    return false;
}
} // namespace

// --- binding changes ----------------------------------------------------------------------------

void CCamera::ResetViewChange()
{
    // Stops motion and zoom together. A zoom target of 0 means no zoom is under way, which is how
    // UpdateBound tests it.
    ResetMotion();
    SetZoom(1.0f);
    m_bZoomIn = m_bZoomOut = 0;
    m_fZoomTarget = 0.0f;
}

// Starts a change of the binding towards the given yaw, pitch, distance and tilt. UpdateBound
// eases it over fTime, and a time under 0.001 applies it here. Without bFinish the change stays
// active after arrival and keeps the keys from moving the distance, until RestoreSavedBinding
// sends it back.
void CCamera::SetBinding(uint32_t /*dwFlags*/, float fYaw, float fPitch, float fDistance, float fTilt,
                         float fTime, bool bFollowHeading, bool bFinish)
{
    m_Binding.m_bFollowHeading = bFollowHeading ? 1 : 0;
    // The view to return to is noted just for the first of a run of changes, and before
    // ResetBehindThing below overwrites m_nViewMode.
    if (m_BindingChange.m_bActive == 0)
    {
        m_nPendingViewMode = m_nViewMode;
        m_bPendingThingView = bFollowHeading ? 1 : 0;
    }
    CThing* pThing = GetBoundThing();
    if (m_nViewMode == 0 && bFollowHeading)
    {
        if (pThing != nullptr && fTime >= 0.001f)
            m_vHeading = HeadingOf(*pThing);
    }
    else
    {
        // ResetBehindThing zeroes the yaw, so it is noted first and then made relative to the
        // thing's heading: a yaw of 1.5 with the thing heading at 1.0 becomes 0.5. Without a bound
        // thing the noted yaw goes back unchanged.
        const float fNotedYaw = m_Binding.m_fYaw;
        ResetBehindThing();
        pThing = GetBoundThing();
        // ResetBehindThing has just set this flag to 1, so the caller's choice must be written
        // again.
        m_Binding.m_bFollowHeading = bFollowHeading ? 1 : 0;
        if (pThing != nullptr)
        {
            const CVector3 vHeading = HeadingOf(*pThing);
            m_Binding.m_fYaw = fNotedYaw - std::atan2(vHeading.y, vHeading.x);
            if (fTime >= 0.001f)
                m_vHeading = vHeading;
        }
        else
            m_Binding.m_fYaw = fNotedYaw;
    }
    ResetViewChange();
    // Saved after the yaw's conversion above, so that it is measured the same way as the yaw in
    // use. A change started during another one leaves the first saved binding in place.
    if (m_BindingChange.m_bActive == 0)
    {
        m_SavedBinding = SCameraBindingChange();
        m_SavedBinding.m_bActive = 1;
        m_SavedBinding.m_fYaw = m_Binding.m_fYaw;
        m_SavedBinding.m_fPitch = m_Binding.m_fPitch;
        m_SavedBinding.m_fDistance = m_Binding.m_fDistance;
        m_SavedBinding.m_fTilt = m_Binding.m_fTilt;
    }
    m_BindingChange = SCameraBindingChange();
    m_BindingChange.m_bActive = 1;
    m_BindingChange.m_bFinishAtTarget = bFinish ? 1 : 0;
    m_BindingChange.m_fYaw = fYaw;
    m_BindingChange.m_fPitch = fPitch;
    m_BindingChange.m_fDistance = fDistance;
    m_BindingChange.m_fTilt = fTilt;
    // Must come after the targets are set and before an immediate change overwrites the binding,
    // or the spans would all measure as zero.
    MeasureBindingChange();
    // UpdateBound divides by this time, so it is kept above zero.
    m_fChangeTime = std::fmax(fTime, 0.001f);
    if (fTime < 0.001f)
    {
        m_Binding.m_fDistance = fDistance;
        m_Binding.m_fYaw = fYaw;
        m_Binding.m_fPitch = fPitch;
        m_Binding.m_fTilt = fTilt;
        if (bFinish)
            m_BindingChange.m_bActive = 0;
    }
}

// Notes how far each value has to travel. UpdateBound shapes the distance's speed by its span, and
// takes a span of 0.001 or less as the whole step, which finishes that value at once.
void CCamera::MeasureBindingChange()
{
    m_fSpanDistance = std::fabs(m_BindingChange.m_fDistance - m_Binding.m_fDistance);
    m_fSpanYaw = std::fabs(WrapAngle(m_BindingChange.m_fYaw - m_Binding.m_fYaw));
    m_fSpanPitch = std::fabs(WrapAngle(m_BindingChange.m_fPitch - m_Binding.m_fPitch));
    m_fSpanTilt = std::fabs(WrapAngle(m_BindingChange.m_fTilt - m_Binding.m_fTilt));
}

// Turns the running change round to head for the binding saved at its start, and lets it finish
// there. The spans are measured again from wherever the camera has got to, while the change time
// stays as it was. Without an active change nothing happens.
void CCamera::RestoreSavedBinding()
{
    if (m_BindingChange.m_bActive == 0)
        return;
    m_BindingChange.m_fYaw = m_SavedBinding.m_fYaw;
    m_BindingChange.m_fPitch = m_SavedBinding.m_fPitch;
    m_BindingChange.m_fDistance = m_SavedBinding.m_fDistance;
    m_BindingChange.m_fTilt = m_SavedBinding.m_fTilt;
    m_BindingChange.m_bFinishAtTarget = 1;
    MeasureBindingChange();
}

// Ends a change that may finish once all four values are near their targets, then enters the view
// noted when the change began. A free camera drops the change without any such switch.
void CCamera::CompleteBindingChange()
{
    if (IsFree())
    {
        m_BindingChange.m_bActive = 0;
        return;
    }
    if (m_BindingChange.m_bActive == 0 || m_BindingChange.m_bFinishAtTarget == 0)
        return;
    const SCameraBindingChange& change = m_BindingChange;
    // The eased angles cover a fraction of the remainder each frame and so creep up on the target;
    // these tolerances, 0.05 radians being about 3 degrees, let the change end without an exact
    // match.
    if (std::fabs(m_Binding.m_fDistance - change.m_fDistance) > 0.3f ||
        std::fabs(WrapAngle(m_Binding.m_fYaw - change.m_fYaw)) > 0.05f ||
        std::fabs(WrapAngle(m_Binding.m_fPitch - change.m_fPitch)) > 0.05f ||
        std::fabs(WrapAngle(m_Binding.m_fTilt - change.m_fTilt)) > 0.05f)
        return;
    m_BindingChange.m_bActive = 0;
    // The noted view is already the current one, so motion and zoom are left alone.
    if (m_nPendingViewMode == m_nViewMode && m_bPendingThingView == m_Binding.m_bFollowHeading)
        return;
    if (m_nPendingViewMode != 0)
        return;
    if (m_bPendingThingView == 0)
    {
        EnterOrbitView();
        return;
    }
    m_nViewMode = 1;
    m_bAbsolutelyFree = 0;
    ResetViewChange();
}

// Puts the camera straight behind the bound thing: yaw 0 is counted from the heading, and the
// smoothed heading jumps to the thing's instead of swinging round. Distance, pitch and tilt are
// kept.
void CCamera::ResetBehindThing()
{
    m_nViewMode = 0;
    m_bAbsolutelyFree = 0;
    ResetViewChange();
    m_Binding.m_bFollowHeading = 1;
    m_Binding.m_fYaw = 0.0f;
    if (CThing* pThing = GetBoundThing())
        m_vHeading = HeadingOf(*pThing);
}

// Enters the orbit with the default binding's choice of following. The heading's angle is added to
// the yaw, the reverse of the subtraction in SetBinding: a yaw of 0 behind a thing heading along
// +y becomes 1.57.
void CCamera::EnterOrbitView()
{
    m_nViewMode = 0;
    m_bAbsolutelyFree = 0;
    ResetViewChange();
    m_Binding.m_bFollowHeading = m_DefaultBinding.m_bFollowHeading;
    if (CThing* pThing = GetBoundThing())
    {
        const CVector3 vHeading = HeadingOf(*pThing);
        m_Binding.m_fYaw += std::atan2(vHeading.y, vHeading.x);
    }
}

// Binds the camera to the first selected thing. Without a world, a rival manager or a selection
// the present binding stays.
void CCamera::FollowSelection()
{
    CWorld* pWorld = g_pWorld;
    CAIRivalManager* pRivals = pWorld != nullptr ? pWorld->m_pAIRivalManager : nullptr;
    if (pRivals == nullptr)
        return;
    const CEntityVector& selection = GetInputManager(pRivals)->m_Selection;
    if (selection.GetSize() == 0)
        return;
    CThing* pThing = selection.GetAt(0);
    // SetBinding reads the bound thing, so the binding has to come first.
    BindToThing(pThing, true);
    const CVector3 vHeading = HeadingOf(*pThing);
    // The yaw is the present view angle less the thing's heading, which keeps the direction of
    // view: looking the way the thing heads gives 0, straight behind it. The time of 0 with
    // bFinish applies the values at once and leaves no change active.
    SetBinding(0, m_fAngleZ - std::atan2(vHeading.y, vHeading.x), m_fAngleY + 8.0f * DEGREE, 20.0f,
               8.0f * DEGREE, 0.0f, true, true);
}

// Presets 1 and 3 both unbind and differ in the camera mode they set; 2 follows the selection.
// Other numbers change nothing.
void CCamera::SetCameraPreset(int nPreset)
{
    switch (nPreset)
    {
    case 1:
        m_nCameraMode = 0;
        Unbind();
        break;
    case 2:
        m_nCameraMode = 0;
        FollowSelection();
        break;
    case 3:
        m_nCameraMode = 1;
        Unbind();
        break;
    default:
        break;
    }
}

void CCamera::OnPlayerOrder()
{
    // The view from the thing starts recentring at once.
    m_afRecentreTimers[0] = m_afRecentreTimers[1] = 1e10f;
    CThing* pThing = GetBoundThing();
    if (pThing == nullptr)
        return;
    const float fYaw = std::fabs(m_Binding.m_fYaw);
    // Nearly behind the thing or far round it, the view starts turning now. In between, say at a
    // yaw of 1.0 or 57 degrees, the place of the order is noted, and UpdateBound starts the turn
    // once the thing has moved more than 10 units from it.
    if (fYaw <= BEHIND_YAW || fYaw >= FAR_AROUND_YAW)
    {
        m_vOrderPlace[0] = m_vOrderPlace[1] = 0.0f;
        m_bTurnToHeading = 1;
        return;
    }
    CVector3 vPosition;
    CMatrix3 mOrientation;
    GetPlacement(*pThing, vPosition, mOrientation);
    m_vOrderPlace[0] = vPosition.x;
    m_vOrderPlace[1] = vPosition.y;
}

void CCamera::SetLookAtThing(CThing* pThing)
{
    if (pThing != nullptr)
        return; // nothing follows a look-at thing; only clearing is asked for
    m_bLookAt = 0;
    if (m_pLookAtThing != nullptr)
    {
        // The last position is kept as the point to look at, and must be read before the reference
        // is given up.
        m_vLookAtPoint = m_pLookAtThing->m_vPosition;
        // The member is cleared before the release, so it does not point at a thing that the
        // release may destroy.
        CThing* pHeld = m_pLookAtThing;
        m_pLookAtThing = nullptr;
        ReleaseRef(pHeld);
    }
}

// --- the orbit view -----------------------------------------------------------------------------

void CCamera::UpdateBound(float dt)
{
    // Without a bound thing the orbit goes round m_vBoundTarget with a heading along +x.
    CThing* pThing = GetBoundThing();
    CVector3 X = m_vBoundTarget;
    CVector3 h(1.0f, 0.0f, 0.0f);
    if (pThing != nullptr)
    {
        CMatrix3 mOrientation;
        GetPlacement(*pThing, X, mOrientation);
        h = mOrientation.GetRow(0);
        const float dx = X.x - m_vOrderPlace[0], dy = X.y - m_vOrderPlace[1];
        // Compares squared lengths in the ground plane, so 100 stands for 10 units; a climb or a
        // fall does not count.
        if (HasOrderPlace() && dx * dx + dy * dy > 100.0f)
        {
            m_vOrderPlace[0] = m_vOrderPlace[1] = 0.0f;
            m_bTurnToHeading = 1;
        }
    }
    const bool bScript = IsInScriptScene();
    const bool bRunning = IsGameRunning();
    // In a script scene the player's input is kept out unless the camera is absolutely free or the
    // binding is. A free binding also suspends a running change, as the next line shows.
    const bool bPlayerMoves = !bScript || m_bAbsolutelyFree != 0 || m_bFreeBinding != 0;
    const bool bChanging = m_BindingChange.m_bActive != 0 && m_bFreeBinding == 0;
    const float fForward = m_fKeyForward - m_fKeyBack;

    // The smoothed heading turns towards the thing's.
    if (m_Binding.m_bFollowHeading != 0)
    {
        if (bRunning && !HasOrderPlace())
        {
            // The share of the thing's heading mixed in this frame. At 0.3 and a dt of 0.1, a
            // heading along +x pulled towards +y gains 0.03 sideways, a turn of about 1.7 degrees.
            const float c = dt * (bScript ? 1.0f : 0.3f);
            const float fLength = std::sqrt(m_vHeading.x * m_vHeading.x + m_vHeading.y * m_vHeading.y) +
                                  c * std::sqrt(h.x * h.x + h.y * h.y);
            const float px = m_vHeading.x + c * h.x, py = m_vHeading.y + c * h.y;
            const float fPlane = std::sqrt(px * px + py * py);
            const float fScale = fPlane > 1e-6f ? fLength / fPlane : 0.0f;
            m_vHeading = CVector3(px * fScale, py * fScale, m_vHeading.z + c * h.z);
            m_vHeading.Normalize();
        }
    }
    else
        m_vHeading = CVector3(1.0f, 0.0f, 0.0f);
    // T is the point the eye orbits; Q is where the line tested for obstacles starts. They have
    // separate offsets from the thing.
    const CVector3 T = X + m_Binding.m_vTargetOffset;
    const CVector3 Q = X + m_Binding.m_vPivotOffset;

    // The distance: eased during a change, else the forward keys and the wheel.
    if (m_fZoom == 1.0f)
    {
        if (bChanging)
        {
            const float fRemaining = std::fabs(m_BindingChange.m_fDistance - m_Binding.m_fDistance);
            const float fSpan = m_fSpanDistance;
            // The speed falls along a cosine as the target nears. For a span of 10 and a change
            // time of 2 it is 5 units a second at the start, 2.5 halfway and 0.05 at the end. The
            // 0.01 keeps it from stalling short of the target.
            const float fStep =
                fSpan > 0.001f ? dt * fSpan * ((1.0f - std::cos(fRemaining / fSpan * PI)) * 0.495f + 0.01f) /
                                     m_fChangeTime
                               : fSpan;
            StepTowards(m_Binding.m_fDistance, m_BindingChange.m_fDistance, fStep, false);
        }
        else if (bPlayerMoves)
        {
            // Scales the distance instead of subtracting from it, so steps shrink close to the
            // target: a speed of 5 over a dt of 0.1 takes 2 percent off, from 20 to 19.6.
            m_Binding.m_fDistance *= 1.0f - 0.04f * ((fForward * m_fBoundSpeed + m_fForwardSpeed) * dt +
                                                     m_fWheelFactor * m_fWheel);
            if (m_bFreeBinding != 0)
                m_Binding.m_fDistance = Clamp(m_Binding.m_fDistance, 1.0f, 1000.0f);
            else
                m_Binding.m_fDistance =
                    Clamp(m_Binding.m_fDistance, m_Binding.m_fMinDistance, m_Binding.m_fMaxDistance);
        }
    }
    else if (m_fWheel != 0.0f)
    {
        // While zoomed, the wheel sets a zoom to aim for and leaves the distance alone. Further
        // wheel moves can push the target on in their own direction but not pull it back.
        const float v = m_fZoom + 10.0f * m_fWheel;
        if (m_fZoomTarget == 0.0f)
            m_fZoomTarget = v;
        else
            m_fZoomTarget = m_fWheel > 0.0f ? std::fmax(m_fZoomTarget, v) : std::fmin(m_fZoomTarget, v);
        m_fZoomTarget = Clamp(m_fZoomTarget, MIN_ZOOM, MAX_ZOOM);
    }

    // The angles: eased during a change, else the scroll keys and edges, the mouse and the turn
    // behind the thing.
    if (m_fZoom == 1.0f)
    {
        if (bChanging && bRunning)
        {
            const SCameraBindingChange& change = m_BindingChange;
            auto Ease = [dt, this](float& f, float fTarget, float fSpan)
            {
                // Each frame covers dt / m_fChangeTime of what is left: with 0.1 over 1 second, a
                // remainder of 1.0 goes to 0.9, then 0.81.
                const float fStep =
                    fSpan > 0.001f ? dt * std::fabs(WrapAngle(fTarget - f)) / m_fChangeTime : fSpan;
                StepTowards(f, fTarget, fStep, true);
            };
            Ease(m_Binding.m_fYaw, change.m_fYaw, m_fSpanYaw);
            Ease(m_Binding.m_fPitch, change.m_fPitch, m_fSpanPitch);
            Ease(m_Binding.m_fTilt, change.m_fTilt, m_fSpanTilt);
        }
        else if (bPlayerMoves)
        {
            const SScroll scroll = GetScrollDirection(dt);
            const float afKeys[2] = {m_fKeyLeft - m_fKeyRight, fForward};
            float afRates[2] = {0.0f, 0.0f};
            // Slow and fast turning rates by the keys and by the screen edge.
            const float afSlow[2][2] = {{1.0f, 0.5f}, {0.3f, 0.25f}};
            const float afFast[2][2] = {{7.0f, 5.0f}, {3.0f, 2.0f}};
            for (int nAxis = 0; nAxis < 2; ++nAxis)
            {
                const int nDirection = scroll.m_aDirection[nAxis];
                if (nDirection == 0)
                    continue;
                float r = 0.0f;
                if (!GetScrollRamp(afKeys[nAxis], r))
                    continue;
                const int nEdge = scroll.m_abEdge[nAxis] ? 1 : 0;
                // Blends the slow and the fast rate by the ramp r: at 0.5 the yaw turns at 4
                // radians a second by key and at 2.75 by the screen edge.
                afRates[nAxis] = ((1.0f - r) * afSlow[nAxis][nEdge] + r * afFast[nAxis][nEdge]) *
                                 static_cast<float>(nDirection);
            }
            if (scroll.m_aDirection[0] != 0 || scroll.m_aDirection[1] != 0)
            {
                // The player's own turning wins over the automatic one, whether that is running or
                // still waiting for the thing to move away. Mouse turns do the same below.
                m_bTurnToHeading = 0;
                m_vOrderPlace[0] = m_vOrderPlace[1] = 0.0f;
            }
            // Mouse movement is added whole, as it is already an amount for the frame; the scroll
            // rates and the yaw speed are per second and need dt.
            m_Binding.m_fYaw = WrapAngle(m_Binding.m_fYaw + m_fMouseYawFactor * m_fMouseTurnX +
                                         dt * (afRates[0] + m_fYawSpeed));
            m_Binding.m_fPitch = WrapAngle(m_Binding.m_fPitch - (m_fMousePitchFactor * m_fMouseTurnY +
                                                                 dt * (afRates[1] + m_fPitchSpeed)));
            if (m_fMouseTurnX != 0.0f || m_fMouseTurnY != 0.0f)
            {
                m_dControlPressTime = 0.0;
                m_bTurnToHeading = 0;
                m_vOrderPlace[0] = m_vOrderPlace[1] = 0.0f;
            }
        }
    }
    if (bRunning && m_bTurnToHeading != 0)
    {
        if (m_Binding.m_bFollowHeading != 0)
        {
            const float fRemaining = std::fabs(WrapAngle(m_DefaultBinding.m_fYaw - m_Binding.m_fYaw));
            const float fSpeed =
                TURN_BEHIND_SPEED + std::fmax(fRemaining / DEGREE - 15.0f, 0.0f) * TURN_BEHIND_GAIN;
            // The turn ends at the default binding's yaw, which need not be 0. It is dropped when
            // the heading is not followed, as below.
            if (StepTowards(m_Binding.m_fYaw, m_DefaultBinding.m_fYaw, fSpeed * dt, true))
                m_bTurnToHeading = 0;
        }
        else
            m_bTurnToHeading = 0;
    }

    UpdateVelocities(fForward, dt);
    // The frame's input has been used, and clearing it keeps a frame without new input from
    // applying it again.
    m_fWheel = m_fMouseTurnX = m_fMouseTurnY = 0.0f;

    // A heading straight up or down has no direction in the ground plane to place the eye by, so
    // it is tipped slightly towards +x.
    if (std::fabs(std::fabs(m_vHeading.z) - 1.0f) <= 0.0001f)
    {
        m_vHeading.x += 0.1f;
        m_vHeading.Normalize();
    }
    // A heading that normalises to nothing looks along +x, so the view keeps a basis.
    CVector3 vHeading = m_vHeading;
    // The negated comparison also catches a length that is not a number, which a plain test for a
    // small value would let through.
    if (!(vHeading.LengthSquared() > 1e-12f) || !std::isfinite(vHeading.LengthSquared()))
        vHeading = CVector3(1.0f, 0.0f, 0.0f);

    // The wanted eye: behind the heading, turned by the binding's yaw, raised by its pitch.
    CMatrix3 mYaw;
    mYaw.SetRotationZ(m_Binding.m_fYaw);
    const CVector3 g = (vHeading * -1.0f) * mYaw;
    const float l = std::sqrt(g.x * g.x + g.y * g.y);
    // The elevation the reversed heading already has: a thing heading downhill puts the eye higher
    // behind it. The binding's pitch is added to this.
    const float e0 = l > 0.0f ? std::atan(g.z / l) : 0.0f;
    m_Binding.m_fPitch = ClampPitch(m_Binding.m_fPitch);
    const float fTilt = m_Binding.m_fTilt;
    const float fElevation =
        Clamp(e0 + m_Binding.m_fPitch, fTilt - (bScript ? 80.0f : 20.0f) * DEGREE, fTilt + 89.0f * DEGREE);
    // Multiplying the tangent by the length in the plane sets the elevation without changing the
    // yaw. u places the eye and w gives the view direction; the tilt between them moves the target
    // off the centre. At an elevation of 30 degrees with a tilt of 8, the eye looks down by 22, so
    // the target appears below the middle.
    CVector3 u(g.x, g.y, std::tan(fElevation) * l);
    u.Normalize();
    CVector3 w(g.x, g.y, std::tan(fElevation - fTilt) * l);
    w.Normalize();
    const float fDistance = std::fmax(m_Binding.m_fDistance, MIN_APPLIED_DISTANCE);
    const CVector3 P0 = T + u * fDistance;
    CVector3 P = P0;

    // Collision against the landscape, whatever CameraCollision says: a blocked eye comes closer,
    // and one pushed inside the minimum distance is set out below the target instead.
    CVector3 vPivot = Q;
    if (IsSegmentBlocked(vPivot, P, 0, false, false) && (P - T).Length() < m_Binding.m_fMinDistance)
    {
        const CVector3 d = P - T;
        const float m = m_Binding.m_fMinDistance;
        // Keeps the eye at the minimum distance after its height is mirrored below the target:
        // with a minimum of 5 and a height difference of 3 the reach in the plane is 4.
        const float fReach = std::sqrt(std::fmax(m * m - d.z * d.z, 0.0f));
        const float fPlane = std::sqrt(d.x * d.x + d.y * d.y);
        const float fX = fPlane > 1e-6f ? d.x / fPlane : 0.0f, fY = fPlane > 1e-6f ? d.y / fPlane : 0.0f;
        P = CVector3(T.x + fX * fReach, T.y + fY * fReach, T.z - std::fabs(d.z));
        // Each test gets its own copy of the pivot, so Q stays as it was for the ratio below.
        vPivot = Q;
        IsSegmentBlocked(vPivot, P, 0, false, false);
        ResolveCollision(P, 0, false);
    }

    // A blocked view closes in at once and opens out again at one unit of ratio a second.
    const float fWanted = (P0 - Q).Length();
    // The share of the wanted distance that the obstacles leave, taken as 1 when the wanted eye
    // lies on the pivot and there is nothing to divide by.
    const float k = fWanted > 1e-6f ? (P - Q).Length() / fWanted : 1.0f;
    if (m_fDistanceRatio > k || std::fabs(m_fDistanceRatio - k) < dt)
        m_fDistanceRatio = k;
    else
    {
        // After a block at 0.4 the view takes 0.6 seconds to open fully. The eye is put back on
        // the line to the wanted one; the test above makes sure this step does not pass k.
        m_fDistanceRatio += dt;
        P = Q + (P0 - Q) * m_fDistanceRatio;
    }
    // Comes after the ratio, which may have written the eye's position anew.
    LimitHeight(P);

    if (m_fZoomTarget != 0.0f)
    {
        // Zooming out goes three times as fast as zooming in: with a dt of 0.1, a zoom of 2
        // becomes 2.2 or 1.4.
        const float B = m_fZoomTarget > m_fZoom ? 1.0f : -3.0f;
        const float fZoom = Clamp((1.0f + B * dt) * m_fZoom, MIN_ZOOM, MAX_ZOOM);
        const float fBefore = m_fZoom;
        SetZoom(fZoom);
        // A changed sign means the zoom has reached or passed its target, which ends the move; the
        // small overshoot of the last step stays.
        if (Sign(fZoom - m_fZoomTarget) != Sign(fBefore - m_fZoomTarget))
            m_fZoomTarget = 0.0f;
    }

    // The angles of the view last handed on, so that a free camera goes on from them.
    if (const D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        const CVector3 vView = pWrapper->m_vForward;
        // Rounding can leave a component slightly outside -1 to 1, where asin has no answer. A
        // view pointing down gives a positive angle.
        m_fAngleY = -std::asin(Clamp(vView.z, -1.0f, 1.0f));
        m_fAngleZ = std::atan2(vView.y, vView.x);
    }
    CVector3 vUp = (w * -fDistance).Cross(CVector3(w.y, -w.x, 0.0f));
    vUp.Normalize();
    // Turned over if needed, so that the picture does not stand on its head.
    if (vUp.z < 0.0f)
        vUp = vUp * -1.0f;
    LookAt(P, P - w * fDistance, vUp, false);
}

// --- the view from the thing --------------------------------------------------------------------

void CCamera::UpdateThingView(float dt)
{
    CThing* pThing = GetBoundThing();
    CVector3 vOrigin = m_vBoundTarget;
    CMatrix3 mFrame;
    if (pThing != nullptr)
    {
        // The attachment's side axis is reversed before use; the fallback placement is used as it
        // comes.
        if (pThing->GetBonePosition(VIEW_ATTACHMENT, vOrigin, mFrame))
            mFrame.SetRow(1, mFrame.GetRow(1) * -1.0f);
        else
            GetPlacement(*pThing, vOrigin, mFrame);
    }
    const CVector3 B = vOrigin + mFrame.GetRow(0) * 2.0f;

    const float fZoom = std::fmax(m_fZoom, MIN_ZOOM);
    float& fYawOffset = m_ThingViewOffsets.m_fYaw;
    float& fPitchOffset = m_ThingViewOffsets.m_fPitch;
    // Dividing by the zoom keeps aiming steady: at a zoom of 4 the same mouse move turns the view
    // a quarter as far.
    fYawOffset += (m_fMouseYawFactor * m_fMouseTurnX + dt * m_fYawSpeed) / fZoom;
    fPitchOffset -= (m_fMousePitchFactor * m_fMouseTurnY + dt * m_fPitchSpeed) / fZoom;
    fYawOffset = Clamp(WrapAngle(fYawOffset), -PI / 2.0f, PI / 2.0f);
    fPitchOffset = Clamp(WrapAngle(fPitchOffset), -PI / 2.0f, PI / 2.0f);

    // Idle look offsets drift back to straight ahead: timers 0 and 1 are the yaw's and the pitch's
    // idle times, 2 and 3 their return speeds.
    const bool bControlling = g_pInput != nullptr && g_pInput->GetMode() == CInput::imCAMERA_CONTROL;
    // Steering the camera or zooming counts as not idle and restarts the wait, return speeds
    // included.
    if (bControlling || m_fZoom != 1.0f)
    {
        for (float& fTimer : m_afRecentreTimers)
            fTimer = 0.0f;
    }
    else
    {
        float* apOffsets[2] = {&fYawOffset, &fPitchOffset};
        for (int i = 0; i < 2; ++i)
        {
            float& fIdle = m_afRecentreTimers[i];
            float& fSpeed = m_afRecentreTimers[2 + i];
            fIdle += dt;
            if (fIdle < 3.0f)
                continue;
            // OnPlayerOrder sets the idle times to 1e10, which skips the wait of 3 seconds and
            // gives a steady speed of 1.5. Otherwise the speed grows by 1 with each call once the
            // wait is over.
            fSpeed = fIdle > 1e9f ? 1.5f : fSpeed + 1.0f;
            float& fOffset = *apOffsets[i];
            const float fNew = fOffset - Sign(fOffset) * fSpeed * dt;
            // A step that would cross the middle stops at 0, so the offset does not flicker from
            // side to side.
            fOffset = Sign(fNew) != Sign(fOffset) ? 0.0f : fNew;
        }
    }
    UpdateVelocities(m_fKeyForward - m_fKeyBack, dt);

    CMatrix3 mLook;
    mLook.SetAngles(0.0f, fPitchOffset, fYawOffset);
    CMatrix3 N;
    // The look offsets are applied within the thing's frame, so the view turns and leans with the
    // thing.
    Matrix3Multiply(N, mLook, mFrame);
    // Within the same view the basis turns smoothly after the thing, a quarter of the way for a dt
    // of 0.1, and the clamp stops a long frame from overshooting. Right after a change of view it
    // is taken over directly.
    if (m_bViewModeChanged == 0)
    {
        const SQuaternion qFrom = QuaternionFromMatrix(m_mBasis);
        const SQuaternion qTo = QuaternionFromMatrix(N);
        N = MatrixFromQuaternion(Slerp(qFrom, qTo, Clamp(2.5f * dt, 0.0f, 1.0f)));
        N.Orthonormalize();
    }
    if (m_fWheel != 0.0f || m_fForwardSpeed != 0.0f)
        SetZoom(Clamp((1.0f + 0.1f * m_fForwardSpeed * dt) * m_fZoom, MIN_ZOOM, MAX_ZOOM));
    const CVector3 vForward = N.GetRow(0);
    // The eye sits half a unit ahead of B along the smoothed view, and the point looked at lies
    // 1.5 units further on.
    LookAt(B + vForward * 0.5f, B + vForward * 2.0f, N.GetRow(2), false);
    m_fWheel = m_fMouseTurnX = m_fMouseTurnY = 0.0f;
}

// --- scripted flights ---------------------------------------------------------------------------

void CCamera::AddTrajectoryPoint(const SCameraPathPoint& point)
{
    Unbind();
    // The first point of a flight also records the present eye and angles as its start, so the
    // flight sets out from where the camera is. Later points are just appended.
    if (m_aPath.GetSize() == 0)
    {
        m_aPathSource.RemoveAll();
        SCameraPathPoint start;
        start.m_vPosition = m_vEye;
        start.m_fPitch = m_fAngleY;
        start.m_fYaw = m_fAngleZ;
        m_aPathSource.Add(start);
    }
    m_aPath.Add(point);
}

void CCamera::StopTrajectory()
{
    m_aPath.RemoveAll();
    m_aPathSource.RemoveAll();
    // Called last, once both lists are empty.
    SyncPathMotion();
}
