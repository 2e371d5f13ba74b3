#pragma once

#include <cstddef>
#include <cstdint>

// Storage for many records of one size that live long and are walked by every frame (the
// entities of an area): records are carved in order from 2 MB blocks that the system may back
// with huge pages, so that tens of thousands of them cost a few address translations rather
// than one per 4 KB page, and they lie in the order they were made, without heap headers in
// between. A freed record is reused first. The blocks go back to the system when the last
// record is freed (leaving an area frees them all).
//
// The slab is an addition to the heap, not a replacement: where it gives nothing (under the
// address checker, see Platform::LARGE_BLOCKS_MAPPED, or when the system has no block left) the
// caller takes the record from the heap, and Free tells the two apart. Main thread only: no lock.
class CRecordSlab
{
public:
    // nRecordSize is rounded up to a multiple of nAlignment (a power of two, at most 64).
    constexpr CRecordSlab(size_t nRecordSize, size_t nAlignment) noexcept
        : m_nRecordSize((nRecordSize + nAlignment - 1) & ~(nAlignment - 1))
    {
    }
    ~CRecordSlab();
    CRecordSlab(const CRecordSlab&) = delete;
    CRecordSlab& operator=(const CRecordSlab&) = delete;

    // Storage for one record; null under the address checker or when the system has no memory.
    void* Alloc();
    // Gives back a record if it is one of this slab's: false (nothing done) for any other pointer.
    bool Free(void* pRecord);
    bool Contains(const void* pRecord) const;
    // A class's operator new and delete over the slab: an object of the record size comes from the
    // slab while it has one, any other (a larger derived object) and the rest from the heap; Delete
    // gives each back where it came from.
    void* New(size_t nBytes);
    void Delete(void* pObject);

    int64_t GetLiveCount() const { return m_nLive; }
    int GetBlockCount() const;
    size_t GetRecordSize() const { return m_nRecordSize; }

private:
    struct SBlockHeader;
    void ReleaseBlocks();

    size_t m_nRecordSize;
    SBlockHeader* m_pNewest = nullptr;
    uint8_t* m_pNextUnused = nullptr; // in the newest block
    uint8_t* m_pEnd = nullptr;
    void* m_pFreeList = nullptr; // a freed record's first word links to the next
    int64_t m_nLive = 0;
};
