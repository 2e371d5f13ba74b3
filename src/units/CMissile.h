#pragma once

// The flying thing of every ranged weapon and of the charges units carry: arrows, stones, fire
// pots, bombs. A missile is an entity whose type has a "Missile" block; each update it steers
// (homing, random deflection, loft, avoiding the ground ahead), moves under its gravity, tests
// its path against the ground and the world's things, and on a hit sticks or explodes. At the end
// of its life, or on impact, it deals its damage to the thing it hit or to everything within its
// splash radius, and leaves the world.
//
// A launcher makes a CMissile, calls Launch (destroying the object when that fails), then
// SetCreator with the shooter and SetTarget or SetTargetPoint. A missile whose type lost its
// "Missile" block (a saved game read with another table) is destroyed at its next update.
//
// Random numbers: Launch draws three (the deflection's z, y, x); each flight step with deflection
// draws three more (x, y, z); the splash draws for each entity it tries points on. Main thread only.

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "units/CEntity.h"

#include <cstdint>

struct SMissileDescription;

class CMissile : public CEntity
{
public:
    // The event whose effects fly with the missile.
    static constexpr uint32_t EVENT_MISSILE_FLIGHT = 0x1002B;
    // The largest turn of one homing step: 89 degrees.
    static constexpr float MAX_HOMING_TURN = 1.553343f;

    CMissile();
    ~CMissile() override;

    // Makes the missile a unit of nType at vStart flying along vDirection and puts it into the
    // world. nUnused is accepted for the launchers' call. False when the type has no "Missile"
    // block or the entity cannot be made: the caller then destroys the object and nothing flies.
    bool Launch(int nType, uint32_t nId, const CVector3& vStart, const CVector3& vDirection, float fDamage,
                float fSplashRadius, int nWeapon, int nUnused, CEntity* pAuthor, float fEffectParameter);
    // Steers at the entity (null: keeps the aim point); nothing when it is the current target.
    void SetTarget(CEntity* pTarget);
    // Steers at a fixed point; any target entity is let go.
    void SetTargetPoint(const CVector3& vPoint);
    // Ageing on or off (a carried charge does not age); bIgniteNow ends its life at the next update.
    void SetFuse(bool bAgeing, bool bIgniteNow);

    // One flight step: true when the missile exploded (and is destroyed).
    bool Fly(float fDt);
    // Casts the segment from vFrom to vTo through the world's things; on a hit vTo becomes the
    // hit point and the thing hit is held. Whether something was hit.
    bool HitTest(const CVector3& vFrom, CVector3& vTo);
    // The explosion effect (the end-of-life one with bEndOfLife), the damage, and destruction.
    void Explode(bool bEndOfLife);
    // The thing hit takes the damage, when it is still in the world.
    void DirectHit();
    // Every missile and living thing whose box lies within the splash radius: missiles are set off
    // (not a charge a minimum-hit-points carrier holds), entities take the full damage.
    void SplashDamage();
    // Rows: forward d, side, up; spun about d by the description's rotation times the age.
    void BuildOrientation(const CVector3& vDirection, CMatrix3& mOut) const;

    const SMissileDescription* GetMissileDescription() const { return m_pMissileDesc; }
    CEntity* GetTarget() const { return m_pTarget; }
    CThing* GetHitThing() const { return m_pHitThing; }

    // CEntity
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    void Update(float fGameDt, float fAppDt) override;
    int GetUpdatePeriod() override;
    void FreeReferences() override;
    float GetMissileValue() const override { return m_fEffectParameter; }

    CVector3 m_vVelocity;  // units per second
    uint8_t m_bStuck;      // a sticky missile that hit something: it flies no more
    CVector3 m_vHitNormal; // the surface normal of the last hit; the explosion's direction
    CThing* m_pHitThing;   // counted; the thing last hit, null for the ground or nothing
    float m_fAge;
    uint8_t m_bAgeing;
    CVector3 m_vDeflection;
    // The target minus the missile's position when the target was set: its length is the launch
    // distance that loft and deflection measure against.
    CVector3 m_vLaunchOffset;
    const SMissileDescription* m_pMissileDesc; // the type's; looked up again after a load
    float m_fDamage;
    float m_fSplashRadius; // above 0: splash damage, else the thing hit only
    CVector3 m_vAimPoint;
    CEntity* m_pTarget;        // counted; null for a fixed aim point
    CVector3 m_vLastTargetPos; // 1e10 in each component before the first look
    int32_t m_nWeapon;         // the launcher's weapon slot; -1 for a thrown or placed charge
    int32_t m_nHitKind;        // 1 marks a missile's hit to the damage operation
    float m_fEffectParameter;  // the strength of its effects
};
