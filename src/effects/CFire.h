#pragma once

// The world thing that carries one running effect (CTorch): its place in the grids and the
// scheduler, an author, an optional target, the spawn values the components read, and optionally
// the parent thing whose bone or model surface it follows. Made only by the fire manager's spawning
// operations (and by a saved game's object list, through the default constructor).
//
// A fire with an id other than 0 is in the thing registry and is raised on the world's event feed
// (WorldEvents.h) when it is made and removed; every fire's stop is raised.
//
// A fire flagged tfDRAWING_ONLY (a ring of the player's previews) updates on the drawing generator
// (core/Random.h): its particles never draw from the game's.

#include "core/CStr.h"
#include "core/CVector3.h"
#include "things/CThing.h"

#include <cstdint>
#include <memory>

class CTorch;
struct SModelHit;

class CFire : public CThing
{
public:
    // The target point of a fire without one.
    static constexpr float NO_TARGET = 1e10f;

    CFire();
    ~CFire() override;

    bool SaveLoad(CBinaryFile& file, bool bSave) override;
    // The fire's own part of its record, after the thing's: ids, spawn values, the running effect
    // with its particles, bone, tags, target and name. A load fails at the first wrong marker, count
    // or index (a definition the library lacks, components that no longer match it).
    bool SaveLoadFireRecord(CBinaryFile& file, bool bSave);
    void Update(float fGameDt, float fAppDt) override;
    int GetUpdatePeriod() override;
    void RemoveFromWorld() override;
    void FreeReferences() override;
    // Outside the game state the fire goes at once; in it the fire stops, lets go of its parent
    // and dies out by itself.
    void Delete() override;
    void Detach() override;
    void Render() override;
    // A bone of a fire is the index of an object component: the placement its next spawn takes.
    bool GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation) override;

    // Puts the fire into the world at the position and starts its effect; false (nothing started)
    // when the effect index is not listed. The corners are given all three or none.
    bool Start(const CVector3& vPosition, int32_t nEffect, const CVector3& vDirection, const CVector3& vUp,
               const CVector3* pCornerA, const CVector3* pCornerB, const CVector3* pCornerC, uint32_t dwId);
    // The same at a bone of the thing (bone 0: the thing's own placement).
    bool StartOnBone(CThing* pThing, int32_t nBone, int32_t nEffect, uint32_t dwId);
    // The same on a point of the thing's model surface (a hit record of its current model).
    bool StartOnSurface(CThing* pThing, int32_t nEffect, const SModelHit& hit);
    // The placement of the fire's bone on the thing (its parent when null): the position and the
    // bone's first two axes; without a bone, the surface point on the thing's current model pose.
    // False without a bone or surface, without a thing, or when the thing has no such bone or the
    // surface point is no longer on its model.
    bool GetAttachPlacement(CVector3& vPosition, CVector3& vFirst, CVector3& vSecond, CThing* pThing);

    // The effect dies out; on a network host the clients are told.
    void Stop();
    void KillMovingParticles();
    CVector3 GetPosition() const;
    // The running effect's position and vectors (the fire's grid place follows at its update).
    void SetPosition(const CVector3& vPosition);
    void SetUpVector(const CVector3& vUp);
    void SetOrientation(const CVector3& vDirection, const CVector3& vUp);
    void MoveVertically(float fHeight);

    // The target thing's position when there is one, else m_vTarget.
    CVector3 GetTargetPoint() const;
    // Holds the thing (counted) and copies its position into m_vTarget; null drops it.
    void SetTargetThing(CThing* pThing);
    // Drops the target thing.
    void SetTargetPoint(const CVector3& vPoint);
    void SetAuthor(CThing* pAuthor);
    // Whether the effect is the speech effect.
    bool IsSpeech() const;
    // The definition's file title for the debug names; empty when unknown.
    CStr GetEffectTitle() const;

    int32_t m_nId;     // 0: neither registered nor announced
    CTorch* m_pTorch;  // owned
    CThing* m_pAuthor; // counted, or null
    float m_fStrength; // 0..1: the components interpolate their "MAX" values by it
    float m_fDamage;
    float m_fRadius; // -1 unset
    int32_t m_nDamageArgA;
    int32_t m_nDamageArgB;
    CStr m_strName;
    int32_t m_nBone;                       // -1 none
    std::unique_ptr<SModelHit> m_pSurface; // null when the fire is not on a model's surface
    int32_t m_nTag;
    int32_t m_nTag2;
    CThing* m_pTarget; // counted, or null
    CVector3 m_vTarget;
    bool m_bForceUpdate;

private:
    // Registers a loaded or started id; a clash with another thing's id leaves the fire unregistered.
    void RegisterId();
    bool GetSurfacePlacement(CThing& thing, CVector3& vPosition, CVector3& vFirst, CVector3& vSecond);
    void DrawSources(const CVector3& vPosition, const CVector3& vFirst);
    void DrawName();
    bool m_bRegistered;
};
