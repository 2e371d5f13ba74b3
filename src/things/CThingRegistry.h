#pragma once

#include "core/CDynArray.h"

#include <cstdint>

class CThing;

// Thing ids of entities (missiles included) and fires: the numbers by which network messages,
// scripts, the computer players and debug commands name things. One counter serves both kinds,
// so an id is unique across them; it starts at 1 and is never reset, and registering a loaded or
// received id moves it past the id's low 28 bits. The application owns one registry for the whole
// run. A record does not hold a reference: the entity or fire removes itself when it leaves the
// world. Main thread only.
class CThingRegistry
{
public:
    static constexpr uint32_t ID_COUNTER_MASK = (1u << 28) - 1;

    CThingRegistry();
    ~CThingRegistry();
    CThingRegistry(const CThingRegistry&) = delete;
    CThingRegistry& operator=(const CThingRegistry&) = delete;

    uint32_t NewId();
    uint32_t GetNextId() const { return m_nNextId; }
    // Moves the counter up to nNextId when it stands below; never down. A loaded game takes the
    // counter it was saved with, so that it names its new things as the saved game went on to.
    void RaiseNextId(uint32_t nNextId);
    // Registers the thing under its id (the entity's or fire's id field). False only when the heap
    // is exhausted.
    bool AddEntity(CThing* pEntity, uint32_t nId) { return Add(pEntity, nId); }
    bool AddFire(CThing* pFire, uint32_t nId) { return Add(pFire, nId); }
    // The thing registered last under the id when it is of the asked kind; else null (also for id
    // 0 and unregistered ids).
    CThing* FindEntity(uint32_t nId) const;
    CThing* FindFire(uint32_t nId) const;
    // Takes out the record found first for the id; an unregistered id changes nothing.
    void Remove(uint32_t nId);
    void RemoveEntity(uint32_t nId) { Remove(nId); }
    void RemoveFire(uint32_t nId) { Remove(nId); }
    int GetCount() const { return m_nCount; }
    // Moves on at every registration and removal: while it stands, FindEntity and FindFire give
    // every id the answer they gave before, so a caller may keep what it found.
    uint32_t GetChangeCount() const { return m_nChanges; }

private:
    // An open-addressed table (linear probing, at most half full) of the newest record of each
    // id: a look-up reads one slot line rather than a bucket, a chain node and a record, which
    // decides the cost of taking a large world apart. Older records of an id that is registered
    // again wait in m_aShadowed, in registration order, until the newer one goes.
    struct SSlot
    {
        uint32_t m_nId;
        uint32_t m_bUsed;
        CThing* m_pThing;
    };

    bool Add(CThing* pThing, uint32_t nId);
    CThing* Find(uint32_t nId, uint32_t dwClassBit) const;
    uint32_t Home(uint32_t nId) const { return (nId * 2654435769u) >> m_nShift; }
    // The slot of the id, or -1.
    int64_t FindSlot(uint32_t nId) const;
    bool Grow();
    void EmptySlot(uint32_t nSlot);

    SSlot* m_pSlots = nullptr;
    uint32_t m_nMask = 0;  // slot count - 1 (a power of two)
    uint32_t m_nShift = 0; // 32 - log2(slot count)
    uint32_t m_nUsed = 0;  // slots holding an id
    int m_nCount = 0;      // records, shadowed ones included
    CDynArray<SSlot> m_aShadowed;
    uint32_t m_nNextId;
    uint32_t m_nChanges = 0;
};
