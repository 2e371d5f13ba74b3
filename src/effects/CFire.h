#pragma once

// The world thing that carries one running effect (CTorch): its place in the grids and the
// scheduler, an author, an optional target, the spawn values the components read, and optionally
// the parent thing whose bone it follows. Made only by the fire manager's spawning operations.

#include "core/CStr.h"
#include "core/CVector3.h"
#include "world/CThing.h"

#include <cstdint>

class CTorch;

class CFire : public CThing
{
public:
    // The target point of a fire without one.
    static constexpr float NO_TARGET = 1e10f;

    CFire();
    ~CFire() override;

    void Update(float fGameDt, float fAppDt) override;
    void RemoveFromWorld() override;
    void FreeReferences() override;
    void Render() override;

    // The target thing's position when there is one, else m_vTarget.
    CVector3 GetTargetPoint() const;
    // Holds the thing (counted) and copies its position into m_vTarget; null drops it.
    void SetTargetThing(CThing* pThing);
    // Drops the target thing.
    void SetTargetPoint(const CVector3& vPoint);
    void SetAuthor(CThing* pAuthor);

    int32_t m_nId;     // 0: neither registered nor announced
    CTorch* m_pTorch;  // owned
    CThing* m_pAuthor; // counted, or null
    float m_fStrength; // 0..1: the components interpolate their "MAX" values by it
    float m_fDamage;
    float m_fRadius; // -1 unset
    int32_t m_nDamageArgA;
    int32_t m_nDamageArgB;
    CStr m_strName;
    int32_t m_nBone; // -1 none
    int32_t m_nTag;
    int32_t m_nTag2;
    CThing* m_pTarget; // counted, or null
    CVector3 m_vTarget;
    bool m_bForceUpdate;
};
