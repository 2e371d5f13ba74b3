#pragma once

// The player's controls: input (the console key and the game's actions), the camera, and the cursor that
// answers what lies under the pointer. It may use the folders below it; today platform, core, render,
// effects, world and units.

#include "core/CDynArray.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "units/CEntityVector.h"

#include <cstdint>

class CBinaryFile;
class CThing;

// How a bound camera follows its thing: offsets from the thing's position, distances in world
// units, angles in radians. Saved as its 52 bytes, the padding included, so it is kept zeroed.
struct SCameraBinding
{
    void SetDefaults() { *this = SCameraBinding(); }
    // Whether every float is finite (a loaded binding may hold anything).
    bool IsFinite() const;

    CVector3 m_vTargetOffset{0.0f, 0.0f, 1.0f}; // added to the thing's position: the point looked at
    CVector3 m_vPivotOffset{0.0f, 0.0f, 3.0f};  // the point collisions are tested from
    float m_fDistance = 20.0f;
    float m_fMinDistance = 12.0f;
    float m_fMaxDistance = 120.0f;
    float m_fPitch = 0.17453292f; // the eye's elevation above the target (10 degrees)
    float m_fYaw = 0.0f;          // the eye's heading around the target
    float m_fTilt = 0.08726646f;  // the view is raised by this above the line to the target
    uint8_t m_bFollowHeading = 0;
    uint8_t m_aPadding[3] = {};
};
static_assert(sizeof(SCameraBinding) == 52, "the binding is saved as 52 bytes");

// One smoothed motion of the free camera: a value eased towards its target.
struct SCameraMotion
{
    static constexpr int32_t KIND_COUNT = 9; // kinds 0 to 8

    int32_t m_nKind = 0;
    float m_fValue = 0.0f;
    float m_fTarget = 0.0f;
    float m_fVelocity = 0.0f;
    float m_fMaxSpeed = 0.0f;
    float m_fResponse = 0.0f; // per second
    float m_fSlowZone = 0.0f; // fraction of the way in which it slows down
    uint8_t m_bRemoveOnlyAtZero = 0;
    uint8_t m_bAngular = 0; // differences wrap into -pi..pi
    uint8_t m_aPadding[2] = {};
};
static_assert(sizeof(SCameraMotion) == 32, "a motion is saved as 32 bytes");

// One point of a scripted camera flight.
struct SCameraPathPoint
{
    static constexpr float KEEP_ANGLE = -1e6f; // pitch or yaw: keep the present one

    CVector3 m_vPosition{0.0f, 0.0f, 0.0f};
    float m_fRate = 1.0f; // 1 / travel time in seconds
    float m_fPitch = KEEP_ANGLE;
    float m_fYaw = KEEP_ANGLE;
    float m_fShapeA = 0.3f;
    float m_fShapeB = 0.5f;
};
static_assert(sizeof(SCameraPathPoint) == 32, "a path point is 32 bytes");

// A binding change eased over time (or a binding kept to return to).
struct SCameraBindingChange
{
    uint8_t m_bActive = 0;
    uint8_t m_bFinishAtTarget = 0;
    uint8_t m_aPadding[2] = {};
    float m_fYaw = 0.0f;
    float m_fPitch = 0.0f;
    float m_fDistance = 0.0f;
    float m_fTilt = 0.0f;
};
static_assert(sizeof(SCameraBindingChange) == 20, "a binding change is saved as 20 bytes");

// What the camera tells the mission scripts and asks of the current area, answered by the
// application (the scripts and the strategic map sit above this folder). A null door: no mission
// script manager, nothing is told, no area.
class ICameraHost
{
public:
    virtual void OnCameraRotated() = 0; // the player turned the camera with the mouse
    virtual void OnCameraShifted() = 0; // moved it with the wheel or the forward and back keys
    virtual void OnCameraZoomed() = 0;  // a short click of the camera-control button
    // The current area's map rotation (radians) and its eye height limits; false without an area
    // (rotation 0, no height limits).
    virtual bool GetAreaLimits(float& fMapRotation, float& fMinHeight, float& fMaxHeight) = 0;

protected:
    ~ICameraHost() = default;
};
extern ICameraHost* g_pCameraHost;

// The minimap's grid, which the visible area is searched on, answered by the application from the
// in-game interface's minimap. A null door: a square grid over the landscape, everything seen.
class ICameraMinimap
{
public:
    // A world point's minimap point (0 to 256 each way, the map turned by the area's rotation) and
    // back. False while no minimap is loaded: then every point of the map counts as seen.
    virtual bool WorldToMinimap(float fX, float fY, float& fMapX, float& fMapY) = 0;
    virtual bool MinimapToWorld(float fMapX, float fMapY, float& fX, float& fY) = 0;
    // Whether the minimap pixel (0 to 255 each way) has been revealed.
    virtual bool IsRevealed(int32_t nX, int32_t nY) = 0;
    // The same answers as a mask for the search of the nearest revealed ground, which reads many
    // pixels a call: one bit per pixel, bit (x mod 8) of byte (y x 256 + x) / 8; null when there is
    // no mask, and IsRevealed is asked pixel by pixel.
    virtual const uint8_t* GetRevealMask() = 0;

protected:
    ~ICameraMinimap() = default;
};
extern ICameraMinimap* g_pCameraMinimap;

// The game camera, one for the application's life; worlds come and go under it (OnWorldCleared).
// The game state parks it while another state runs. It owns the eye and the view axes that every
// frame hands to the renderer, the player's camera inputs (written by the action dispatch), the
// binding to a thing it may follow, the smoothed motions, the scripted path, the optical zoom,
// the shake and the entities faded because they hide the view.
//
// Each frame runs one of three modes: free (not bound, or CameraAbsolutelyFree), the orbit around
// the bound thing, or the view from it. m_vEye and m_mBasis never hold the shake: it is added only
// to the view given to the renderer. Main thread only.
class CCamera
{
public:
    CCamera();
    virtual ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Reads the camera's settings (written back with their defaults when missing), looks from the
    // start eye to the start target and registers the console variables bound to the switches.
    // Returns whether the camera starts free.
    bool Init();
    // Unbinds and lets go of every world object; the camera does not move.
    virtual void Reset();
    // Clears the inputs, speeds, shake, timers and zoom requests; the motions, the path, the
    // binding and the eye stay.
    void ResetMotion();
    // The default binding again, orbit view, no binding change (a new game).
    void ResetBinding();
    // The world is about to be emptied: the motion stops and the optical zoom goes back to 1.
    void OnWorldCleared();
    // The optical zoom: the projection's horizontal field of view becomes the base one divided by
    // it. An equal zoom does nothing.
    void SetZoom(float fZoom);
    // The binding in force takes the default binding's offsets, distances and angles (its
    // follow-heading flag stays); the view from a thing looks straight again.
    void ApplyDefaultBinding();
    // Puts the eye at vEye looking at vTarget; bDeriveAngles also takes the free camera's pitch and
    // yaw from the new view and makes the eye the last free one.
    void LookAt(const CVector3& vEye, const CVector3& vTarget, const CVector3& vUp, bool bDeriveAngles);
    // Moves the eye by the point's offset from the ground point at the view's centre (where the
    // view's central ray meets the height of the point), so that the view then centres on it: at
    // once, or gliding there along a path.
    void MoveToPoint(const CVector3& vPoint, bool bAtOnce);
    // The per-frame step with the state's smoothed real frame time, run by the world's scheduler
    // before any object: tells the scripts of the player's turns and shifts, runs the mode and
    // hands the view (with the shake) to the renderer.
    void Update(float dt);
    // Draws the position line when DrawCameraPosition is on.
    void GetDebugText();

    // Binds the camera to the thing (counted; null unbinds). bResetBinding takes the default
    // binding of the thing's kind.
    void BindToThing(CThing* pThing, bool bResetBinding);
    void Unbind();
    // The bound thing, or null. One that has been taken out of the world is let go first, so the
    // caller never sees a removed thing.
    CThing* GetBoundThing();
    // Lets go of every world object the camera holds: the bound, look-at and followed things and
    // the faded entities (the world is about to be emptied, or a saved game parks them).
    void ReleaseWorldObjects();

    // --- binding and scripted paths ----------------------------------------------------------------
    // Starts an eased change of the binding's yaw, pitch, distance and tilt over fTime seconds (at
    // once below 0.001 s); bFinish ends it on arrival, when a pending view switch is taken.
    void SetBinding(uint32_t dwFlags, float fYaw, float fPitch, float fDistance, float fTilt, float fTime,
                    bool bFollowHeading, bool bFinish);
    // A change under way heads back to the binding held before the first scripted change, and ends.
    void RestoreSavedBinding();
    // Orbit view behind the bound thing, following its heading, nothing zoomed or moving.
    void ResetBehindThing();
    // Orbit view keeping the present view direction as a world heading.
    void EnterOrbitView();
    // Binds to the first unit of the local player's selection, 20 units off, keeping the view's
    // direction.
    void FollowSelection();
    // The interface's camera choice: 1 free, 2 following the selection, 3 free over the map.
    void SetCameraPreset(int nPreset);
    // The player ordered the bound unit: the view turns behind it now or once it has moved off.
    void OnPlayerOrder();
    // Null drops the look-at flag (the look-at thing, if any, leaves its position as the point).
    void SetLookAtThing(CThing* pThing);
    // Appends a point to the scripted flight (unbinding the camera; the first point also records
    // where the flight starts).
    void AddTrajectoryPoint(const SCameraPathPoint& point);
    void StopTrajectory();
    bool IsPathInProgress() const { return m_aPath.GetSize() > 0; }

    // Inputs of the action dispatch: the wheel (its raw value × 0.001) and the camera-control
    // button (a short click fires CameraZoomed and takes the optical zoom back to 1).
    void OnWheel(float fWheel);
    void OnCameraControlKey(bool bPressed);
    // Centres the view on a point of the minimap (unbinding the camera); nothing in a script scene.
    void MoveToMapPoint(float fX, float fY);

    // --- the free camera's movement and limits ---------------------------------------------------
    // The ground the eye keeps its height over: the surface (or water) at least 5 below the area's
    // lowest eye, pulled up towards the local player's own entities within 50 units.
    float GetFloorHeight(float fX, float fY) const;
    // Keeps the eye between the area's height limits and its clearance over the floor.
    void LimitHeight(CVector3& vEye);
    // Whether the point (null: the eye) may be flown over; may set the return point.
    bool IsEyeAllowed(const float* pPoint = nullptr);
    // The nearest allowed point to p (or to the return point), searched ring by ring on the minimap.
    void LimitToVisibleArea(float& fX, float& fY, bool bFlag) const;
    bool IsSegmentRevealed(float fAX, float fAY, float fBX, float fBY) const;
    // Pushes the eye out of the landscape (and the things); true when anything was hit.
    bool ResolveCollision(CVector3& vEye, int nDepth, bool bWithThings);
    // Whether the probe sphere moving from A to B hits; B stops (or slides) at the contact.
    bool IsSegmentBlocked(CVector3& vA, CVector3& vB, int nDepth, bool bSlide, bool bWithThings,
                          float* pFraction = nullptr);
    // One frame of the free camera: turning, scrolling, the motions, the limits and collision.
    void UpdateFree(float dt);
    void UpdateMotions(float dt, float fFloor, CVector3& vEye);
    void UpdateVelocities(float fForward, float dt);
    void UpdateShake(float dt);
    // Fades the movable units the eye is inside of (down to 0.2) and brings the ones it has left
    // back to full opacity, when they leave the list.
    void UpdateFading(float dt);
    // Glides the eye from where it is to the point along a path (the path's first point is
    // replaced; a flight under way goes on from the present eye).
    void StartMoveTo(const SCameraPathPoint& point);
    // Keeps the path motion in step with the path (every frame, and whenever the path changes).
    void SyncPathMotion();
    // The casts of the present ResolveCollision call so far (at most COLLISION_CAST_BUDGET).
    int GetCollisionCasts() const { return m_nCollisionCasts; }
    static constexpr int COLLISION_CAST_BUDGET = 2048;
    // Whether the eye over the point would be inside the map and over revealed ground.
    bool IsPointAllowed(float fX, float fY) const;
    // The minimap pixel of a world point (off the grid when far outside); false when there is no
    // minimap grid (then nothing limits the eye but the map's edge).
    bool WorldToMinimap(float fX, float fY, int& nX, int& nY) const;
    // The world point of a minimap pixel, the inverse of WorldToMinimap.
    void MinimapToWorld(int nX, int nY, float& fX, float& fY) const;

    // The camera's section of a saved game. Loading first stops the motion and unbinds; it stops at
    // the first failed read, wrong marker or value out of its range (a count beyond the bytes left or
    // MAX_SAVED_ITEMS, a motion kind outside 0 to 8, a float that is not finite, a zoom outside 1
    // to 15), keeping what it read so far: the caller parks the whole state before (CopySavedState).
    bool SaveLoad(CBinaryFile& file, bool bSave);
    static constexpr int32_t MAX_SAVED_ITEMS = 10000;
    // Copies every field the saved section holds (with references of its own to the things), so a
    // refused load can give the camera back as it was.
    void CopySavedState(const CCamera& from);

    static constexpr int PROBE_COUNT = 101;
    static constexpr float MIN_ZOOM = 1.0f;
    static constexpr float MAX_ZOOM = 15.0f;

    // Player inputs, 1.0 while their action is held (the action dispatch writes them).
    float m_fKeyForward, m_fKeyBack, m_fKeyLeft, m_fKeyRight;
    float m_fKeyTurnLeft, m_fKeyTurnRight, m_fKeyTurnUp, m_fKeyTurnDown;
    float m_fKeyCloser, m_fKeyFarther;
    float m_fWheel; // the frame's wheel zoom input
    float m_fMouseTurnX, m_fMouseTurnY;
    float m_fYawSpeed, m_fPitchSpeed, m_fForwardSpeed;

    CVector3 m_vEye;
    CMatrix3 m_mBasis; // rows: forward, left, up
    float m_fAngleY;   // pitch of the free camera, positive looking down
    float m_fAngleZ;   // yaw of the free camera, from +x towards +y
    uint8_t m_bDrawPosition, m_bDrawTrajectory;
    CVector3 m_vUp;             // the up vector of the last LookAt
    CVector3 m_vFlightVelocity; // cleared at the start of every free frame
    SCameraBinding m_DefaultBinding;
    SCameraBinding m_Binding;
    SCameraBinding m_ThingViewOffsets; // only its pitch and yaw: where the view from a thing looks
    uint8_t m_bBound;
    CVector3 m_vBoundTarget; // the orbit's target in a frame in which the bound thing vanished
    CThing* m_pBoundThing;   // counted; null when unbound
    // Held for the saved section; nothing sets the look-at thing but a load.
    CThing* m_pLookAtThing; // counted
    CVector3 m_vLookAtPoint;
    uint8_t m_bLookAt;
    float m_fLookAtBlend;
    CVector3 m_avProbes[PROBE_COUNT]; // collision probe offsets
    // The switches of the console and the settings.
    uint8_t m_bCollision, m_bHeightBoundaries, m_bVisibleBoundaries, m_bGravity, m_bAbsolutelyFree,
        m_bFreeBinding, m_bFollowLandscapeHeight;
    uint8_t m_bZoomIn, m_bZoomOut;
    float m_fZoomTarget; // 0 when none
    uint8_t m_bResetZoom;
    uint8_t m_bTurnToHeading;
    float m_vOrderPlace[2];
    float m_fFreeSpeed;
    float m_fWheelFactor;
    float m_fMouseYawFactor, m_fMousePitchFactor;
    float m_fBoundSpeed;
    float m_afRecentreTimers[4];
    CDynArray<SCameraMotion> m_aMotions;
    double m_dControlPressTime; // the application's running time at the last camera-control press
    float m_fDistanceRatio;     // 1: the orbit distance is not shortened by a collision
    CVector3 m_vShakeOffset, m_vShakeAngles;
    float m_fShake;
    int32_t m_nViewMode; // 0 orbit around the bound thing, 1 view from it
    int32_t
        m_nCameraMode; // 0 the mouse turns and the wheel moves along the view; 1 the wheel sets the height
    uint8_t m_bViewModeChanged;
    CVector3 m_vFlyTo;
    uint8_t m_bFlyTo;
    float m_fProbeRadius;
    uint8_t m_bWasFree; // free in the previous frame
    float m_fZoom;      // optical zoom factor, MIN_ZOOM to MAX_ZOOM (GetCameraZoom)
    float m_fBaseFieldOfView;
    CVector3 m_vFollowDirection;
    CThing* m_pFollowedThing; // counted
    CVector3 m_vLastFreeEye;
    uint8_t m_bReserved;
    CVector3 m_vHeading; // smoothed heading of the bound thing
    float m_fBindingTag;
    SCameraBindingChange m_BindingChange;
    SCameraBindingChange m_SavedBinding; // the binding before the first scripted change
    SCameraBindingChange m_ThirdChange;
    float m_fSpanYaw, m_fSpanPitch, m_fSpanDistance, m_fSpanTilt;
    int32_t m_nPendingViewMode;
    uint8_t m_bPendingThingView;
    float m_fChangeTime; // at least 0.001 s
    double m_dScrollTime;
    CDynArray<SCameraPathPoint> m_aPath;       // points still to reach
    CDynArray<SCameraPathPoint> m_aPathSource; // points passed
    float m_vReturnPoint[2];
    CEntityVector m_aFaded;

private:
    int m_nCollisionCasts = 0; // the casts of the running ResolveCollision, for its budget
    bool IsFree() const { return m_bBound == 0 || m_bAbsolutelyFree != 0; }
    void BuildProbes();
    struct SScroll
    {
        int m_aDirection[2];
        bool m_abEdge[2];
    };
    struct SArea
    {
        float m_fMapRotation, m_fMinHeight, m_fMaxHeight;
    };
    SArea GetArea() const;
    float GetSlowFactor() const;
    SScroll GetScrollDirection(float dt);
    // How far a held scroll has come from its slow rate to its fast one (0..1), or false while it has
    // not begun: a key starts it at once, the screen edge only once its own wait is over.
    bool GetScrollRamp(float fKey, float& fRamp);
    void QueueTurnMotion();
    void QueuePitchMotion();
    void QueueYawMotion();
    void QueueZoomMotion();
    void QueueShiftMotions(const CVector3& vEye);
    void ApplyMotion(SCameraMotion& motion, float d, float fFloor, CVector3& vEye, bool& bYawMoved);
    void FollowPath(float s, float fFloor, CVector3& vEye);
    void SetEyeChecked(const CVector3& vCandidate, CVector3& vEye, bool bCheck);
    void ClampMotionTargets(bool bLimitedAbove);
    float ClampPitch(float fPitch) const;
    bool IsRevealedPixel(int nX, int nY) const;
    bool IsInsideMap(float fX, float fY) const;
    bool IsWorldPointAllowed(int nX, int nY) const;
    void FindVisiblePoint(float fX, float fY, float& fOutX, float& fOutY) const;
    CVector3 LimitMoveToVisibleArea(const CVector3& vFrom, const CVector3& vTo);
    bool CastProbe(const CVector3& vFrom, const CVector3& vTo, bool bWithThings, float& t, CVector3& vNormal);
    bool HasReturnPoint() const
    {
        return m_vReturnPoint[0] * m_vReturnPoint[0] + m_vReturnPoint[1] * m_vReturnPoint[1] > 0.01f;
    }
    void UpdateBound(float dt);
    void UpdateThingView(float dt);
    void MeasureBindingChange();
    // The completion test of a finishing binding change (each frame, after the view is handed on).
    void CompleteBindingChange();
    void ResetViewChange();
    bool HasOrderPlace() const
    {
        return m_vOrderPlace[0] * m_vOrderPlace[0] + m_vOrderPlace[1] * m_vOrderPlace[1] > 0.01f;
    }
    void DrawTrajectory() const;
    bool SaveLoadFields(CBinaryFile& file, bool bSave);
    bool SaveLoadLists(CBinaryFile& file, bool bSave);
};
