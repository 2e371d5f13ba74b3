/*
 * Drives a four-wheeled vehicle on top of CPhysics. For each sub-step every wheel casts along its
 * suspension to the ground, turns the compression into a spring force and the movement of its
 * contact point into tyre grip, and adds the result to the body's force and torque. Compression,
 * tyre deflection, last contact and spin angle stay in the wheel, since the next sub-step measures
 * against them. Update then turns the steered wheels and poses the model's clips from that state.
 * SetOwner makes the wheels, so it has to come before a load.
 */
#include "units/CWaggonPhysics.h"

#include "core/CBinaryFile.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "effects/CFireSettings.h"
#include "render/CModel.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "units/AnimationNames.h"
#include "units/CEntity.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;
// Below this a sub-step is too short to divide by.
constexpr float MIN_STEP = 0.00001f;
// A deflection this close to its limit slides.
constexpr float SLIDE_MARGIN = 0.001f;
// Full stiffness at the deflection limit.
constexpr float STIFFNESS_SCALE = 1.0f / SWheel::MAX_DEFLECTION;
// Starting off: below 30 km/h forwards or 10 km/h backwards the driven wheels spin and throw dust.
constexpr float SPIN_START_FORWARD = 8.333334f;
constexpr float SPIN_START_BACKWARD = -2.777778f;
// In radians per unit of fH: a sub-step of 0.01 turns the wheel by 0.1.
constexpr float START_SPIN_RATE = 10.0f;
// Clip times stay inside the clip: its first and last keys are the same pose.
constexpr float CLIP_MIN = 0.001f;
constexpr float CLIP_MAX = 0.999f;

// What differs from wheel to wheel; CreateWheels sets the rest alike for all four. m_nPairWheel is
// an index into the same list, -1 for no pair.
struct SWheelLayout
{
    CVector3 m_vMount;
    float m_fMaxSteerAngle;
    uint8_t m_bBrakes;
    int32_t m_nPairWheel;
};

// Front left, front right, rear left, rear right. The front wheels steer up to 35 degrees, the
// rear ones brake; each left wheel shares its side deflection with the right one behind it in
// the list.
constexpr float MAX_STEER = 0.6108652f;
const SWheelLayout WHEEL_LAYOUT[CWaggonPhysics::WHEEL_COUNT] = {
    {CVector3(2.5f, 2.0f, 0.15f), MAX_STEER, 0, 2},
    {CVector3(2.5f, -2.0f, 0.15f), MAX_STEER, 0, -1},
    {CVector3(-2.5f, 2.0f, 0.15f), 0.0f, 1, 3},
    {CVector3(-2.5f, -2.0f, 0.15f), 0.0f, 1, -1},
};

CVector3 Normalised(CVector3 v)
{
    v.Normalize();
    return v;
}

// A clip held at a share of its length, at full weight; nothing for a model without the clip.
void PoseClip(CModel* pModel, uint32_t nId, float fShare)
{
    if (nId == 0 || !pModel->HasAnimation(nId))
        return;
    // Started only when it is not running, so repeated calls just move the clip's time.
    if (!pModel->IsAnimationPlaying(nId))
        pModel->PlayAnimation(nId, 0.0f, 0.0f, CModel::pfLOOP);
    // For a clip of length 2 a share of 0.25 sets time 0.5, and a share of 1.3 is held at 1.998.
    pModel->SetAnimationTime(nId, pModel->GetAnimationLength(nId) * std::clamp(fShare, CLIP_MIN, CLIP_MAX));
    pModel->SetAnimationWeight(nId, 1.0f);
}
} // namespace

// Rows follow the order of WHEEL_LAYOUT, since AnimateWheels uses one index for both; the first
// clip of a row shows the roll, the second the suspension.
const char* const CWaggonPhysics::WHEEL_CLIPS[WHEEL_COUNT][2] = {
    {"WheelFLRotation", "WheelFLSuspension"},
    {"WheelFRRotation", "WheelFRSuspension"},
    {"WheelRLRotation", "WheelRLSuspension"},
    {"WheelRRRotation", "WheelRRSuspension"},
};

CWaggonPhysics::CWaggonPhysics() : m_fSteering(0.0f), m_bBraking(0) {}

CWaggonPhysics::~CWaggonPhysics()
{
    FreeReferences();
}

void CWaggonPhysics::SetOwner(CEntity* pOwner)
{
    CPhysics::SetOwner(pOwner);
    CreateWheels();
    m_fSteering = 0.0f;
    m_bBraking = 0;
}

void CWaggonPhysics::CreateWheels()
{
    // Comes before RemoveAll, as the wheels hold the only pointers through which their dust can be
    // stopped.
    FreeReferences();
    m_aWheels.RemoveAll();
    for (const SWheelLayout& layout : WHEEL_LAYOUT)
    {
        SWheel wheel = SWheel::MakeDefault();
        wheel.m_vMount = layout.m_vMount;
        wheel.m_fMaxSteerAngle = layout.m_fMaxSteerAngle;
        wheel.m_bBrakes = layout.m_bBrakes;
        wheel.m_nPairWheel = layout.m_nPairWheel;
        wheel.m_bDriven = 1;
        // Index 1 is the side axis; a locked wheel uses this stiffness along its forward axis too.
        wheel.m_afTyreStiffness[1] = 50000.0f;
        // A tyre at its deflection limit keeps half of its grip.
        wheel.m_fSlideGrip = 0.5f;
        m_aWheels.Add(wheel);
    }
}

void CWaggonPhysics::FreeReferences()
{
    for (int i = 0; i < m_aWheels.GetSize(); ++i)
        m_aWheels[i].StopDust();
}

// Signed: row 0 of the orientation is the vehicle's forward axis, so driving backwards gives a
// negative speed.
float CWaggonPhysics::GetForwardSpeed() const
{
    return m_vVelocity.Dot(GetOrientation().GetRow(0));
}

// The wheels are turned after the base update, so a new m_fSteering reaches the tyre forces at the
// next AddForces.
void CWaggonPhysics::Update(float fDt)
{
    CPhysics::Update(fDt);
    SteerWheels();
    AnimateWheels();
    DrawDebug();
}

void CWaggonPhysics::SteerWheels()
{
    for (int i = 0; i < m_aWheels.GetSize(); ++i)
    {
        SWheel& wheel = m_aWheels[i];
        if (wheel.m_fMaxSteerAngle == 0.0f)
            continue;
        // Half steering gives 0.5 * 0.6108652 = 0.305 radians, 17.5 degrees. The turn starts from
        // m_vBaseForward each time, so no error builds up over many updates.
        const float a = m_fSteering * wheel.m_fMaxSteerAngle;
        wheel.m_vForward = wheel.m_vBaseForward * std::cos(a) +
                           Normalised(wheel.m_vBaseForward.Cross(wheel.m_vSuspension)) * std::sin(a);
    }
}

void CWaggonPhysics::AnimateWheels()
{
    CModel* pModel = m_pOwner != nullptr ? m_pOwner->GetCurrentModel() : nullptr;
    if (pModel == nullptr)
        return;
    // The clips' ids, looked up by name once: every car poses nine clips every update.
    struct SClipIds
    {
        uint32_t m_anWheels[WHEEL_COUNT][2];
        uint32_t m_nSteering;
        SClipIds()
        {
            for (int i = 0; i < WHEEL_COUNT; ++i)
                for (int k = 0; k < 2; ++k)
                    m_anWheels[i][k] = FindAnimationId(WHEEL_CLIPS[i][k]);
            m_nSteering = FindAnimationId(STEERING_CLIP);
        }
    };
    // Filled at the first call and shared by all vehicles. A name not known at that moment keeps
    // its id of 0 for good, and PoseClip then skips the clip.
    static const SClipIds s_Ids;
    for (int i = 0; i < WHEEL_COUNT && i < m_aWheels.GetSize(); ++i)
    {
        const SWheel& wheel = m_aWheels[i];
        // The spin angle lies between -PI and PI, so a negative share is moved up by one turn: -PI
        // / 2 gives -0.25, then 0.75, and the clip is held at 0.25. The clip runs against the
        // angle because rolling forwards lowers it.
        float fTurn = wheel.m_fSpinAngle / TWO_PI;
        if (fTurn < 0.0f)
            fTurn += 1.0f;
        PoseClip(pModel, s_Ids.m_anWheels[i][0], 1.0f - fTurn);
        // Compression is 1 for a hanging wheel, which poses the clip at 0.2. At 0.8 the share is
        // 0.7, and from 0.68 downwards PoseClip holds it at the clip's end.
        PoseClip(pModel, s_Ids.m_anWheels[i][1], (1.0f - wheel.m_fCompression) * 2.5f + 0.2f);
    }
    // Steering 1 maps to the clip's start, 0 to its middle and -1 to its end.
    PoseClip(pModel, s_Ids.m_nSteering, (1.0f - m_fSteering) * 0.5f);
}

void CWaggonPhysics::DrawDebug() const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr || !pWrapper->GetDrawDebug() || m_pOwner == nullptr)
        return;
    const CVector3 vPosition = GetPosition();
    const CMatrix3 mOrientation = GetOrientation();
    pWrapper->BeginDebugDraw();
    for (int i = 0; i < m_aWheels.GetSize(); ++i)
    {
        const SWheel& wheel = m_aWheels[i];
        const CVector3 vMount = vPosition + wheel.m_vMount * mOrientation;
        const CVector3 vSuspension = wheel.m_vSuspension * mOrientation;
        const CVector3 vContact = vMount + vSuspension * wheel.m_fCompression;
        const CVector3 vForward = Normalised(wheel.m_vForward * mOrientation);
        const CVector3 vSide = Normalised(vForward.Cross(vSuspension));
        pWrapper->DrawDebugLine(vMount, vMount + vSuspension, 0xFFFFFF00);
        pWrapper->DrawDebugLine(vContact, vContact + vForward, 0xFF00FF00);
        pWrapper->DrawDebugLine(vContact, vContact + vSide, 0xFFFF0000);
        // The deflection diagram: a cross per wheel, its offset the tyre's deflections.
        const float fX = 515.0f + wheel.m_afDeflection[1] * 20.0f;
        // Screen y grows downwards, so the minus draws a forward deflection upwards.
        const float fY = 100.0f - wheel.m_afDeflection[0] * 20.0f;
        pWrapper->DrawDebugLine2D(fX - 2.0f, fY, fX + 2.0f, fY, 0xFFFFFFFF);
        pWrapper->DrawDebugLine2D(fX, fY - 2.0f, fX, fY + 2.0f, 0xFFFFFFFF);
    }
    // Centred on (515, 100), where a wheel without deflection has its cross.
    pWrapper->DrawDebugRect(500.0f, 80.0f, 530.0f, 120.0f, 0xFF808080);
    pWrapper->EndDebugDraw();
    char szSpeed[32];
    // The factor 3.6 turns metres per second into km/h and the 0.5 rounds: 8.2 gives 29.52, shown
    // as 30.
    std::snprintf(szSpeed, sizeof(szSpeed), "%i kmh", int(std::fabs(GetForwardSpeed()) * 3.6f + 0.5f));
    pWrapper->DrawDebugText(505, 100, 0xFFFFFFFF, szSpeed);
}

void CWaggonPhysics::AddForces(CVector3& vForce, CVector3& vTorque, float fH)
{
    CPhysics::AddForces(vForce, vTorque, fH);
    // Each wheel settles its side deflection with its pair right after its own forces: the pair
    // wheel, later in the list, still holds its last sub-step's values.
    for (int i = 0; i < m_aWheels.GetSize(); ++i)
    {
        AddWheelForces(m_aWheels[i], vForce, vTorque, fH);
        ShareSideDeflection(m_aWheels[i]);
    }
}

// Call it once per wheel and sub-step: it overwrites the compression and contact point that the
// next call compares with.
void CWaggonPhysics::AddWheelForces(SWheel& wheel, CVector3& vForce, CVector3& vTorque, float fH)
{
    const CVector3 vPosition = GetPosition();
    const CMatrix3 mOrientation = GetOrientation();
    const CVector3 M = vPosition + wheel.m_vMount * mOrientation;
    const CVector3 S = wheel.m_vSuspension * mOrientation;

    // 1. and 2. The ground along the suspension.
    wheel.m_fSideForce = 0.0f;
    // Kept for two uses: the damper needs the change, and a value below 1 tells that the wheel
    // already stood on the ground.
    const float fOld = wheel.m_fCompression;
    float fHit = 1.0f;
    CVector3 vNormal;
    if (!CastGround(M, M + S, fHit, vNormal))
    {
        // Fully extended. At the next landing fOld is then 1 and the tyre step is skipped, as
        // m_vLastContact still holds a point from before the wheel left the ground.
        wheel.m_fCompression = 1.0f;
        wheel.StopDust();
        return;
    }
    // The share of the suspension's length down to the ground: 1 is fully extended, 0 fully
    // pressed in.
    wheel.m_fCompression = fHit;

    // 3. The spring, and the damper while the wheel is pressed in.
    const float fSpring = (1.0f - wheel.m_fCompression) * wheel.m_fSpring;
    // Acts only while the wheel moves in: from 0.8 to 0.7 within 0.01 gives 0.1 / 0.01 = 10 times
    // m_fDamper. While it springs back there is no damping.
    const float fDamper = wheel.m_fCompression < fOld && fH > MIN_STEP
                              ? (fOld - wheel.m_fCompression) * wheel.m_fDamper / fH
                              : 0.0f;
    CVector3 W = vNormal * (fSpring + fDamper);
    const CVector3 C = M + S * wheel.m_fCompression;

    // 4. The tyre, once the wheel was already on the ground.
    bool bDust = false;
    float fSpinRate = 0.0f;
    const bool bLocked = wheel.m_bBrakes != 0 && m_bBraking != 0;
    const CVector3 F = Normalised(wheel.m_vForward * mOrientation);
    if (fOld < 1.0f)
    {
        const CVector3 G = Normalised(F.Cross(S));
        const CVector3 vMoved = C - wheel.m_vLastContact;
        const CVector3 aAxes[2] = {F, G};
        for (int i = 0; i < 2; ++i)
        {
            const float fPrevious = wheel.m_afDeflection[i];
            // The tyre stretches by what its contact point moved along the axis. Movement beyond
            // the limit is dropped, which is how the tyre slides.
            wheel.m_afDeflection[i] =
                std::clamp(fPrevious + vMoved.Dot(aAxes[i]), -SWheel::MAX_DEFLECTION, SWheel::MAX_DEFLECTION);
            // A locked wheel grips alike on both axes.
            const int k = bLocked ? 1 : i;
            // The scale makes the force reach the full stiffness at the limit: half the largest
            // deflection at 50000 gives 25000.
            float s = wheel.m_afTyreStiffness[k] * wheel.m_afDeflection[i] * STIFFNESS_SCALE;
            // When locked, the side axis takes its sliding from the forward deflection, which the
            // pass for i == 0 has just updated.
            const float fSliding = bLocked && i == 1 ? wheel.m_afDeflection[0] : wheel.m_afDeflection[i];
            if (std::fabs(std::fabs(fSliding) - SWheel::MAX_DEFLECTION) <= SLIDE_MARGIN)
            {
                s *= wheel.m_fSlideGrip;
                // A wheel that still rolls raises no dust from its forward deflection alone.
                if (i == 1 || bLocked)
                    bDust = true;
            }
            // Kept for ShareSideDeflection, before damping and the share of compression are
            // applied.
            if (i == 1)
                wheel.m_fSideForce = s;
            const float d = fH > MIN_STEP ? (wheel.m_afDeflection[i] - fPrevious) * wheel.m_afTyreDamping[k] /
                                                (fH * SWheel::MAX_DEFLECTION)
                                          : 0.0f;
            // Subtracted, because the tyre pulls back against its deflection. The grip grows as
            // the wheel is pressed in: at a compression of 0.7 it counts 0.3.
            W -= aAxes[i] * ((s + d) * (1.0f - wheel.m_fCompression));
            if (i == 0 && wheel.m_bDriven != 0)
            {
                const float E = GetEngineForce();
                // Each driven wheel that was already on the ground adds the whole engine force, so
                // four of them push with four times E.
                W += F * E;
                const float fSpeed = GetForwardSpeed();
                if ((E > 0.0f && fSpeed < SPIN_START_FORWARD) || (E < 0.0f && fSpeed > SPIN_START_BACKWARD))
                {
                    bDust = true;
                    fSpinRate = E > 0.0f ? START_SPIN_RATE : -START_SPIN_RATE;
                }
            }
        }
    }

    // 5. and 6. The wheel rolls with the ground under it.
    if (!bLocked)
    {
        // Rolling forwards lowers the angle: 0.5 ahead on a radius of 0.5 takes off 1 radian. The
        // starting spin is subtracted as well, so it turns the same way as the drive.
        float fSpin =
            wheel.m_fSpinAngle + (wheel.m_vLastContact - C).Dot(F) / wheel.m_fRadius - fH * fSpinRate;
        // After fmod one added or removed turn is enough to come back between -PI and PI: 4
        // becomes -2.28.
        fSpin = std::fmod(fSpin, TWO_PI);
        if (fSpin > PI)
            fSpin -= TWO_PI;
        else if (fSpin < -PI)
            fSpin += TWO_PI;
        // A value that is not finite is dropped; once stored, it would spoil every later angle
        // built on it.
        if (std::isfinite(fSpin))
            wheel.m_fSpinAngle = fSpin;
    }
    // Stored for a locked wheel and at a first touch too, so the next sub-step has a point to
    // measure from.
    wheel.m_vLastContact = C;

    // 7.
    vTorque += ((wheel.m_vMount + wheel.m_vSuspension * wheel.m_fCompression) * mOrientation).Cross(W);
    vForce += W;

    // 8. Dust where the tyre slides or spins.
    if (!bDust)
    {
        wheel.StopDust();
        return;
    }
    if (wheel.m_pDust != nullptr)
    {
        wheel.m_pDust->SetPosition(C);
        return;
    }
    CFireManager* pManager = g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
    const int nEffect = g_GameTables.m_pFireSettings != nullptr
                            ? g_GameTables.m_pFireSettings->GetIndex("Car/WheelDust.fir")
                            : -1;
    if (pManager == nullptr || nEffect < 0)
        return;
    wheel.m_pDust = pManager->CreateFire(nEffect, 0, C, vNormal, CVector3(1.0f, 0.0f, 0.0f), nullptr, nullptr,
                                         m_pOwner, 0.0f, 0.0f, -1.0f, 0, 0, nullptr);
    // The pointer is kept from sub-step to sub-step, so the wheel takes its own reference.
    if (wheel.m_pDust != nullptr)
        wheel.m_pDust->AddRef();
}

// Gives both wheels the one deflection that keeps their summed side force. Force over deflection
// is each tyre's stiffness: forces 8 and 2 at deflections 2 and 1 give 4 and 2, so the shared
// value is 10 / 6 = 1.67.
void CWaggonPhysics::ShareSideDeflection(SWheel& wheel)
{
    // An index below 1 means no pair, so wheel 0 can start a pair but not be named as one.
    if (wheel.m_nPairWheel < 1 || wheel.m_nPairWheel >= m_aWheels.GetSize())
        return;
    SWheel& pair = m_aWheels[wheel.m_nPairWheel];
    const float f1 = wheel.m_fSideForce, f2 = pair.m_fSideForce;
    const float d1 = wheel.m_afDeflection[1], d2 = pair.m_afDeflection[1];
    // A deflection of 0 is left out to avoid dividing by it. A wheel in the air has no side force
    // and adds nothing, so both take the deflection of the one on the ground.
    const float fDenominator = (d1 != 0.0f ? f1 / d1 : 0.0f) + (d2 != 0.0f ? f2 / d2 : 0.0f);
    const float fShared = fDenominator != 0.0f ? (f1 + f2) / fDenominator : 0.0f;
    wheel.m_afDeflection[1] = fShared;
    pair.m_afDeflection[1] = fShared;
}

bool CWaggonPhysics::SaveLoad(CBinaryFile& file, bool bSave)
{
    int32_t nCount = m_aWheels.GetSize();
    if (!CPhysics::SaveLoad(file, bSave) || !file.SaveLoadMarker("CWaggonPhysicsStart", bSave) ||
        !file.SaveLoadInt(nCount, bSave))
        return false;
    // The wheels are made by SetOwner; a record of some other number of them is not this vehicle.
    if (nCount != m_aWheels.GetSize())
        return false;
    for (int i = 0; i < nCount; ++i)
        if (!m_aWheels[i].SaveLoad(file, bSave))
            return false;
    // Read into locals, so that steering and braking change only after every check has passed. The
    // wheels are read in place and may already have changed when the load fails.
    float fSteering = m_fSteering;
    uint8_t bBraking = m_bBraking;
    if (!file.SaveLoadValue(fSteering, bSave) || !file.SaveLoadValue(bBraking, bSave) ||
        !file.SaveLoadMarker("CWaggonPhysicsEnd", bSave))
        return false;
    if (bSave)
        return true;
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(fSteering >= -1.0f && fSteering <= 1.0f) || bBraking > 1)
        return false;
    // A saved pair index has to name an existing wheel; negative ones pass, as they mean no pair.
    for (int i = 0; i < nCount; ++i)
        if (m_aWheels[i].m_nPairWheel >= nCount)
            return false;
    m_fSteering = fSteering;
    m_bBraking = bBraking;
    return true;
}
