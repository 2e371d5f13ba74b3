#pragma once

#include "core/CDynArray.h"
#include "core/CNodePool.h"
#include "core/CStr.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

// An owning table of heap entries found by a 32-bit id or by a name.
//
// The entries live in an owning array in insertion order (owners iterate it by index and
// hand the positions out); each entry is also linked at the head of one bucket, so of
// two entries with the same key the one added last is found. Bucket nodes come from the
// global node pool; the table returns them when entries are removed and when it dies,
// and deletes the entries it still holds.
//
// One table uses one keying kind:
//   by id:          the entry has a 32-bit m_nId, hashed by HashId;
//   by name:        the entry has a CStr m_strName (or is a CStr itself); the bucket is
//                   chosen by its hash;
//   by object name: the same for polymorphic entries, whose name follows the virtual table.
// The bucket is the hash AND (bucket count - 1); the count is a power of two. The count
// given to the constructor is the least; the table doubles it whenever it holds more
// entries than buckets, so chains stay short at any size (a table that cannot get the
// larger bucket array keeps the one it has: slower, never wrong).
template <typename T>
class CHashTable
{
public:
    CHashTable(int nBuckets, int nCapacity, int nGrowBy)
        : m_aEntries(nCapacity, nGrowBy | CDynArray<T*>::OWNS_ELEMENTS),
          m_nBuckets(RoundUpToPowerOfTwo(nBuckets))
    {
        m_ppBuckets =
            static_cast<SHashNode**>(std::calloc(static_cast<size_t>(m_nBuckets), sizeof(SHashNode*)));
        if (m_ppBuckets == nullptr)
            m_nBuckets = 0;
    }

    ~CHashTable()
    {
        for (int i = 0; i < m_nBuckets; ++i)
            for (SHashNode* pNode = m_ppBuckets[i]; pNode != nullptr;)
            {
                SHashNode* pNext = pNode->m_pNext;
                GetNodePool().Free(pNode);
                pNode = pNext;
            }
        std::free(m_ppBuckets);
        // The owning entry array deletes the entries.
    }

    CHashTable(const CHashTable&) = delete;
    CHashTable& operator=(const CHashTable&) = delete;

    // Each Add appends the entry and links it; the table then owns it. False (and nothing
    // added, the entry still the caller's) only when the heap is exhausted.
    bool AddById(T* pEntry)
    {
        m_bById = true;
        return Add(pEntry, HashId(GetEntryId(pEntry)));
    }
    bool AddNamed(T* pEntry) { return Add(pEntry, GetEntryName(pEntry).GetHash()); }
    bool AddNamedObject(T* pEntry) { return AddNamed(pEntry); }

    // The first entry of bucket (nHash AND (count - 1)) for which fnCompare(entry, key) holds.
    template <typename TCompare, typename TKey>
    T* Find(uint32_t nHash, TCompare fnCompare, const TKey& key) const
    {
        if (m_nBuckets == 0)
            return nullptr;
        for (SHashNode* pNode = m_ppBuckets[nHash & (m_nBuckets - 1)]; pNode != nullptr;
             pNode = pNode->m_pNext)
        {
            T* pEntry = static_cast<T*>(pNode->m_pEntry);
            if (fnCompare(pEntry, key))
                return pEntry;
        }
        return nullptr;
    }

    // Find with the hash and compare function of the keying kind.
    T* FindById(uint32_t nId) const { return Find(HashId(nId), CompareEntryId, nId); }
    T* FindNamed(const char* pszName) const { return Find(HashString(pszName), CompareEntryName, pszName); }

    // Each Remove unlinks the entry at array position i and takes it out of the array,
    // keeping the order of the rest, and returns it undeleted (null for a bad position).
    T* RemoveAt(int i)
    {
        return i >= 0 && i < GetSize() ? Remove(i, HashId(GetEntryId(m_aEntries[i]))) : nullptr;
    }
    // The same in constant time for owners that keep no order: the last entry moves to
    // position i.
    T* RemoveByIdSwappingLast(int i)
    {
        if (i < 0 || i >= GetSize())
            return nullptr;
        T* pEntry = m_aEntries[i];
        Unlink(pEntry, HashId(GetEntryId(pEntry)));
        const int nLast = GetSize() - 1;
        m_aEntries[i] = m_aEntries[nLast];
        m_aEntries.RemoveAt(nLast);
        return pEntry;
    }
    T* RemoveNamedAt(int i)
    {
        return i >= 0 && i < GetSize() ? Remove(i, GetEntryName(m_aEntries[i]).GetHash()) : nullptr;
    }
    T* RemoveNamedObjectAt(int i) { return RemoveNamedAt(i); }

    int GetSize() const { return m_aEntries.GetSize(); }
    // Room for n entries without growing the array; false when the heap has none.
    bool Reserve(int n) { return n <= m_aEntries.GetCapacity() || m_aEntries.SetCapacity(n); }
    T* operator[](int i) const { return m_aEntries[i]; }
    const CDynArray<T*>& GetEntries() const { return m_aEntries; }
    int GetBucketCount() const { return m_nBuckets; }

    // The compare functions of the two keying kinds, for Find.
    static bool CompareEntryId(const T* pEntry, uint32_t nId) { return GetEntryId(pEntry) == nId; }
    static bool CompareEntryName(const T* pEntry, const char* pszName)
    {
        return GetEntryName(pEntry) == pszName;
    }

    // Ids are mostly handed out consecutively: their low bits already spread them, and the
    // high half is folded in for ids that differ only there.
    static uint32_t HashId(uint32_t nId) { return nId ^ (nId >> 16); }

private:
    static uint32_t GetEntryId(const T* pEntry) { return static_cast<uint32_t>(pEntry->m_nId); }
    static const CStr& GetEntryName(const T* pEntry)
    {
        if constexpr (std::is_same_v<T, CStr>)
            return *pEntry;
        else
            return pEntry->m_strName;
    }

    static int RoundUpToPowerOfTwo(int n)
    {
        int nCount = 1;
        while (nCount < n && nCount < (1 << 30))
            nCount <<= 1;
        return nCount;
    }

    static constexpr bool HAS_ID = requires(const T* p) { p->m_nId; };

    // The hash the entry was linked under, for re-linking it.
    uint32_t HashOf(const T* pEntry) const
    {
        if constexpr (HAS_ID)
            if (m_bById)
                return HashId(GetEntryId(pEntry));
        if constexpr (std::is_same_v<T, CStr> || requires(const T* p) { p->m_strName; })
            return GetEntryName(pEntry).GetHash();
        else
            return 0;
    }

    // Doubles the buckets and re-links every node, keeping each chain's order (the entry added
    // last stays in front of an older one with the same key).
    void Grow()
    {
        const int nNewCount = m_nBuckets * 2;
        auto** ppNew =
            static_cast<SHashNode**>(std::calloc(static_cast<size_t>(nNewCount), sizeof(SHashNode*)));
        if (ppNew == nullptr)
            return;
        auto** ppTails =
            static_cast<SHashNode**>(std::calloc(static_cast<size_t>(nNewCount), sizeof(SHashNode*)));
        if (ppTails == nullptr)
        {
            std::free(ppNew);
            return;
        }
        for (int i = 0; i < m_nBuckets; ++i)
            for (SHashNode* pNode = m_ppBuckets[i]; pNode != nullptr;)
            {
                SHashNode* pNext = pNode->m_pNext;
                const uint32_t nBucket = HashOf(static_cast<const T*>(pNode->m_pEntry)) & (nNewCount - 1);
                pNode->m_pNext = nullptr;
                if (ppTails[nBucket] != nullptr)
                    ppTails[nBucket]->m_pNext = pNode;
                else
                    ppNew[nBucket] = pNode;
                ppTails[nBucket] = pNode;
                pNode = pNext;
            }
        std::free(ppTails);
        std::free(m_ppBuckets);
        m_ppBuckets = ppNew;
        m_nBuckets = nNewCount;
    }

    bool Add(T* pEntry, uint32_t nHash)
    {
        if (m_nBuckets == 0)
            return false;
        SHashNode* pNode = GetNodePool().Alloc();
        if (pNode == nullptr)
            return false;
        if (m_aEntries.Add(pEntry) < 0)
        {
            GetNodePool().Free(pNode);
            return false;
        }
        SHashNode*& pHead = m_ppBuckets[nHash & (m_nBuckets - 1)];
        pNode->m_pEntry = pEntry;
        pNode->m_pNext = pHead;
        pHead = pNode;
        if (GetSize() > m_nBuckets && m_nBuckets < (1 << 30))
            Grow();
        return true;
    }

    T* Remove(int i, uint32_t nHash)
    {
        T* pEntry = m_aEntries[i];
        Unlink(pEntry, nHash);
        return m_aEntries.RemoveAt(i);
    }

    void Unlink(const T* pEntry, uint32_t nHash)
    {
        // The entry itself, not the first one with its key: equal keys may share a bucket.
        for (SHashNode** ppLink = &m_ppBuckets[nHash & (m_nBuckets - 1)]; *ppLink != nullptr;
             ppLink = &(*ppLink)->m_pNext)
        {
            if ((*ppLink)->m_pEntry == pEntry)
            {
                SHashNode* pNode = *ppLink;
                *ppLink = pNode->m_pNext;
                GetNodePool().Free(pNode);
                break;
            }
        }
    }

    CDynArray<T*> m_aEntries;
    SHashNode** m_ppBuckets = nullptr;
    int m_nBuckets;
    bool m_bById = false; // the keying kind, for re-linking when the buckets grow
};
