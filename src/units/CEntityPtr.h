#pragma once

// Counted references to entities for the code that keeps targets, groups, orders and gunners:
// every held entity carries one reference of its holder, so it is never deleted under it. Dead
// entities are not dropped by themselves: holders purge them when they choose. Main thread only.

#include "units/CEntity.h"
#include "world/CRefCounted.h"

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
