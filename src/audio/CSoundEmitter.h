#pragma once

#include "core/CVector3.h"

#include <cstdint>

class CBinaryFile;
class CSoundEmitterRegistry;

// A place in the world that can make a sound, scheduled by the world's emitter registry: near
// the listener it is triggered every frame, elsewhere about every 2 seconds from a random phase.
// The owner (an effect's sound component) derives from it and implements Trigger.
//
// The registry may be null (no world): the emitter is then never triggered.
class CSoundEmitter
{
public:
    // Draws one number from NextRandom for its phase.
    CSoundEmitter(CSoundEmitterRegistry* pRegistry, const CVector3& vPosition, float fRadius);
    // Leaves the registry.
    virtual ~CSoundEmitter();
    CSoundEmitter(const CSoundEmitter&) = delete;
    CSoundEmitter& operator=(const CSoundEmitter&) = delete;

    // Saves or loads the creation and next trigger times; after a load the emitter is placed at
    // the position with the radius and takes its place in the schedule again.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave, const CVector3& vPosition, float fRadius);
    // Called by the registry when the emitter is due; fDt is the time since its last trigger (or
    // its creation), not the emitter's age: the owner's sound runs its play time by that step
    // while it has no voice (an emitter far away is triggered only every 2 s), and the age is
    // GetCreatedTime() away. Returns false when the trigger has deleted the emitter; the registry
    // then does nothing more with it.
    virtual bool Trigger(float fDt) = 0;

    // The owner moved or changed its reach.
    void Move(const CVector3& vPosition, float fRadius);

    const CVector3& GetEmitterPosition() const { return m_vPosition; }
    float GetRadius() const { return m_fRadius; }
    double GetCreatedTime() const { return m_dCreated; }
    double GetNextTrigger() const { return m_dNextTrigger; }
    CSoundEmitterRegistry* GetRegistry() const { return m_pRegistry; }

private:
    CSoundEmitterRegistry* m_pRegistry;
    CVector3 m_vPosition;
    float m_fRadius;
    uint32_t m_nSerial;      // order of creation in the registry: breaks ties between equal times
    int32_t m_nHeapIndex;    // -1 before the first insertion, 0 while out of the heap
    int32_t m_nNearIndex;    // position in the registry's near list, -1 none
    int32_t m_nCellSlots[4]; // position in each grid cell's list the emitter is filed in
    uint64_t m_anCells[4];   // the grid cells it is filed in
    int32_t m_nCells;
    int32_t m_nStamp; // the registry's update that last triggered it
    double m_dCreated;
    double m_dNextTrigger;
    double m_dLastTrigger; // not saved: follows from the next trigger time

    friend class CSoundEmitterRegistry;
};
