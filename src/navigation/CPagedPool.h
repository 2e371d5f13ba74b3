#pragma once

#include "core/CDynArray.h"

#include <cstdint>
#include <cstdlib>
#include <new>

// An indexed store of fixed records that reuses freed slots. Records live in pages of 2^shift
// records that never move, so a record's address stays valid while its slot is live; other
// records refer to it by its slot index (a handle is index + 1, 0 meaning none), never by a
// truncated address. A live bit per slot lets a walk skip freed slots without searching the free
// list, and freeing takes the index, so neither costs more as the pool grows.
//
// A freed record is not cleared: the next user of the slot overwrites what it needs. Records are
// constructed when their page is made and destroyed when the pool is emptied.
// Main thread only.
template <typename T>
class CPagedPool
{
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;
    // Slot indexes stay within 31 bits: a link word keeps the index in its low 31 bits.
    static constexpr uint32_t MAX_SLOTS = 0x7FFFFFFFu;

    CPagedPool() = default;
    ~CPagedPool() { Clear(); }
    CPagedPool(const CPagedPool&) = delete;
    CPagedPool& operator=(const CPagedPool&) = delete;

    // Pages of 2^dwShift records (at most 2^20). Only an emptied pool takes a new shift; a pool
    // with pages keeps the one its records were laid out with.
    void SetShift(uint32_t dwShift)
    {
        if (m_dwPages == 0)
            m_dwShift = dwShift > 20 ? 20 : dwShift;
    }
    uint32_t GetShift() const { return m_dwShift; }
    uint32_t GetPageCount() const { return m_dwPages; }

    // Takes a slot: the last freed one, else the next new one (adding a page when the pages are
    // full). NONE when the heap is exhausted or the pool holds MAX_SLOTS records.
    uint32_t Alloc()
    {
        uint32_t dwSlot;
        if (m_aFree.GetSize() > 0)
        {
            dwSlot = m_aFree[m_aFree.GetSize() - 1];
            m_aFree.RemoveAt(m_aFree.GetSize() - 1);
        }
        else
        {
            if (m_dwSlots >= MAX_SLOTS)
                return NONE;
            if (m_dwSlots >= (m_dwPages << m_dwShift) && !AddPage())
                return NONE;
            dwSlot = m_dwSlots++;
        }
        m_aLive[dwSlot >> 5] |= 1u << (dwSlot & 31);
        ++m_dwUsed;
        return dwSlot;
    }

    // Returns a live slot to the pool; a slot that is not live is left alone.
    void Free(uint32_t dwSlot)
    {
        if (!IsLive(dwSlot) || m_aFree.Add(dwSlot) < 0)
            return;
        m_aLive[dwSlot >> 5] &= ~(1u << (dwSlot & 31));
        --m_dwUsed;
    }

    bool IsLive(uint32_t dwSlot) const
    {
        return dwSlot < m_dwSlots && (m_aLive[dwSlot >> 5] & (1u << (dwSlot & 31))) != 0;
    }

    // The record of a slot handed out, live or freed; null beyond.
    T* GetSlot(uint32_t dwSlot) const
    {
        if (dwSlot >= m_dwSlots)
            return nullptr;
        return &m_ppPages[dwSlot >> m_dwShift][dwSlot & ((1u << m_dwShift) - 1)];
    }
    // The record of a live slot; null otherwise.
    T* GetLive(uint32_t dwSlot) const { return IsLive(dwSlot) ? GetSlot(dwSlot) : nullptr; }

    // Where the records are, copied for a walk that reads many while no slot is taken or freed:
    // held in registers, the copy is not read again after every store the walk makes elsewhere.
    struct SReader
    {
        T* const* m_ppPages;
        const uint32_t* m_pLive;
        uint32_t m_dwSlots;
        uint32_t m_dwShift;

        // GetLive's answer.
        T* GetLive(uint32_t dwSlot) const
        {
            if (dwSlot >= m_dwSlots || (m_pLive[dwSlot >> 5] & (1u << (dwSlot & 31))) == 0)
                return nullptr;
            return &m_ppPages[dwSlot >> m_dwShift][dwSlot & ((1u << m_dwShift) - 1)];
        }
    };
    SReader GetReader() const { return SReader{m_ppPages, m_aLive.GetData(), m_dwSlots, m_dwShift}; }

    uint32_t GetUsed() const { return m_dwUsed; }
    // Slots handed out so far: the live ones and the freed ones.
    uint32_t GetSlotCount() const { return m_dwSlots; }
    uint32_t GetFreeCount() const { return static_cast<uint32_t>(m_aFree.GetSize()); }
    // Freed slot i in the order Alloc hands them out again last first (i below GetFreeCount).
    uint32_t GetFreeSlot(uint32_t i) const { return m_aFree[static_cast<int>(i)]; }

    // Walks the live slots in slot order: for (i = First(); i != NONE; i = Next(i)). The position
    // is the caller's, so walks may nest, and freeing the current slot does not disturb the walk.
    uint32_t First() const { return Next(NONE); }
    uint32_t Next(uint32_t dwSlot) const
    {
        uint32_t i = dwSlot + 1; // NONE + 1 wraps to 0
        while (i < m_dwSlots)
        {
            uint32_t dwWord = m_aLive[i >> 5] >> (i & 31);
            if (dwWord != 0)
            {
                i += static_cast<uint32_t>(__builtin_ctz(dwWord));
                return i < m_dwSlots ? i : NONE;
            }
            i = (i | 31) + 1;
        }
        return NONE;
    }

    // Destroys every page's records and frees the pages; the page shift stays.
    void Clear()
    {
        for (uint32_t i = 0; i < m_dwPages; ++i)
            delete[] m_ppPages[i];
        std::free(m_ppPages);
        m_ppPages = nullptr;
        m_dwPages = 0;
        m_dwPageCapacity = 0;
        m_dwSlots = 0;
        m_dwUsed = 0;
        m_aFree.RemoveAll();
        m_aLive.RemoveAll();
    }

private:
    bool AddPage()
    {
        if (m_dwPages == m_dwPageCapacity)
        {
            uint32_t dwCapacity = m_dwPageCapacity == 0 ? 4 : m_dwPageCapacity * 2;
            T** ppPages = static_cast<T**>(std::realloc(m_ppPages, sizeof(T*) * dwCapacity));
            if (ppPages == nullptr)
                return false;
            m_ppPages = ppPages;
            m_dwPageCapacity = dwCapacity;
        }
        uint32_t dwPageSize = 1u << m_dwShift;
        uint32_t dwWords = ((m_dwPages + 1) * dwPageSize + 31) >> 5;
        while (static_cast<uint32_t>(m_aLive.GetSize()) < dwWords)
            if (m_aLive.Add(0) < 0)
                return false;
        T* pPage = new (std::nothrow) T[dwPageSize];
        if (pPage == nullptr)
            return false;
        m_ppPages[m_dwPages++] = pPage;
        return true;
    }

    uint32_t m_dwShift = 0;
    T** m_ppPages = nullptr;
    uint32_t m_dwPages = 0;
    uint32_t m_dwPageCapacity = 0;
    CDynArray<uint32_t> m_aFree{150};
    CDynArray<uint32_t> m_aLive{64}; // one bit per slot handed out
    uint32_t m_dwSlots = 0;          // slots handed out: live + freed
    uint32_t m_dwUsed = 0;           // live records
};
