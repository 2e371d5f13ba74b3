#pragma once

// The player's controls: input (the console key and the game's actions), the camera, and the cursor that
// answers what lies under the pointer. It may use the folders below it; today platform, core, render,
// effects, world and units.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CSettings;
class CThing;

// How a bound camera follows its thing: offsets from the thing's position, distances in world
// units, angles in radians.
struct SCameraBinding
{
    CVector3 m_vTargetOffset{0.0f, 0.0f, 1.0f}; // added to the thing's position: the point looked at
    CVector3 m_vPivotOffset{0.0f, 0.0f, 3.0f};  // the point collisions are tested from
    float m_fDistance = 20.0f;
    float m_fMinDistance = 12.0f;
    float m_fMaxDistance = 120.0f;
    float m_fPitch = 0.17453292f; // the eye's elevation above the target (10 degrees)
    float m_fYaw = 0.0f;          // the eye's heading around the target
    float m_fTilt = 0.08726646f;  // the view is raised by this above the line to the target
    uint8_t m_bFollowHeading = 0;
};

// The game camera. Lives in the application only while the game state is entered; the game state
// keeps it otherwise. It holds the eye and the view axes that every frame hands to the renderer,
// and the thing it may be bound to, which the world's scheduler updates before everything else.
// This form has no player input: a free camera stays where it was put (LookAt), a bound one
// orbits its thing at the binding's distance and angles.
class CCamera
{
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Reads the camera's debug settings (the start eye and target among them) and looks from the
    // one to the other.
    void Init(CSettings* pSettings);
    // Puts the eye at vEye looking at vTarget; bDeriveAngles also takes the free camera's pitch and
    // yaw from the new view.
    void LookAt(const CVector3& vEye, const CVector3& vTarget, const CVector3& vUp, bool bDeriveAngles);
    // Back to the default camera parameters (new game).
    void Reset();
    // Draws the camera's debug line when enabled.
    void GetDebugText();

    // Binds the camera to the thing (counted; null unbinds). bJump asks for the view to move there
    // at once; this form has no view of its own to move.
    void BindToThing(CThing* pThing, bool bJump);
    // The bound thing, or null. One that has been taken out of the world is let go first, so the
    // caller never sees a removed thing.
    CThing* GetBoundThing();
    // The per-frame step, run by the world's scheduler right after the bound thing's update. The
    // caller hands m_vEye and m_mBasis to the renderer afterwards.
    void Update();
    // Lets go of every world object the camera holds (the world is about to be emptied).
    void ReleaseWorldObjects();
    // Drops motion and following state (world clear).
    void ResetState();
    // The camera's section of a saved game: the view, the binding and the bound thing (a saved
    // object reference). Loading lets go of the bound thing first.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CVector3 m_vEye;
    CMatrix3 m_mBasis; // rows: forward, left, up
    CVector3 m_vUp;    // the up vector of the last LookAt
    float m_fAngleY;   // pitch of the free camera, positive looking down
    float m_fAngleZ;   // yaw of the free camera, from +x towards +y
    SCameraBinding m_Binding;
    float m_fZoom;         // the zoom factor that level-of-detail choices read (GetCameraZoom)
    CThing* m_pBoundThing; // counted; null when unbound
    int32_t m_nUpdates;    // per-frame steps taken since construction

private:
    // One frame of the orbit around the bound thing.
    void UpdateBound();
};
