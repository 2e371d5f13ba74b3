#pragma once

#include "core/CVector3.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CBinaryFile;
class CSoundEmitter;

// The clock and the listener of a registry; the application's by default, a test's own.
struct SSoundEmitterLinks
{
    double (*pfnNow)();        // application running time in seconds
    CVector3 (*pfnListener)(); // the sound listener's world position
};

// The positional sound places of the loaded area; a world member, made by each area load.
//
// Each frame it triggers the emitters whose reach may cover the listener and those that are due;
// the others wait in a binary heap on their next trigger time, so the cost per frame grows with
// the near and due emitters only, never with the total. Spatially, emitters are filed in a
// hierarchy of square cells (16 m at the finest level, doubling per level), each at the level
// where its audible square covers at most 2 x 2 cells: finding the near ones costs one lookup
// per level.
//
// Order never depends on addresses: the heap breaks equal times by creation order, and the cells'
// lists follow the order of filing. A trigger may add, move or delete emitters (itself too).
// Main thread only.
class CSoundEmitterRegistry
{
public:
    CSoundEmitterRegistry();
    // Deletes every emitter still scheduled.
    ~CSoundEmitterRegistry();
    CSoundEmitterRegistry(const CSoundEmitterRegistry&) = delete;
    CSoundEmitterRegistry& operator=(const CSoundEmitterRegistry&) = delete;

    void SetLinks(const SSoundEmitterLinks& links) { m_Links = links; }
    double Now() const;
    CVector3 GetListener() const;

    // The side of the finest cell, in metres.
    static constexpr float FINEST_CELL = 16.0f;
    // The depth of the landscape's grid for cells of FINEST_CELL (kept for saved games); -1 without
    // a landscape.
    void SetGridDepth(int32_t nDepth);
    void Update();
    // Before its deletion at a world clear.
    void ResetLevel();
    int GetEmitterCount() const { return static_cast<int>(m_aHeap.size()) - 1; }
    int GetCount() const { return GetEmitterCount(); }
    // The count as saved or loaded matches the emitters that came back.
    bool Validate() const { return GetEmitterCount() == m_nSavedCount; }

    // Its section of a saved game: the emitter count and the depth. The emitters come back
    // through their owners.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // Used by CSoundEmitter.
    void Add(CSoundEmitter* pEmitter, const CVector3& vPosition, float fRadius);
    void Remove(CSoundEmitter* pEmitter);
    void Move(CSoundEmitter* pEmitter, const CVector3& vPosition, float fRadius);
    // Puts an emitter whose next trigger time changed back in heap order.
    void Reschedule(CSoundEmitter* pEmitter);
    uint32_t NextSerial() { return ++m_nSerial; }

    int32_t m_nDepth;

private:
    // The heap holds each emitter's time and serial beside it, so that sifting reads one array
    // and never the emitters themselves.
    struct SHeapEntry
    {
        double m_dTime; // the emitter's next trigger time
        uint32_t m_nSerial;
        CSoundEmitter* m_pEmitter;
    };
    static bool Earlier(const SHeapEntry& a, const SHeapEntry& b);
    void Place(int nIndex, const SHeapEntry& entry);
    bool IsInHeap(const CSoundEmitter* pEmitter) const;
    void HeapPush(CSoundEmitter* pEmitter);
    void HeapTake(CSoundEmitter* pEmitter);
    void SiftUp(int nIndex);
    void SiftDown(int nIndex);
    void File(CSoundEmitter* pEmitter);
    void Unfile(CSoundEmitter* pEmitter);
    bool InReach(const CSoundEmitter* pEmitter) const;
    void TriggerOne(CSoundEmitter* pEmitter, double dNow);

    SSoundEmitterLinks m_Links;
    std::vector<SHeapEntry> m_aHeap; // 1-based binary min-heap; slot 0 always empty
    std::unordered_map<uint64_t, std::vector<CSoundEmitter*>> m_Cells;
    std::vector<CSoundEmitter*> m_aNear;      // entries become null when their emitter leaves
    std::vector<CSoundEmitter*> m_aTriggered; // back into the heap at the end of the update
    int32_t m_nSavedCount;
    uint32_t m_nSerial;
    int32_t m_nStamp; // counts the updates: an emitter is triggered at most once per update
    bool m_bTracking;
};
