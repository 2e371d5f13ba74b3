#pragma once

// The object spawner of a running effect: it puts units of a named type, or further effects, into
// the world, spread evenly over the component's life time, around the emission point with an
// optional random radius and tilt. The last thing spawned may stay held: it is attached to the
// effect (its bone is the component index), and destroyed when the effect stops or the component
// ends. A persistent unit is never held.
//
// A spawn that could not be made (a type the table lacks, a failed creation or launch) is not
// counted: the update leaves its loop and tries it again next time, so a failing spawn cannot
// hold the update in a loop.

#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "effects/CFireComponentRuntime.h"

#include <cstdint>

class CBinaryFile;
class CObjectFXSetting;
class CThing;

class CObjectFX : public CFireComponentRuntime
{
public:
    explicit CObjectFX(CTorch* pTorch);
    // Destroys and releases a held thing, unlinks from the torch.
    ~CObjectFX();
    CObjectFX(const CObjectFX&) = delete;
    CObjectFX& operator=(const CObjectFX&) = delete;

    void Start(int32_t nComponent);
    // Destroys a held thing at once; spawns still due go on until the component ends.
    void Stop();
    // False when the component has deleted itself.
    bool Update();
    // The placement of the next spawn before its deviation: the emission point (with the random
    // spread of "StartRadius") and the axes built on the emit direction.
    void GetStartPlacement(CVector3& vPosition, CMatrix3& mOrientation);
    // Drops the held thing without destroying it.
    void FreeReferences();
    // A load checks that the component index names an object section of the torch's definition.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CThing* m_pObject; // counted; the held thing
    float m_fSpawnTime;
    int32_t m_nSpawned;

private:
    const CObjectFXSetting* GetSetting() const;
    // One spawn; false when it was not made and must not be counted.
    bool Spawn(const CObjectFXSetting& setting);
    bool SpawnEffect(const CObjectFXSetting& setting, const CVector3& vPosition,
                     const CMatrix3& mOrientation);
    bool SpawnUnit(const CObjectFXSetting& setting, int nType, const CVector3& vPosition,
                   CMatrix3 mOrientation);
    void Hold(CThing* pThing);
    void DestroyHeld();
};
