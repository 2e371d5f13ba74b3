#pragma once

// What the two cache records (CTextureCacheEntry, CCubeTextureCacheEntry) share: the IUnknown face
// that lets a texture hold the record as private data, the name the cache finds it by, and the
// count that Direct3D, not the game, changes. The texture holds the only reference; at 0 the
// record deletes itself, and the derived destructor takes it out of its cache.

#include "core/CStr.h"
#include "platform/d3d9/D3D9.h"

#include <atomic>
#include <cstdint>

class D3DWrapper;

// Key of the records in the textures' private data: {8CC941DB-CEBC-4D80-8727-AA2B5592C3E1}.
extern const GUID g_TextureCacheKey;

class CTextureCacheRecord : public IUnknown
{
public:
    CTextureCacheRecord(D3DWrapper* pOwner, const CStr& strName);
    virtual ~CTextureCacheRecord();
    CTextureCacheRecord(const CTextureCacheRecord&) = delete;
    CTextureCacheRecord& operator=(const CTextureCacheRecord&) = delete;

    // Always E_NOINTERFACE: the record is only ever held, never asked for.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    // Interlocked, and Release deletes the record at 0.
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Attaches the record to its texture, which takes the record's only reference.
    HRESULT AttachTo(IDirect3DResource9* pTexture);

    // Removes pEntry from a cache table by searching the table's array for it; false when it is
    // not there.
    template <class TTable, class TEntry>
    static bool RemoveFromTable(TTable& table, TEntry* pEntry)
    {
        for (int i = table.GetSize() - 1; i >= 0; --i)
            if (table[i] == pEntry)
            {
                table.RemoveNamedObjectAt(i);
                return true;
            }
        return false;
    }

    CStr m_strName; // lower-cased, '\' between folders
    std::atomic<int32_t> m_nRefCount;
    D3DWrapper* m_pOwner;
};
