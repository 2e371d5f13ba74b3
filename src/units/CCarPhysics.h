#pragma once

// The test car's physics: the driver's four controls (held keys) turn the steering, push the
// engine and brake, on top of the four-wheeled body.

#include "units/CWaggonPhysics.h"

class CCarPhysics : public CWaggonPhysics
{
public:
    // 20 km/h against the pressed direction brakes; top speeds 100 km/h ahead, 50 km/h back.
    static constexpr float BRAKE_SPEED = 5.555556f;
    static constexpr float KMH = 0.2777778f; // metres per second in one km/h
    static constexpr float FORWARD_FORCE = 6000.0f;
    static constexpr float BACKWARD_FORCE = 5000.0f;

    CCarPhysics();

    // The waggon's, then no control held.
    void SetOwner(CEntity* pOwner) override;
    // Steering and braking from the controls, then the waggon's step.
    void Update(float fDt) override;
    // The waggon's section and an empty "CPhysicsStart" "CPhysicsEnd"; a load lets every control go.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // 0 while braking; else the pressed pedal's force, fading towards the top speed.
    float GetEngineForce() const override;

    // The held keys (input actions 102 to 105).
    void SetSteerLeft(bool bPressed) { m_bSteerLeft = bPressed ? 1 : 0; }
    void SetSteerRight(bool bPressed) { m_bSteerRight = bPressed ? 1 : 0; }
    void SetForward(bool bPressed) { m_bForward = bPressed ? 1 : 0; }
    void SetBackward(bool bPressed) { m_bBackward = bPressed ? 1 : 0; }

    uint8_t m_bSteerLeft;
    uint8_t m_bSteerRight;
    uint8_t m_bForward;
    uint8_t m_bBackward;

private:
    void UpdateSteering(float fDt);
    void UpdateBraking();
};
