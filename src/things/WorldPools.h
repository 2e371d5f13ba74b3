#pragma once

#include "core/CBlockPool.h"
#include "core/CDynArray.h"

#include <cstdint>

// The global fixed-block pools of the small records that the world and its subsystems create
// and drop in large numbers. Each pool is a constinit CBlockPool, valid before any constructor
// runs and after every destructor; the owner of a record kind defines its pool in its own source
// with the block size and flags of the table below and registers it:
//
//     constinit TWorldPool<SScheduleEntry, wpkSCHEDULE_ENTRIES> g_ScheduleEntryPool;
//     static CWorldPoolRegistration<SScheduleEntry, wpkSCHEDULE_ENTRIES>
//     s_ScheduleEntryPoolReg(g_ScheduleEntryPool);
//
// Pools marked "cleared" lose every block when the world is emptied: records taken from them
// before ClearWorldPools must never be used after it (debug builds poison the freed blocks).
// Pools marked "snapshot" move as a whole into a CWorldPoolSnapshot and back.
enum EWorldPoolKind : int32_t
{
    wpkNAV_OBSTACLE_RECORDS,   // obstacle navigation map records
    wpkNAV_OBSTACLE_RECORDS2,  // obstacle navigation map records, second kind
    wpkGRID_NODE_REFS,         // node references of the spatial tree (also the sound emitters)
    wpkGRID_TREE_NODES,        // nodes of the spatial tree
    wpkGRID_ENTRIES,           // grid entries of registered things
    wpkSCHEDULE_ENTRIES,       // schedule entries of the update scheduler
    wpkGRID_LIST_NODES,        // list nodes of the thing grid
    wpkDYNAMIC_LIGHTS,         // dynamic light records
    wpkCOLOR_LIGHT_MORPHS,     // colour and light morph records
    wpkLIGHTMAP_MODEL_SHADOWS, // model shadow records of the lightmap computation
    wpkHEIGHT_MORPHS,          // height morph records
    wpkRASTER_STAGE_RECORDS,   // raster-store records of the lightmap stages
    wpkRASTER_RECORDS,         // raster-store records
    wpkRASTER_TILE_NODES,      // raster-store tile list nodes
    wpkRASTER_TILES,           // raster-store tile records
    wpkLIGHTMAP_TREE_NODES,    // tree nodes of the lightmap storage
    wpkLIGHTMAP_TREE_PAYLOADS, // payloads of those nodes
    wpkTERRAIN_TREE_NODES,     // tree nodes of the terrain data and the height field
    wpkTERRAIN_TREE_PAYLOADS,  // payloads of those nodes
    wpkLIGHTMAP_DIRTY_NODES,   // dirty-rectangle tree nodes of the lightmap calculation
    wpkSHADOW_CACHE_NODES,     // nodes of the model shadow cache's pointer table
    wpkSAVE_INDEX_NODES,       // nodes of the saved-game pointer-to-index table
    wpkPOINTER_TABLE_NODES,    // nodes of the shared 1024-bucket pointer tables
    wpkFILE_CACHE_ENTRIES,     // file cache entries
    wpkLIGHTMAP_SAVE_NODES,    // tree nodes of the lightmap save records
    wpkLIGHTMAP_SAVE_PAYLOADS, // payloads of those nodes
    wpkRASTER_READ_NODES,      // tree nodes of the raster-store reads
    wpkRASTER_READ_PAYLOADS,   // payloads of those nodes
    wpkGRID_RECORDS,           // thing grid records
    wpkCOUNT,
};

enum EWorldPoolFlags : uint32_t
{
    wpfSNAPSHOT = 0x1, // belongs to the loaded world: moves with the world snapshot
    wpfCLEARED = 0x2,  // freed block-wise when the world is emptied
};

struct SWorldPoolKind
{
    int32_t m_nBlockSize; // elements per block
    uint32_t m_dwFlags;
};

// Block size and flags of every kind, indexed by EWorldPoolKind.
inline constexpr SWorldPoolKind g_aWorldPoolKinds[wpkCOUNT] = {
    {10000, wpfSNAPSHOT | wpfCLEARED},
    {5000, wpfSNAPSHOT | wpfCLEARED},
    {500, wpfSNAPSHOT | wpfCLEARED},
    {1000, wpfSNAPSHOT | wpfCLEARED},
    {500, wpfSNAPSHOT | wpfCLEARED},
    {500, wpfSNAPSHOT | wpfCLEARED},
    {256, wpfSNAPSHOT | wpfCLEARED},
    {127, wpfSNAPSHOT},
    {64, wpfSNAPSHOT | wpfCLEARED},
    {100, wpfSNAPSHOT | wpfCLEARED},
    {120, wpfSNAPSHOT | wpfCLEARED},
    {250, wpfSNAPSHOT},
    {250, wpfSNAPSHOT},
    {250, wpfSNAPSHOT},
    {250, wpfSNAPSHOT},
    {250, wpfSNAPSHOT},
    {4090, wpfSNAPSHOT},
    {250, wpfSNAPSHOT | wpfCLEARED},
    {4090, wpfSNAPSHOT | wpfCLEARED},
    {1023, wpfSNAPSHOT},
    {8191, wpfSNAPSHOT},
    {1024, 0},
    {8191, 0},
    {30, 0},
    {250, 0},
    {4090, 0},
    {250, 0},
    {4090, 0},
    {2000, 0},
};

// The pool type of a kind: its block size comes from the table.
template <typename T, EWorldPoolKind eKind>
using TWorldPool = CBlockPool<T, g_aWorldPoolKinds[eKind].m_nBlockSize>;

// Takes nCount records from the pool into aOut, in the order the pool hands them out; false, with
// every record taken given back, when the heap is exhausted. A relayout takes all its new records
// first, while the old ones are still held: the pool then hands them out in sequence instead of
// filling the gaps the old ones would leave.
template <typename T, int N>
bool AllocRecords(CBlockPool<T, N>& pool, int nCount, CDynArray<T*>& aOut)
{
    for (int i = 0; i < nCount; ++i)
    {
        T* pRecord = pool.Alloc();
        if (pRecord == nullptr || aOut.Add(pRecord) < 0)
        {
            if (pRecord != nullptr)
                pool.Free(pRecord);
            for (T* pTaken : aOut)
                pool.Free(pTaken);
            aOut.RemoveAll();
            return false;
        }
    }
    return true;
}

// The type-erased face of one registered pool.
class CWorldPoolRegistrationBase
{
public:
    explicit CWorldPoolRegistrationBase(EWorldPoolKind eKind);
    virtual ~CWorldPoolRegistrationBase();
    CWorldPoolRegistrationBase(const CWorldPoolRegistrationBase&) = delete;
    CWorldPoolRegistrationBase& operator=(const CWorldPoolRegistrationBase&) = delete;

    EWorldPoolKind GetKind() const { return m_eKind; }
    uint32_t GetFlags() const { return g_aWorldPoolKinds[m_eKind].m_dwFlags; }
    virtual void Clear() = 0;
    virtual int GetBlockCount() const = 0;
    // Moves the pool's contents into a new holder and leaves the pool empty; null when the heap
    // is exhausted (the pool is then unchanged).
    virtual void* Store() = 0;
    // Frees what the pool holds now, moves the holder's contents back and deletes the holder.
    virtual void Restore(void* pHolder) = 0;
    virtual void DeleteHolder(void* pHolder) = 0;

    CWorldPoolRegistrationBase* m_pNext;

private:
    EWorldPoolKind m_eKind;
};

template <typename T, EWorldPoolKind eKind>
class CWorldPoolRegistration : public CWorldPoolRegistrationBase
{
    using TPool = TWorldPool<T, eKind>;

public:
    explicit CWorldPoolRegistration(TPool& pool) : CWorldPoolRegistrationBase(eKind), m_Pool(pool) {}

    void Clear() override { m_Pool.Clear(); }
    int GetBlockCount() const override { return m_Pool.GetBlockCount(); }
    void* Store() override
    {
        auto* pHolder = new (std::nothrow) TPool;
        if (pHolder != nullptr)
            pHolder->Swap(m_Pool);
        return pHolder;
    }
    void Restore(void* pHolder) override
    {
        auto* pStored = static_cast<TPool*>(pHolder);
        m_Pool.Clear();
        m_Pool.Swap(*pStored);
        delete pStored;
    }
    void DeleteHolder(void* pHolder) override { delete static_cast<TPool*>(pHolder); }

private:
    TPool& m_Pool;
};

// Frees every block of the pools marked "cleared" (the world's clearing). Clearing twice frees
// nothing more.
void ClearWorldPools();
// The registered pool of a kind, or null.
CWorldPoolRegistrationBase* FindWorldPool(EWorldPoolKind eKind);

// The contents of the "snapshot" pools of a stored world.
class CWorldPoolSnapshot
{
public:
    CWorldPoolSnapshot() = default;
    // Frees what it still holds.
    ~CWorldPoolSnapshot();
    CWorldPoolSnapshot(const CWorldPoolSnapshot&) = delete;
    CWorldPoolSnapshot& operator=(const CWorldPoolSnapshot&) = delete;

    // Moves every snapshot pool's contents in; the pools are left empty. False (nothing moved)
    // when the snapshot already holds pools or the heap is exhausted.
    bool Store();
    // Moves them back; leftovers in the pools are freed first.
    void Restore();
    bool IsEmpty() const { return m_aHeld.GetSize() == 0; }

private:
    struct SHeld
    {
        CWorldPoolRegistrationBase* m_pPool;
        void* m_pHolder;
    };
    CDynArray<SHeld> m_aHeld{8};
};
