#pragma once

#include "core/CBinaryFile.h"

#include <cstdint>

// The root of the world's objects: an intrusive, plain (non-atomic) reference count and a
// virtual deleting destructor. A new object starts at 0; whoever stores a pointer to it adds a
// reference and releases it when the pointer is dropped. The release that brings the count to 0
// deletes the object, so never touch an object after releasing a reference you do not know to be
// one of several. Main thread only.
class CRefCounted
{
public:
    CRefCounted() = default;
    virtual ~CRefCounted() = default;
    CRefCounted(const CRefCounted&) = delete;
    CRefCounted& operator=(const CRefCounted&) = delete;

    void AddRef() { ++m_nRefCount; }
    void Release()
    {
        if (--m_nRefCount == 0)
            delete this;
    }
    int32_t GetRefCount() const { return m_nRefCount; }

    // The stored count is written for the record only: on load it is read and dropped, because the
    // live count comes from the references made while the other objects load.
    virtual bool SaveLoad(CBinaryFile& file, bool bSave)
    {
        int32_t nCount = m_nRefCount;
        return file.SaveLoadInt(nCount, bSave);
    }

    int32_t m_nRefCount = 0;
};

// Null-safe forms for counted pointer members.
inline void AddRefTo(CRefCounted* pObject)
{
    if (pObject != nullptr)
        pObject->AddRef();
}

inline void ReleaseRef(CRefCounted* pObject)
{
    if (pObject != nullptr)
        pObject->Release();
}
