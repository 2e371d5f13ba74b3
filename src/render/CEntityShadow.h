#pragma once

// The projected shadow of a unit for one sky light (sun, moon or selena): a thing of its own that
// lies on the ground where the light's ray through the unit meets the terrain, attached to the
// unit as a child. The unit's shadow update places it and leaves in it what the model manager
// draws from; when the render pass finds it visible it queues itself with the model manager.
//
// A loaded shadow comes back disabled: the unit's first update after the load takes it up again
// with the light it falls from.

#include "core/CVector3.h"
#include "things/CThing.h"

#include <cstdint>

struct SSkyLight;

class CEntityShadow : public CThing
{
public:
    CEntityShadow();
    ~CEntityShadow() override;

    // The thing's part, then the caster as a saved reference.
    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    void FreeReferences() override;
    // Queues the shadow with the model manager (and draws its box while the world shows bounds).
    void Render() override;
    bool GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation) override;

    // Holds pCaster (counted) in place of the caster held so far.
    void SetCaster(CThing* pCaster);
    CThing* GetCaster() const { return m_pCaster; }

    uint8_t m_bEnabled;        // live; 0 after a load until the unit's next update
    const SSkyLight* m_pLight; // the model manager's light slot that projects it
    CVector3 m_vSphereCentre;  // the caster's bounding sphere
    float m_fSphereRadius;
    float m_fIntensity; // darkness, 0..1
    int32_t m_nLevel;   // shadow level, written when the shadow is queued
    uint8_t m_bSmall;   // the silhouette is filtered, written likewise

private:
    CThing* m_pCaster; // counted
};
