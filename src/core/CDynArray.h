#pragma once

#include "core/CBinaryFile.h"

#include <cassert>
#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// The growable array of the whole game: pointers, 32-bit ids and small plain records.
//
// It grows by a fixed step, never by doubling: owners pick the step by the size they
// expect (10, 32, 1000 ...). Bit 30 of m_nGrowBy is the owns flag: an owning array of
// object pointers deletes its non-null elements when it is destroyed. The flag is never
// part of the step.
//
// Watch out: the default constructor of an array of pointers to class objects makes an
// OWNING array (step 10). Use CDynArray(nGrowBy) for an array that only refers to its elements.
// Destroying an owning array needs the element type complete where the destructor runs.
//
// Elements are moved with memcpy, so only trivially copyable types are allowed. Nothing
// here throws: a failed allocation leaves the array as it was and reports failure.
template <typename T>
class CDynArray
{
    static_assert(std::is_trivially_copyable_v<T>, "CDynArray moves its elements with memcpy");

public:
    static constexpr int32_t OWNS_ELEMENTS = 0x40000000;
    // Only arrays of pointers to class objects can delete what they hold: an array of
    // char pointers may hold literals or new[] blocks, which delete must never see.
    static constexpr bool CAN_OWN = std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>;

    CDynArray() : m_nGrowBy(CAN_OWN ? 10 | OWNS_ELEMENTS : 10) {}
    // nGrowBy may carry OWNS_ELEMENTS.
    explicit CDynArray(int nGrowBy) : m_nGrowBy(nGrowBy) {}
    CDynArray(int nCapacity, int nGrowBy) : m_nGrowBy(nGrowBy) { SetCapacity(nCapacity); }
    // A copy never owns: the elements stay with the source.
    CDynArray(const CDynArray& other) : m_nGrowBy(other.GetGrowBy()) { *this = other; }
    CDynArray(CDynArray&& other) noexcept { Steal(other); }
    ~CDynArray() { DeleteAll(); }

    // Copies the elements; this array keeps its own step and owns flag, and grows to the
    // other's size when it is smaller. Never copy into an owning array: it would delete
    // objects that another array holds.
    CDynArray& operator=(const CDynArray& other)
    {
        if (&other == this)
            return *this;
        assert(!IsOwning());
        m_nSize = 0;
        if (m_nCapacity < other.m_nSize && !SetCapacity(other.m_nSize))
            return *this;
        if (other.m_nSize > 0)
            std::memcpy(m_pData, other.m_pData, sizeof(T) * other.m_nSize);
        m_nSize = other.m_nSize;
        return *this;
    }
    CDynArray& operator=(CDynArray&& other) noexcept
    {
        if (&other != this)
        {
            DeleteAll();
            Steal(other);
        }
        return *this;
    }

    int GetSize() const { return m_nSize; }
    int GetCapacity() const { return m_nCapacity; }
    // The step without the owns flag.
    int GetGrowBy() const { return m_nGrowBy & STEP_MASK; }
    bool IsOwning() const { return CAN_OWN && (m_nGrowBy & OWNS_ELEMENTS) != 0; }

    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T& operator[](int i)
    {
        assert(i >= 0 && i < m_nSize);
        return m_pData[i];
    }
    const T& operator[](int i) const
    {
        assert(i >= 0 && i < m_nSize);
        return m_pData[i];
    }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nSize; }

    // Reallocates the block to exactly n elements (no block for 0), keeping the first
    // ones. Callers keep n at or above the size; a smaller n cuts the size to n.
    bool SetCapacity(int n)
    {
        if (n < 0)
            n = 0;
        if (n == m_nCapacity)
            return true;
        if (n == 0)
        {
            std::free(m_pData);
            m_pData = nullptr;
        }
        else
        {
            T* pData = static_cast<T*>(std::realloc(m_pData, sizeof(T) * static_cast<size_t>(n)));
            if (pData == nullptr)
                return false;
            // Zeroed, because SaveLoad writes the whole block, elements past the size too:
            // a saved game must not carry stale heap bytes.
            if (n > m_nCapacity)
                std::memset(static_cast<void*>(pData + m_nCapacity), 0, sizeof(T) * (n - m_nCapacity));
            m_pData = pData;
        }
        m_nCapacity = n;
        if (m_nSize > n)
            m_nSize = n;
        return true;
    }

    // Appends; returns the new element's index, or -1 when the heap is exhausted.
    int Add(const T& element)
    {
        T copy = element; // may live in this array's block, which growing moves
        if (m_nSize == m_nCapacity && !Grow(0))
            return -1;
        m_pData[m_nSize] = copy;
        return m_nSize++;
    }

    // Appends every element of other (which may be this array). When the result would
    // reach the capacity, the capacity becomes size + count + step in one reallocation.
    bool Append(const CDynArray& other)
    {
        int nCount = other.m_nSize;
        if (nCount == 0)
            return true;
        if (m_nSize + nCount >= m_nCapacity && !Grow(m_nSize + nCount - m_nCapacity))
            return false;
        std::memcpy(m_pData + m_nSize, other.m_pData, sizeof(T) * nCount);
        m_nSize += nCount;
        return true;
    }

    // Inserts before index i (0 to size; size appends). Returns the new size, or -1 for a
    // bad index or an exhausted heap.
    int InsertAt(int i, const T& element)
    {
        if (i < 0 || i > m_nSize)
            return -1;
        T copy = element;
        if (m_nSize == m_nCapacity && !Grow(0))
            return -1;
        std::memmove(m_pData + i + 1, m_pData + i, sizeof(T) * (m_nSize - i));
        m_pData[i] = copy;
        return ++m_nSize;
    }

    // Removes element i keeping the order of the rest and returns it; an owning array does
    // not delete it.
    T RemoveAt(int i)
    {
        assert(i >= 0 && i < m_nSize);
        if (i < 0 || i >= m_nSize)
            return T{};
        T element = m_pData[i];
        std::memmove(m_pData + i, m_pData + i + 1, sizeof(T) * (m_nSize - i - 1));
        --m_nSize;
        return element;
    }

    // Removes the first element equal to element; nothing when there is none.
    void RemoveValue(const T& element)
    {
        for (int i = 0; i < m_nSize; ++i)
            if (IsEqual(m_pData[i], element))
            {
                RemoveAt(i);
                return;
            }
    }

    // Size 0, the block stays. An owning array does not delete its elements here.
    void RemoveAll() { m_nSize = 0; }
    // Keeps the first nSize elements (a filter that compacted the array in place); the block
    // stays, and an owning array does not delete the rest. Never grows.
    void Shrink(int nSize)
    {
        if (nSize >= 0 && nSize < m_nSize)
            m_nSize = nSize;
    }

    // Deletes every non-null element when the array owns them, then frees the block.
    void DeleteAll()
    {
        if constexpr (CAN_OWN)
        {
            if (IsOwning())
            {
                static_assert(sizeof(std::remove_pointer_t<T>) > 0,
                              "an owning array deletes complete types only");
                for (int i = 0; i < m_nSize; ++i)
                    delete m_pData[i];
            }
        }
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = 0;
        m_nCapacity = 0;
    }

    // Short form: int32 size, then the elements.
    bool Save(CBinaryFile& file) const requires(!std::is_pointer_v<T>)
    {
        return file.WriteInt(m_nSize) && (m_nSize == 0 || file.Write(m_pData, sizeof(T) * m_nSize));
    }

    // Reads the short form; the capacity becomes the size. On failure the array is unchanged.
    bool Load(CBinaryFile& file) requires(!std::is_pointer_v<T>)
    {
        int32_t nSize = 0;
        T* pData = nullptr;
        if (!file.ReadInt(nSize) || !ReadBlock(file, nSize, pData))
            return false;
        Adopt(pData, nSize, nSize, m_nGrowBy);
        return true;
    }

    // Section form of saved games: marker "SaveLoad"; capacity, grow step (owns flag
    // included), size and a presence word (not 0 when there is a block); the whole block
    // of capacity elements when present; marker "SaveLoad".
    bool SaveLoad(CBinaryFile& file, bool bSave) requires(!std::is_pointer_v<T>)
    {
        return bSave ? SaveSection(file) : LoadSection(file);
    }

private:
    static constexpr int32_t STEP_MASK = 0x3FFFFFFF;
    // The largest grow step a saved section may carry (owners pick 10 to about a thousand).
    static constexpr int32_t MAX_LOADED_STEP = 65536;

    static bool IsEqual(const T& a, const T& b)
    {
        if constexpr (std::equality_comparable<T>)
            return a == b;
        else
            return std::memcmp(&a, &b, sizeof(T)) == 0;
    }

    // Grows the capacity by the step plus nExtra elements.
    bool Grow(int nExtra)
    {
        // A step of 0 (from a caller or a damaged saved game) must still make room.
        int64_t nStep = GetGrowBy() > 0 ? GetGrowBy() : 1;
        int64_t nCapacity = static_cast<int64_t>(m_nCapacity) + nExtra + nStep;
        if (nCapacity > INT32_MAX)
            return false;
        return SetCapacity(static_cast<int>(nCapacity));
    }

    void Steal(CDynArray& other)
    {
        m_nSize = other.m_nSize;
        m_nCapacity = other.m_nCapacity;
        m_nGrowBy = other.m_nGrowBy;
        m_pData = other.m_pData;
        other.m_nSize = 0;
        other.m_nCapacity = 0;
        other.m_pData = nullptr;
    }

    // Replaces the contents; the old block is freed (its elements deleted when owned).
    void Adopt(T* pData, int nCapacity, int nSize, int nGrowBy)
    {
        DeleteAll();
        m_pData = pData;
        m_nCapacity = nCapacity;
        m_nSize = nSize;
        m_nGrowBy = nGrowBy;
    }

    // Reads nCount elements into a new block (null for 0). A count below 0 or beyond what
    // the rest of the stream can hold fails before anything is allocated.
    static bool ReadBlock(CBinaryFile& file, int32_t nCount, T*& pData)
    {
        pData = nullptr;
        if (nCount < 0)
            return false;
        if (nCount == 0)
            return true;
        int64_t nBytes = static_cast<int64_t>(sizeof(T)) * nCount;
        int64_t nRemaining = file.GetRemaining();
        if (nRemaining < 0 || nBytes > nRemaining)
            return false;
        pData = static_cast<T*>(std::malloc(static_cast<size_t>(nBytes)));
        if (pData != nullptr && file.Read(pData, static_cast<size_t>(nBytes)))
            return true;
        std::free(pData);
        pData = nullptr;
        return false;
    }

    bool SaveSection(CBinaryFile& file) const
    {
        int32_t nPresent = m_pData != nullptr ? 1 : 0;
        return file.WriteMarker("SaveLoad") && file.WriteInt(m_nCapacity) && file.WriteInt(m_nGrowBy) &&
               file.WriteInt(m_nSize) && file.WriteInt(nPresent) &&
               (nPresent == 0 || file.Write(m_pData, sizeof(T) * m_nCapacity)) &&
               file.WriteMarker("SaveLoad");
    }

    // Everything is checked before the array changes: a damaged section leaves it intact.
    bool LoadSection(CBinaryFile& file)
    {
        int32_t nCapacity = 0, nGrowBy = 0, nSize = 0, nPresent = 0;
        if (!file.CheckMarker("SaveLoad") || !file.ReadInt(nCapacity) || !file.ReadInt(nGrowBy) ||
            !file.ReadInt(nSize) || !file.ReadInt(nPresent))
            return false;
        // A size past the capacity would let every reader run off the block; a capacity
        // without a block would let Add write through a null pointer.
        // The presence word is 0 or 1 as the writer puts it; anything else is damage.
        if (nCapacity < 0 || nSize < 0 || nSize > nCapacity || (nPresent != 0 && nPresent != 1) ||
            (nPresent == 0 && nCapacity != 0))
            return false;
        // The next Add grows by the step: a stored step is taken only as large as owners ever pick.
        if ((nGrowBy & STEP_MASK) > MAX_LOADED_STEP)
            return false;
        T* pData = nullptr;
        if (!ReadBlock(file, nPresent != 0 ? nCapacity : 0, pData))
            return false;
        if (!file.CheckMarker("SaveLoad"))
        {
            std::free(pData);
            return false;
        }
        Adopt(pData, pData != nullptr ? nCapacity : 0, nSize, nGrowBy);
        return true;
    }

    int32_t m_nSize = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nGrowBy = 10;
    T* m_pData = nullptr;
};
