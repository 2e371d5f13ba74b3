#pragma once

// Counted references to entities for the code that keeps targets, groups, orders and gunners:
// every held entity carries one reference of its holder, so it is never deleted under it. Dead
// entities are not dropped by themselves: holders purge them when they choose. Main thread only.

#include "things/CRefCounted.h"
#include "units/CEntity.h"

class CBinaryFile;

// One entity or none.
class CEntityPtr
{
public:
    CEntityPtr() = default;
    explicit CEntityPtr(CEntity* pEntity) { *this = pEntity; }
    CEntityPtr(const CEntityPtr& other) { *this = other.m_pEntity; }
    virtual ~CEntityPtr() { ReleaseRef(m_pEntity); }

    // Holds the new entity before letting go of the old, so assigning the held one is safe.
    CEntityPtr& operator=(CEntity* pEntity)
    {
        AddRefTo(pEntity);
        ReleaseRef(m_pEntity);
        m_pEntity = pEntity;
        return *this;
    }
    CEntityPtr& operator=(const CEntityPtr& other) { return *this = other.m_pEntity; }

    CEntity* Get() const { return m_pEntity; }
    CEntity* operator->() const { return m_pEntity; }
    explicit operator bool() const { return m_pEntity != nullptr; }

    CEntity* m_pEntity = nullptr;
};

// Keeps an entity's memory through a call that may end its life: a death can destroy the unit
// inside the call, and the soul that runs it belongs to the unit. An entity destroyed while held
// is parked by the world's scheduler and freed after the tick, so the caller may still read it
// (IsRemoved) when the call returns. Letting go frees the entity only when it was destroyed
// meanwhile and nobody else holds it; a living entity that nobody counts (one made outside a
// scheduled world) is left as it was.
class CEntityHold
{
public:
    explicit CEntityHold(CEntity* pEntity) : m_pEntity(pEntity) { AddRefTo(pEntity); }
    ~CEntityHold()
    {
        if (m_pEntity != nullptr && --m_pEntity->m_nRefCount == 0 && m_pEntity->IsRemoved())
            delete m_pEntity;
    }
    CEntityHold(const CEntityHold&) = delete;
    CEntityHold& operator=(const CEntityHold&) = delete;

private:
    CEntity* m_pEntity;
};

namespace EntityRefs
{
// Removed from the world, or dying.
inline bool IsDeadOrDying(const CEntity* pEntity)
{
    return pEntity->IsRemoved() || (pEntity->m_dwEntityFlags & efDEAD) != 0;
}

// One entity as a saved reference through the world's saved-game link. Loading gives the entity
// with the one reference the link made (null for a null reference); a reference to an object
// that is not an entity comes from a damaged file and fails (the reference is let go).
bool SaveLoad(CEntity*& pEntity, CBinaryFile& file, bool bSave);
// The same for a held entity: a load holds the loaded entity (or none) in place of the old one.
bool SaveLoad(CEntityPtr& held, CBinaryFile& file, bool bSave);

// Whether a saved count can be real: each element takes at least nMinBytes of what is left.
bool IsCountPossible(int32_t nCount, CBinaryFile& file, int nMinBytes);
} // namespace EntityRefs
