#pragma once

// A small rigid body driven over the landscape: mass, inertia, velocity and angular velocity,
// stepped in sub-steps with the body's eight corner points kept out of the ground. The owner (a
// unit) holds the placement: each sub-step moves the owner, and the next reads it back.
//
// Forces are in metres, kilograms and seconds. The body's own axes are the rows of the owner's
// orientation: x forward, y to the left, z up. Every random number is drawn from the one game
// generator in a fixed order (a contact's friction and tangent, the dust of a hard landing), so a
// replay drives the same way; the debug drawing draws none.

#include "core/CMatrix3.h"
#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CEntity;
class CThingGrid;

class CPhysics
{
public:
    static constexpr float GRAVITY = 9.8f;
    static constexpr int MAX_SUB_STEPS = 10;
    static constexpr int COLLISION_POINT_COUNT = 8;
    // Heights beyond this are clamped: a body that fell through a hole stays in float range.
    static constexpr float MAX_HEIGHT = 3000.0f;
    // Where a body off the map is put back.
    static constexpr float OFF_MAP_X = 300.0f;
    static constexpr float OFF_MAP_Y = 1000.0f;

    // A point of the body that met the ground during a sub-step.
    struct SContact
    {
        CVector3 m_vPoint;  // local
        CVector3 m_vNormal; // world
    };

    CPhysics();
    virtual ~CPhysics() = default;
    CPhysics(const CPhysics&) = delete;
    CPhysics& operator=(const CPhysics&) = delete;

    // Stores the owner and asks for the fastest update period (0.1 s). Called right after
    // construction, and before a load.
    virtual void SetOwner(CEntity* pOwner);
    // Up to ten sub-steps of a tenth of dt each; nothing for dt <= 0.
    virtual void Update(float fDt);
    virtual void FreeReferences() {}
    // "CPhysicsStart", mass, inertia, velocity, angular velocity, "CPhysicsEnd".
    virtual bool SaveLoad(CBinaryFile& file, bool bSave);
    // The forces of a sub-step of length fH: gravity only.
    virtual void AddForces(CVector3& vForce, CVector3& vTorque, float fH);

    // Upright with the same heading, one unit above where it is (or above (300, 1000) when it left
    // the map), at rest.
    void PutBackOnGround();
    // Adds a linear impulse J and an angular one L.
    void ApplyImpulse(const CVector3& vLinear, const CVector3& vAngular);

    CEntity* GetOwner() const { return m_pOwner; }
    // Sub-steps of the last Update (tests and benchmarks read it).
    int GetLastSubSteps() const { return m_nLastSubSteps; }
    // The shared corner points in the body's own axes.
    static const CVector3* GetCollisionPoints();

    CEntity* m_pOwner;
    float m_fMass;
    CVector3 m_vInertia; // about the local x, y and z axes
    CVector3 m_vVelocity;
    CVector3 m_vAngularVelocity; // about the world axes

protected:
    // The landscape grid of the owner's world; null without one.
    static CThingGrid* GetGrid();
    // The segment against the landscape only, ignoring the owner's relatives: the hit's fraction
    // and ground normal.
    bool CastGround(const CVector3& vFrom, const CVector3& vTo, float& t, CVector3& vNormal) const;
    // The owner's placement now.
    CVector3 GetPosition() const;
    CMatrix3 GetOrientation() const;

private:
    // When a corner meets the ground between the current and the predicted placement: fH and the
    // predicted position are shortened to the moment of contact, and the contact is filled.
    bool CollideBody(CVector3& vPosition, const CMatrix3& mOrientation, float& fH, SContact& contact) const;
    void PushOutOfGround(CVector3& vPosition, const CMatrix3& mOrientation) const;
    // The plastic contact impulse with random friction; its magnitude.
    float ResolveCollision(const SContact& contact);
    // The impulse along the unit direction u (local) for the local contact point r.
    float ImpulseAlong(const CVector3& vPoint, const CVector3& vDirection, const CVector3& vVelocity,
                       const CVector3& vAngular) const;
    void GroundCollisionDust(const SContact& contact, float fImpulse);

    // Set up for one Update: the ground's highest point anywhere the body can reach during it. A
    // cast wholly above it cannot meet the ground and is not made.
    void FindGroundTop(float fDt);

    int32_t m_nLastSubSteps;
    float m_fGroundTop; // FLT_MAX outside an Update: every cast is made
};
