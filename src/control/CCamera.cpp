/*
 * Builds a new camera's start state and runs its frame. Update drops things that have left the
 * world, picks free flight, the orbit or the view from the bound thing, and hands the eye and axes
 * to the D3D wrapper with the shake added. The modes share m_vEye and m_mBasis; m_bBound and
 * m_bAbsolutelyFree decide who moves them. World things are held as counted references, so each
 * bind, unbind and reset path must give back what it held. Init comes after construction and uses
 * the settings and console only if they already exist.
 */
#include "control/CCamera.h"

#include "control/CCursor.h"
#include "control/ControlServices.h"
#include "core/AppHost.h"
#include "core/CConsole.h"
#include "core/CSettings.h"
#include "core/CoreServices.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "things/CThing.h"
#include "things/WorldLinks.h"
#include "units/CEntity.h"

#include <cmath>
#include <cstdio>

ICameraHost* g_pCameraHost = nullptr;
ICameraMinimap* g_pCameraMinimap = nullptr;

namespace
{
constexpr float RADIAN_DEGREES = 57.29578f;

// The start view when the settings name none.
constexpr CVector3 DEFAULT_EYE(623.0f, 1622.0f, 181.0f);
// The target lies 12 along x, -136 along y and 16 below the eye, so the start view faces mostly -y
// and looks down by about 7 degrees.
constexpr CVector3 DEFAULT_TARGET(635.0f, 1486.0f, 165.0f);

// Below this game speed a script scene holds the camera still.
constexpr double FROZEN_GAME_SPEED = 0.01;

CVector3 Normalised(CVector3 v)
{
    v.Normalize();
    return v;
}

// Truncated towards zero, held inside the int range (a loaded position may be anything finite).
int Truncated(float f)
{
    // Casting a float outside the int range is undefined, hence the clamp. fmin returns its other
    // argument for a NaN, so a NaN comes out as 2000000000.
    return static_cast<int>(std::fmax(-2.0e9f, std::fmin(2.0e9f, f)));
}

// Rounded as the debug texts show whole values: plus a half, truncated.
int WholeOf(float f)
{
    // 2.6 becomes 3.1 and gives 3, while -2.6 becomes -2.1 and gives -2, since the cut goes
    // towards zero.
    return Truncated(f + 0.5f);
}

// Taking the event as a member pointer keeps the null test in one place; the call still dispatches
// virtually to the host's override.
void TellScripts(void (ICameraHost::*pfnEvent)())
{
    if (g_pCameraHost != nullptr)
        (g_pCameraHost->*pfnEvent)();
}

// A thing that can no longer be followed: out of the world, or a unit marked dying while no script
// scene holds the camera on it.
bool IsLost(const CThing* pThing)
{
    if (pThing->IsRemoved())
        return true;
    // The cast gives null for a thing that is not an entity, and such a thing is lost only by
    // removal.
    const CEntity* pEntity = dynamic_cast<const CEntity*>(pThing);
    return pEntity != nullptr && (pEntity->m_dwEntityFlags & efDEAD) != 0 && !IsInScriptScene();
}

// Takes the field itself by reference and clears it before the release. If the release deletes the
// thing, code that runs meanwhile finds null in the field and not a dying pointer.
void ReleaseThing(CThing*& pThing)
{
    CThing* pHeld = pThing;
    pThing = nullptr;
    ReleaseRef(pHeld);
}
} // namespace

bool SCameraBinding::IsFinite() const
{
    // The twelve floats are listed by hand; a float added to the binding must be added here too,
    // or a loaded NaN in it passes the test.
    const float af[] = {m_vTargetOffset.x,
                        m_vTargetOffset.y,
                        m_vTargetOffset.z,
                        m_vPivotOffset.x,
                        m_vPivotOffset.y,
                        m_vPivotOffset.z,
                        m_fDistance,
                        m_fMinDistance,
                        m_fMaxDistance,
                        m_fPitch,
                        m_fYaw,
                        m_fTilt};
    for (float f : af)
        if (!std::isfinite(f))
            return false;
    return true;
}

CCamera::CCamera()
    : m_fKeyForward(0.0f), m_fKeyBack(0.0f), m_fKeyLeft(0.0f), m_fKeyRight(0.0f), m_fKeyTurnLeft(0.0f),
      m_fKeyTurnRight(0.0f), m_fKeyTurnUp(0.0f), m_fKeyTurnDown(0.0f), m_fKeyCloser(0.0f),
      m_fKeyFarther(0.0f), m_fWheel(0.0f), m_fMouseTurnX(0.0f), m_fMouseTurnY(0.0f), m_fYawSpeed(0.0f),
      m_fPitchSpeed(0.0f), m_fForwardSpeed(0.0f), m_vEye(0.0f, 0.0f, 0.0f), m_fAngleY(0.0f), m_fAngleZ(0.0f),
      m_bDrawPosition(0), m_bDrawTrajectory(0), m_vUp(0.0f, 0.0f, 1.0f), m_vFlightVelocity(0.0f, 0.0f, 0.0f),
      m_bBound(0), m_vBoundTarget(0.0f, 0.0f, 0.0f), m_pBoundThing(nullptr), m_pLookAtThing(nullptr),
      m_vLookAtPoint(0.0f, 0.0f, 0.0f), m_bLookAt(0), m_fLookAtBlend(0.0f), m_bCollision(0),
      m_bHeightBoundaries(0), m_bVisibleBoundaries(0), m_bGravity(0), m_bAbsolutelyFree(0), m_bFreeBinding(0),
      m_bFollowLandscapeHeight(0), m_bZoomIn(0), m_bZoomOut(0), m_fZoomTarget(0.0f), m_bResetZoom(0),
      m_bTurnToHeading(0), m_vOrderPlace{0.0f, 0.0f}, m_fFreeSpeed(100.0f), m_fWheelFactor(12.0f),
      m_fMouseYawFactor(10.0f), m_fMousePitchFactor(10.0f), m_fBoundSpeed(20.0f), m_afRecentreTimers{},
      m_aMotions(10), m_dControlPressTime(0.0), m_fDistanceRatio(1.0f), m_vShakeOffset(0.0f, 0.0f, 0.0f),
      m_vShakeAngles(0.0f, 0.0f, 0.0f), m_fShake(0.0f), m_nViewMode(0), m_nCameraMode(1),
      m_bViewModeChanged(0), m_vFlyTo(0.0f, 0.0f, 0.0f), m_bFlyTo(0), m_fProbeRadius(0.2f), m_bWasFree(0),
      m_fZoom(1.0f), m_fBaseFieldOfView(90.0f), m_vFollowDirection(0.0f, 0.0f, 0.0f),
      m_pFollowedThing(nullptr), m_vLastFreeEye(0.0f, 0.0f, 0.0f), m_bReserved(0),
      m_vHeading(0.0f, 0.0f, 0.0f), m_fBindingTag(0.0f), m_fSpanYaw(0.0f), m_fSpanPitch(0.0f),
      m_fSpanDistance(0.0f), m_fSpanTilt(0.0f), m_nPendingViewMode(0), m_bPendingThingView(0),
      m_fChangeTime(0.5f), m_dScrollTime(0.0), m_aPath(10), m_aPathSource(10), m_vReturnPoint{0.0f, 0.0f}
{
    // Gives the axes, the free pitch and yaw and the last free eye valid values before Init
    // chooses the real start view.
    LookAt(CVector3(100.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f), true);
    if (const D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        m_fBaseFieldOfView = pWrapper->m_fHorizontalFOV;
        // Must be set before BuildProbes, which scales its offsets by this radius. A near plane of
        // 1.0 gives 1.7; without a wrapper the radius stays 0.2.
        m_fProbeRadius = pWrapper->m_fNearPlane * 1.5f + 0.2f;
    }
    ResetMotion();
    m_DefaultBinding.SetDefaults();
    ApplyDefaultBinding();
    BuildProbes();
}

CCamera::~CCamera()
{
    // Not the virtual Reset: a class derived from this one is gone already.
    CCamera::Reset();
}

bool CCamera::Init()
{
    if (CSettings* pSettings = g_pSettings)
    {
        CSettings& s = *pSettings;
        m_bDrawPosition = s.GetBool("Debug/Camera/DisplayPosition", false);
        m_bDrawTrajectory = s.GetBool("Debug/Camera/DrawTrajectory", false);
        m_bCollision = s.GetBool("Debug/Camera/Collision", true);
        m_bHeightBoundaries = s.GetBool("Debug/Camera/HeightBoundaries", true);
        m_bVisibleBoundaries = s.GetBool("Debug/Camera/VisibleBoundaries", true);
        m_bGravity = s.GetBool("Debug/Camera/Gravity", false);
        m_bAbsolutelyFree = s.GetBool("Debug/Camera/AbsolutelyFree", false);
        m_bFreeBinding = s.GetBool("Debug/Camera/FreeBinding", false);
        m_bFollowLandscapeHeight = s.GetBool("Debug/Camera/FollowLandscapeHeight", true);
        m_nCameraMode = s.GetInt("Debug/Camera/Mode", 0);
        const CVector3 vEye = s.GetVector("Debug/Camera/Position", DEFAULT_EYE);
        const CVector3 vTarget = s.GetVector("Debug/Camera/Target", DEFAULT_TARGET);
        LookAt(vEye, vTarget, m_vUp, true);
    }
    else
    {
        // The same values as the defaults passed to the settings above; the switches not named
        // here keep the zeros of the constructor.
        m_bCollision = m_bHeightBoundaries = m_bVisibleBoundaries = m_bFollowLandscapeHeight = 1;
        m_nCameraMode = 0;
        LookAt(DEFAULT_EYE, DEFAULT_TARGET, m_vUp, true);
    }

    if (CConsole* pConsole = g_pConsole)
    {
        struct SSwitch
        {
            const char* m_pszName;
            uint8_t* m_pValue;
            bool m_bListed;
        };
        // Each console name is paired with the address of the field it controls. The fields must
        // stay uint8_t to fit this table, and the camera must stay at its address while the
        // variables are in use.
        const SSwitch aSwitches[] = {
            {"CameraCollision", &m_bCollision, false},
            {"CameraHeightBoundaries", &m_bHeightBoundaries, false},
            {"CameraVisibleBoundaries", &m_bVisibleBoundaries, true},
            {"CameraGravity", &m_bGravity, false},
            {"CameraAbsolutelyFree", &m_bAbsolutelyFree, false},
            {"CameraFreeBinding", &m_bFreeBinding, false},
            {"DrawCameraPosition", &m_bDrawPosition, false},
            {"DrawCameraTrajectory", &m_bDrawTrajectory, false},
            {"CameraFollowLandscapeHeight", &m_bFollowLandscapeHeight, false},
        };
        for (const SSwitch& s : aSwitches)
            pConsole->AddVariable(CONSOLE_BOOL, s.m_pszName, s.m_pValue, false, SConsoleValue(),
                                  SConsoleValue(), s.m_bListed);
        pConsole->AddVariable(CONSOLE_INT, "CameraMode", &m_nCameraMode, false, SConsoleValue(),
                              SConsoleValue(), false);
    }

    // Seeded with the present state, so that the first Update does not take a camera that starts
    // free for one that has just become free and level its view again.
    m_bWasFree = IsFree() ? 1 : 0;
    return m_bWasFree != 0;
}

void CCamera::Reset()
{
    m_bBound = 0;
    m_bTurnToHeading = 0;
    ReleaseWorldObjects();
}

void CCamera::ResetMotion()
{
    m_fKeyForward = m_fKeyBack = m_fKeyLeft = m_fKeyRight = 0.0f;
    m_fKeyTurnLeft = m_fKeyTurnRight = m_fKeyTurnUp = m_fKeyTurnDown = 0.0f;
    m_fKeyCloser = m_fKeyFarther = 0.0f;
    m_fWheel = m_fMouseTurnX = m_fMouseTurnY = 0.0f;
    m_fYawSpeed = m_fPitchSpeed = m_fForwardSpeed = 0.0f;
    m_dControlPressTime = 0.0;
    m_vShakeOffset = CVector3(0.0f, 0.0f, 0.0f);
    m_vShakeAngles = CVector3(0.0f, 0.0f, 0.0f);
    m_fShake = 0.0f;
    m_dScrollTime = 0.0;
    for (float& fTimer : m_afRecentreTimers)
        fTimer = 0.0f;
    m_bZoomIn = m_bZoomOut = 0;
    m_fZoomTarget = 0.0f;
    m_bTurnToHeading = 0;
    // A zero place makes HasOrderPlace false, so no earlier order can still turn the view.
    m_vOrderPlace[0] = m_vOrderPlace[1] = 0.0f;
    m_bReserved = 0;
    // Update leaves the same value after a free or orbit frame and clears it after a frame of the
    // view from the thing.
    m_bViewModeChanged = 1;
}

void CCamera::ResetBinding()
{
    m_fBindingTag = 0.0f;
    m_nViewMode = 0;
    // A fresh change is inactive, so an eased change still under way is dropped where it stands.
    m_BindingChange = SCameraBindingChange();
    ResetMotion();
    m_DefaultBinding.SetDefaults();
    // The whole struct is copied first because ApplyDefaultBinding keeps the follow-heading flag
    // of the binding in force; without this line the old flag would outlive the reset.
    m_Binding = m_DefaultBinding;
    ApplyDefaultBinding();
    ResetMotion();
}

// Releases no references: the things the camera holds are let go by ReleaseWorldObjects.
void CCamera::OnWorldCleared()
{
    m_bReserved = 0;
    m_bLookAt = 0;
    m_fLookAtBlend = 0.0f;
    ResetMotion();
    SetZoom(1.0f);
    m_bZoomIn = m_bZoomOut = 0;
    m_fZoomTarget = 0.0f;
}

void CCamera::SetZoom(float fZoom)
{
    // The projection belongs to the wrapper, which other code sets too: only a change of the zoom
    // is the camera's to apply.
    if (fZoom == m_fZoom)
        return;
    // With a base of 90 degrees, zoom 2 gives 45 and zoom 15 gives 6. The zoom is a divisor and
    // must never be 0. The near and far planes are passed back as the wrapper has them.
    if (D3DWrapper* pWrapper = g_pD3DWrapper)
        pWrapper->SetProjection(m_fBaseFieldOfView / fZoom, -1.0f, pWrapper->m_fFarPlane,
                                pWrapper->m_fNearPlane);
    m_fZoom = fZoom;
}

void CCamera::ApplyDefaultBinding()
{
    // Set aside because the struct copy below overwrites every field.
    const uint8_t bFollowHeading = m_Binding.m_bFollowHeading;
    m_Binding = m_DefaultBinding;
    m_Binding.m_bFollowHeading = bFollowHeading;
    m_ThingViewOffsets.m_fPitch = 0.0f;
    m_ThingViewOffsets.m_fYaw = 0.0f;
}

// The axes come from two cross products: left is up x forward, and the new up is forward x left,
// which makes it square to both even when vUp is not. From (100, 0, 0) to the origin with up +z,
// forward is (-1, 0, 0), left (0, -1, 0) and up (0, 0, 1). The eye and target must differ and vUp
// must not be parallel to the view, or a product is zero and has no direction.
void CCamera::LookAt(const CVector3& vEye, const CVector3& vTarget, const CVector3& vUp, bool bDeriveAngles)
{
    const CVector3 vForward = Normalised(vTarget - vEye);
    const CVector3 vLeft = Normalised(vUp.Cross(vForward));
    const CVector3 vNewUp = Normalised(vForward.Cross(vLeft));
    m_mBasis.SetRow(0, vForward);
    m_mBasis.SetRow(1, vLeft);
    m_mBasis.SetRow(2, vNewUp);
    // Without the flag the free pitch, yaw and last free eye keep their old values while the eye
    // and axes change.
    if (bDeriveAngles)
    {
        const CVector3 vAngles = m_mBasis.GetAngles();
        m_fAngleY = vAngles.y;
        m_fAngleZ = vAngles.z;
        m_vLastFreeEye = vEye;
    }
    // Callers pass m_vUp and m_vEye themselves by reference, so both are written only after all
    // that is derived from them.
    m_vUp = vUp;
    m_vEye = vEye;
}

// Fills the centre and 100 points on a sphere of the probe radius: 10 headings 36 degrees apart,
// each with 10 elevations. The offsets have the radius multiplied in, so a new radius needs a new
// call.
void CCamera::BuildProbes()
{
    m_avProbes[0] = CVector3(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        const float fAzimuth = 0.62831855f * static_cast<float>(i);
        for (int j = 0; j < 10; ++j)
        {
            // The tangent as z over a unit horizontal part gives exactly that elevation once
            // normalised. The elevations run from about -89.4 to 71.5 degrees in steps of 17.9;
            // starting 0.01 radians short of straight down keeps the tangent near -100 instead of
            // unbounded.
            const CVector3 vDirection(std::cos(fAzimuth), std::sin(fAzimuth),
                                      std::tan(0.31215927f * static_cast<float>(j) - 1.5607964f));
            // Slot 0 is the centre, so i = 9 and j = 9 land on 100, the last of the PROBE_COUNT
            // slots.
            m_avProbes[1 + i * 10 + j] = Normalised(vDirection) * m_fProbeRadius;
        }
    }
}

void CCamera::BindToThing(CThing* pThing, bool bResetBinding)
{
    if (pThing == nullptr)
    {
        Unbind();
        return;
    }
    // The new thing first: releasing the old one may delete it, and the two may be related.
    AddRefTo(pThing);
    // Binding again to the thing already held raises its count before lowering it, so the count
    // cannot reach zero in between.
    ReleaseThing(m_pBoundThing);
    m_pBoundThing = pThing;
    m_bBound = 1;
    if (bResetBinding)
    {
        // Every kind of thing asks for the default binding.
        m_DefaultBinding.SetDefaults();
        ApplyDefaultBinding();
    }
}

// Leaves the eye and axes alone; after a bound frame, Update sees the change through m_bWasFree
// and levels the view.
void CCamera::Unbind()
{
    m_bBound = 0;
    m_bTurnToHeading = 0;
    ReleaseThing(m_pBoundThing);
}

// Tests only for removal: a unit marked dying is still returned until Update lets it go.
CThing* CCamera::GetBoundThing()
{
    if (m_pBoundThing != nullptr && m_pBoundThing->IsRemoved())
        Unbind();
    return m_pBoundThing;
}

// m_bBound is not touched, so a caller that wants the camera free must clear it as well, as Reset
// does.
void CCamera::ReleaseWorldObjects()
{
    ReleaseThing(m_pBoundThing);
    ReleaseThing(m_pLookAtThing);
    ReleaseThing(m_pFollowedThing);
    m_aFaded.RemoveAll();
}

void CCamera::Update(float dt)
{
    // The scripts hear of every frame with the player's turns or shifts in it.
    if (m_fMouseTurnY != 0.0f || m_fMouseTurnX != 0.0f)
        TellScripts(&ICameraHost::OnCameraRotated);
    if (m_fWheel != 0.0f || m_fKeyForward != 0.0f || m_fKeyBack != 0.0f)
        TellScripts(&ICameraHost::OnCameraShifted);

    // Done before the look-at test below, which reads the bound thing's position, and before the
    // mode is chosen.
    if (m_pBoundThing != nullptr && IsLost(m_pBoundThing))
        Unbind();
    m_aFaded.PurgeDead(false);
    if (m_pLookAtThing != nullptr && m_pLookAtThing->IsRemoved())
        ReleaseThing(m_pLookAtThing);
    if (m_pFollowedThing != nullptr && m_pFollowedThing->IsRemoved())
        ReleaseThing(m_pFollowedThing);
    // The look-at thing is never followed while nothing is bound or it is far from the bound thing:
    // its position stays as the point looked at.
    if (m_pLookAtThing != nullptr &&
        (m_pBoundThing == nullptr ||
         (m_pLookAtThing->m_vPosition - m_pBoundThing->m_vPosition).LengthSquared() >= 350.0f * 350.0f))
    {
        // Copied before the release, which may delete the thing.
        m_vLookAtPoint = m_pLookAtThing->m_vPosition;
        ReleaseThing(m_pLookAtThing);
    }
    if (m_bDrawTrajectory != 0)
        DrawTrajectory();

    // A frozen scene stops here: no mode runs, no view is handed on, and shake, fading and binding
    // changes wait. The script events and the releases above have already happened.
    if (IsInScriptScene() && ReadWorldClock().dGameSpeed < FROZEN_GAME_SPEED && m_bAbsolutelyFree == 0 &&
        m_bFreeBinding == 0)
        return;

    if (m_bAbsolutelyFree != 0)
    {
        SetZoom(1.0f);
        m_bZoomIn = m_bZoomOut = 0;
        m_fZoomTarget = 0.0f;
    }
    // Read once, after the unbinding above, so a thing lost in this frame already makes it a free
    // frame.
    const bool bFree = IsFree();
    // Looking at the eye plus the forward axis keeps the direction but removes any roll, and takes
    // the free pitch and yaw from the view the bound camera left.
    if (bFree && m_bWasFree == 0)
        // The view is levelled once, as the camera becomes free.
        LookAt(m_vEye, m_vEye + m_mBasis.GetRow(0), CVector3(0.0f, 0.0f, 1.0f), true);
    m_bWasFree = bFree ? 1 : 0;

    // The look-at blend eases towards 0 and lets the thing go there.
    if (m_fLookAtBlend > 0.0f)
    {
        // The rate is 1 per second at a blend of 0.5 and falls to about 0.03 near 0 and 1, which
        // softens both ends. The added 0.001 keeps it above zero, so the blend does arrive.
        const float fStep = std::sqrt(std::sin(m_fLookAtBlend * 3.1415927f) * 0.999f + 0.001f) *
                            static_cast<float>(ReadWorldClock().dAppFrameTime);
        m_fLookAtBlend = std::fmax(m_fLookAtBlend - fStep, 0.0f);
        // The exact comparison works because fmax above cuts the last step to 0.
        if (m_fLookAtBlend == 0.0f)
            ReleaseThing(m_pLookAtThing);
    }
    UpdateShake(dt);

    // Being free outranks the view mode: mode 1 with nothing bound still flies freely.
    if (!bFree && m_nViewMode == 1)
    {
        UpdateThingView(dt);
        m_bViewModeChanged = 0;
    }
    else
    {
        if (!bFree)
            UpdateBound(dt);
        else
            UpdateFree(dt);
        m_bViewModeChanged = 1;
    }

    if (D3DWrapper* pWrapper = g_pD3DWrapper)
    {
        CMatrix3 mShake;
        mShake.SetAngles(m_vShakeAngles.x, m_vShakeAngles.y, m_vShakeAngles.z);
        CMatrix3 mView;
        // The product goes into a local matrix; stored back into m_mBasis, the shake would pile up
        // from frame to frame.
        Matrix3Multiply(mView, m_mBasis, mShake);
        pWrapper->SetViewFromCamera(m_vEye + m_vShakeOffset, mView);
        pWrapper->SetViewAsWorld();
    }
    CompleteBindingChange();
    // Comes after the modes, so it works from the eye this frame ended with.
    UpdateFading(dt);
}

void CCamera::GetDebugText()
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (m_bDrawPosition == 0 || pWrapper == nullptr)
        return;
    const CVector3 vDirection = pWrapper->m_vForward;
    // Negated so that looking down is positive: a forward z of -0.5 shows as 30 degrees. The clamp
    // keeps a z that rounding has pushed past 1 inside the domain of asin.
    const float fY = -std::asin(std::fmax(-1.0f, std::fmin(1.0f, vDirection.z))) * RADIAN_DEGREES;
    const float fZ = std::atan2(vDirection.y, vDirection.x) * RADIAN_DEGREES;
    CVector3 vCursor(0.0f, 0.0f, 0.0f);
    // With no cursor, or when the pick fails, the line shows zeros whatever the pick may have
    // written.
    if (g_pCursor == nullptr || !g_pCursor->Pick(&vCursor, nullptr, nullptr, false, false, nullptr))
        vCursor = CVector3(0.0f, 0.0f, 0.0f);
    // One line, formatted and drawn at once.
    static char s_szLine[256];
    std::snprintf(
        s_szLine, sizeof(s_szLine),
        "Camera: %4.1f, %4.1f, %4.1f. Angles: %iY, %iZ. Bind: %im, %i, %i. Cursor: %4.1f, %4.1f, %4.1f.",
        m_vEye.x, m_vEye.y, m_vEye.z, WholeOf(fY), WholeOf(fZ), WholeOf(m_Binding.m_fDistance),
        WholeOf(m_Binding.m_fYaw * RADIAN_DEGREES), WholeOf(m_Binding.m_fPitch * RADIAN_DEGREES), vCursor.x,
        vCursor.y, vCursor.z);
    pWrapper->DrawDebugText(0, 57, 0xFF00FF00, s_szLine);
}

void CCamera::DrawTrajectory() const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    static char s_szLine[256];
    auto Whole = [](float f) { return Truncated(f); };
    std::snprintf(s_szLine, sizeof(s_szLine), "=Current=: %i, %i, %i;  %i, %i", Whole(m_vEye.x),
                  Whole(m_vEye.y), Whole(m_vEye.z), Whole(m_fAngleY * RADIAN_DEGREES),
                  Whole(m_fAngleZ * RADIAN_DEGREES));
    pWrapper->DrawDebugText(300, 300, 0xFF00FF00, s_szLine);
    const int nPath = m_aPath.GetSize();
    for (int i = 0; i < nPath; ++i)
    {
        const SCameraPathPoint& p = m_aPath[i];
        // An angle left at KEEP_ANGLE is converted like any other and shows as about -57 million,
        // which marks a point that keeps the present angle.
        std::snprintf(s_szLine, sizeof(s_szLine), "Desired %i: %i, %i, %i;  %i, %i", i,
                      Whole(p.m_vPosition.x), Whole(p.m_vPosition.y), Whole(p.m_vPosition.z),
                      Whole(p.m_fPitch * RADIAN_DEGREES), Whole(p.m_fYaw * RADIAN_DEGREES));
        pWrapper->DrawDebugText(300, 315 + 15 * i, 0xFF0000FF, s_szLine);
    }
    for (int i = 0; i < m_aPathSource.GetSize(); ++i)
    {
        const SCameraPathPoint& p = m_aPathSource[i];
        std::snprintf(s_szLine, sizeof(s_szLine), "Source  %i: %i, %i, %i;  %i, %i", i,
                      Whole(p.m_vPosition.x), Whole(p.m_vPosition.y), Whole(p.m_vPosition.z),
                      Whole(p.m_fPitch * RADIAN_DEGREES), Whole(p.m_fYaw * RADIAN_DEGREES));
        // Continues the 15-pixel rows right below the desired points: with 3 of them at 315, 330
        // and 345, the first source row is 15 * 24 = 360.
        pWrapper->DrawDebugText(300, 15 * (nPath + i + 21), 0xFFFFFF00, s_szLine);
    }
}
