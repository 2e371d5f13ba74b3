#pragma once

// Remembered answers of the visibility test between two units, so that the ray over the landscape
// is cast at most once per pair until the next emptying. The whole cache is emptied every 1.3 s of
// game time: no answer is older than that, and an entity whose id is reused sees a stale answer
// for that long at most.
//
// A pair is keyed by the two thing ids, the lower first, never by addresses: the order the pairs
// are kept in, and so any walk over them, is the same in every run and on every machine. An
// entity without an id (0) cannot be told from another one and is treated as null: never a hit,
// never stored. The pairs lie in one array in the order they were stored, found through a table
// of slots indexed by a hash of the two ids (a scan asks the same pairs again within moments:
// its sight test, then its line of fire). Both stay allocated across emptyings, so steady play
// allocates nothing.
// Saved with its timer and the pairs in the order they were stored: a game read back must hold
// the same shots and sightings as the game it was saved from until the next emptying. Main thread
// only.

#include <cstddef>
#include <cstdint>
#include <vector>

class CBinaryFile;
class CEntity;

class CLineOfSightCache
{
public:
    // Seconds of game time between two emptyings.
    static constexpr float FLUSH_PERIOD = 1.3f;
    // The room asked for at construction; the pairs are kept in blocks of BLOCK_PAIRS.
    static constexpr int SIZE_HINT = 250;
    static constexpr int BLOCK_PAIRS = 256;
    // The most pairs a saved game may hold, whatever the bytes left would allow: far above what
    // thousands of units ask for in one period.
    static constexpr int32_t MAX_SAVED_PAIRS = 1 << 20;
    // A saved pair: the two ids and the answer, a 32-bit word each.
    static constexpr int64_t SAVED_PAIR_BYTES = 12;

    // The unordered pair: the smaller thing id first.
    struct SPairKey
    {
        uint32_t m_dwLower;
        uint32_t m_dwHigher;

        bool operator==(const SPairKey& other) const = default;
    };

    CLineOfSightCache();
    CLineOfSightCache(const CLineOfSightCache&) = delete;
    CLineOfSightCache& operator=(const CLineOfSightCache&) = delete;

    // The cached answer (0 not visible, 1 visible) of the pair in either order; false when either
    // entity is null or has no id, or the pair is not cached.
    bool Lookup(const CEntity* pA, const CEntity* pB, uint8_t& byVisible) const;
    // Stores the answer unless either entity is null or has no id, or the pair is cached already:
    // the first answer stays until the next emptying.
    void Insert(const CEntity* pA, const CEntity* pB, uint8_t byVisible);
    // The same by thing ids (0 is no entity).
    bool LookupIds(uint32_t dwA, uint32_t dwB, uint8_t& byVisible) const;
    void InsertIds(uint32_t dwA, uint32_t dwB, uint8_t byVisible);

    // The root's step with the frame's game time, called only when fDt > 0: the timer runs down,
    // and once it falls below 0 the map is emptied and the timer starts again at FLUSH_PERIOD.
    void Tick(float fDt);

    // The timer and the pairs in the order they were stored, so that the map read back is built
    // the same. A load replaces the cache; it fails on a timer outside 0 to FLUSH_PERIOD or not
    // finite, a count the bytes left or MAX_SAVED_PAIRS cannot hold, an id of 0, a lower id above
    // the higher one, an answer other than 0 or 1, or a pair twice, and leaves the cache empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Empty, with the timer at FLUSH_PERIOD: as built.
    void Reset();

    int GetCount() const { return static_cast<int>(m_aPairs.size()); }
    float GetFlushTimer() const { return m_fFlushTimer; }
    // The blocks of pairs allocated: they stay when the cache empties.
    int GetBlockCount() const { return static_cast<int>(m_aPairs.capacity() / BLOCK_PAIRS); }

private:
    struct SStoredPair
    {
        SPairKey m_Key;
        uint8_t m_byVisible;
    };
    // The table of slots holds a power of two of slots, at most half of them in use, each 0 when
    // empty or one more than the index of its pair; a pair sits at its hash's slot or the next
    // free one after it.
    static constexpr size_t MIN_SLOTS = 1024;

    static SPairKey MakeKey(uint32_t dwA, uint32_t dwB);
    static uint32_t Hash(const SPairKey& key);
    // The pair's place in the array; -1 when it is not stored.
    int32_t FindPair(const SPairKey& key) const;
    // Stores a pair that is not stored yet; false, with nothing changed, when it is.
    bool InsertKey(const SPairKey& key, uint8_t byVisible);
    void SetSlotCount(size_t nSlots);
    void Clear();

    float m_fFlushTimer = FLUSH_PERIOD;
    std::vector<SStoredPair> m_aPairs; // in the order they were stored
    std::vector<int32_t> m_aSlots;
};
