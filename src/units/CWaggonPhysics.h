#pragma once

// A body on four sprung wheels: each wheel finds the ground along its suspension, pushes the body
// up with a spring and a damper, and grips with a tyre that deflects along and across its rolling
// direction up to a limit, beyond which it slides (and raises dust). The front wheels steer, the
// rear ones lock while braking, all four are driven by the engine force.

#include "core/CDynArray.h"
#include "units/CPhysics.h"
#include "units/SWheel.h"

class CModel;

class CWaggonPhysics : public CPhysics
{
public:
    static constexpr int WHEEL_COUNT = 4;
    // The steering clip of the model; the wheels' own clips are in WHEEL_CLIPS.
    static constexpr const char* STEERING_CLIP = "WheelFRSteering";
    // Rotation and suspension clips of wheels 0 to 3.
    static const char* const WHEEL_CLIPS[WHEEL_COUNT][2];

    CWaggonPhysics();
    ~CWaggonPhysics() override;

    // The base's, then the four wheels, no steering and no braking.
    void SetOwner(CEntity* pOwner) override;
    // The body's sub-steps, then the wheels' steering and the model's wheel clips.
    void Update(float fDt) override;
    // Lets every wheel's dust go.
    void FreeReferences() override;
    // The base section, "CWaggonPhysicsStart", the wheel count and the wheels, the steering, the
    // braking flag, "CWaggonPhysicsEnd". A load reads into the wheels SetOwner made: a saved count
    // other than theirs fails.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // Gravity and the wheels.
    void AddForces(CVector3& vForce, CVector3& vTorque, float fH) override;
    // The engine's push on each driven wheel: none for a plain waggon.
    virtual float GetEngineForce() const { return 0.0f; }

    int GetWheelCount() const { return m_aWheels.GetSize(); }
    SWheel& GetWheel(int i) { return m_aWheels[i]; }
    const SWheel& GetWheel(int i) const { return m_aWheels[i]; }
    // The velocity along the body's forward axis.
    float GetForwardSpeed() const;

    CDynArray<SWheel> m_aWheels{10};
    float m_fSteering; // -1..1; positive turns the front wheels left
    uint8_t m_bBraking;

protected:
    void CreateWheels();

private:
    // The steered rolling direction of each wheel that steers.
    void SteerWheels();
    void AnimateWheels();
    void DrawDebug() const;
    void AddWheelForces(SWheel& wheel, CVector3& vForce, CVector3& vTorque, float fH);
    // Wheels that share their side deflection settle on one value.
    void ShareSideDeflection(SWheel& wheel);
};
