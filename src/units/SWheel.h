#pragma once

// One sprung wheel of a vehicle: where its suspension starts and which way it runs (in the body's
// own axes), its tyre's state and constants, and the dust it raises. The record is kept in a
// CDynArray, so it stays plain data: the dust effect is a counted pointer that the owning physics
// releases (CWaggonPhysics::FreeReferences), never the record itself.

#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CFire;

struct SWheel
{
    // Each side limit of the tyre's deflection, world units.
    static constexpr float MAX_DEFLECTION = 0.3f;

    CVector3 m_vMount{0.0f, 0.0f, 0.0f};       // local point where the suspension starts
    CVector3 m_vSuspension{0.0f, 0.0f, -1.0f}; // local direction and travel of the suspension
    CVector3 m_vBaseForward{1.0f, 0.0f, 0.0f}; // local rolling direction when not steered
    float m_fRadius = 0.5f;
    int32_t m_nPairWheel = -1;                 // the wheel whose side deflection this one shares
    CVector3 m_vForward{1.0f, 0.0f, 0.0f};     // local rolling direction after steering
    float m_fSpinAngle = 0.0f;                 // radians, -pi..pi; the rotation animation follows it
    CVector3 m_vLastContact{0.0f, 0.0f, 0.0f}; // world contact point at the previous step
    float m_fCompression = 1.0f;               // share of the travel where the ground was; 1: none
    float m_afDeflection[2] = {0.0f, 0.0f};    // along the rolling direction, sideways
    float m_fSpring = 20000.0f;
    float m_fDamper = 5000.0f;
    float m_afTyreStiffness[2] = {10.0f, 3000.0f}; // rolling, side
    float m_afTyreDamping[2] = {20.0f, 10000.0f};  // rolling, side
    float m_fSlideGrip = 0.8f;                     // spring force factor while the tyre slides
    float m_fMaxSteerAngle = 0.0f;                 // radians; 0 for a wheel that is not steered
    uint8_t m_bBrakes = 0;                         // locks while braking
    uint8_t m_bDriven = 0;                         // the engine drives it
    float m_fSideForce = 0.0f;                     // side tyre spring force of the last step
    CFire* m_pDust = nullptr;                      // counted; the running dust effect

    // A default wheel; its spin starts at a random angle in [0, 2 pi) (one NextRandom draw).
    static SWheel MakeDefault();

    // "SWheelStart", the fields in order with the dust effect as a saved object reference,
    // "SWheelEnd"; false at the first failure. A loaded reference that is not an effect fails.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Stops the dust effect and lets it go.
    void StopDust();
};
