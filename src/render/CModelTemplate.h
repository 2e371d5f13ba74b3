#pragma once

// Everything the instances of one model description variant share: the meshes of its mesh sets and
// levels of detail, the skeleton, the animation slots with their clips, events and aiming
// descriptions, the node-to-track table and the per-animation bounding boxes; and the pool the
// instances live in.
//
// The pool is one block of slot count x stride bytes. Growing or compacting it moves every live
// instance, so nobody keeps a CModel pointer across frames: owners keep the pair (template, slot
// index) and ask GetInstance. Reference counted (atomically): one reference per live instance and
// one per holder of the world's retention list.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "core/SBoundingBox.h"
#include "render/CModel.h"
#include "render/CModelLod.h"
#include "render/SMatrix34.h"
#include "render/SModelDescription.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

class CModelAnimation;
class CModelManager;
class CModelMesh;
class CModelOwner;
class IDirect3DTexture9;

// One tweening parameter of a tweening level.
struct SMeshTween
{
    int32_t m_nParameterId = 0;
    CModelMesh* m_pFirstMesh = nullptr; // one reference each
    CModelMesh* m_pSecondMesh = nullptr;
    std::vector<int> m_anNodes; // nodes of the level's mesh named by the parameter's bones
    int32_t m_nState = 0;       // saved and restored with instances
};

// The tweening list of a level whose description is a tweening mesh.
struct SMeshTweenList
{
    CModelMesh* m_pBaseMesh = nullptr; // one reference
    std::vector<SMeshTween> m_aTweens;
};

struct SAnimationSlot
{
    SAnimationSlot() : m_aEvents(8), m_aControllers(4) {}

    uint32_t m_dwFlags = 0;             // bits 0 and 1 of the animation description
    CModelAnimation* m_pClip = nullptr; // one reference
    uint32_t m_nId = 0;
    CDynArray<SAnimationEvent> m_aEvents;
    CDynArray<const SControllerDescription*> m_aControllers; // aiming windows (kind 1), not owned
    const SControllerDescription* m_pDirectional = nullptr;  // kind 2, not owned
    int32_t m_nExtra = 0;
    // Every track of the clip holds at most one key: the pose it gives does not depend on the time.
    bool m_bConstantPose = false;
};

class CModelTemplate
{
public:
    static constexpr int MAX_MESH_SETS = 20;
    static constexpr int MAX_LEVELS = MAX_LEVELS_OF_DETAIL;
    static constexpr int MAX_ANIMATIONS = 40;
    static constexpr int MAX_NODES = 150;
    // The fired-event mask of an animation state has 64 bits.
    static constexpr int MAX_EVENTS_PER_SLOT = 64;
    // Pools this large are never compacted.
    static constexpr int NO_COMPACT_SLOTS = 10000;

    enum : uint32_t
    {
        mtALPHA_0 = 0x1,
        mtALPHA_1 = 0x2,
        mtBOXES_COMPUTED = 0x4,
    };

    explicit CModelTemplate(CModelManager* pManager);
    // Destroys the instances still in the pool, releases meshes, clips and texture and unlinks the
    // template from the manager's table.
    ~CModelTemplate();
    CModelTemplate(const CModelTemplate&) = delete;
    CModelTemplate& operator=(const CModelTemplate&) = delete;

    // Builds from the description's variant; false at the first limit exceeded or entry missing.
    bool Build(const SModelDescription* pDescription, const SModelVariant* pVariant, int nVariantIndex);

    void AddRef() { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the template with its last reference.
    void Release();
    int GetRefCount() const { return m_nRefCount.load(std::memory_order_relaxed); }

    // A new instance for pOwner in a free slot (the pool grows when there is none), or null. The
    // caller's template reference passes to the instance.
    CModel* CreateInstance(CModelOwner* pOwner);
    // Puts the instance's slot back on the free list (CModel::Destroy).
    void FreeInstance(CModel* pModel);
    // (instance address - pool block) / stride.
    int GetInstanceIndex(const CModel* pModel) const;
    // The instance in slot nSlot now; null outside the pool. Valid until the pool next changes.
    // Inline: every entity asks for its model this way, many times a tick.
    CModel* GetInstance(int nSlot) const
    {
        if (nSlot < 0 || nSlot >= m_nSlotCount)
            return nullptr;
        return std::launder(reinterpret_cast<CModel*>(m_pPool + size_t(nSlot) * size_t(m_nStride)));
    }
    bool IsSlotFree(int nSlot) const;
    int GetSlotCount() const { return m_nSlotCount; }
    int GetLiveInstanceCount() const { return m_nSlotCount - m_anFreeSlots.GetSize(); }
    // Shrinks the pool to its highest live slot (frees it when none lives); pools of
    // NO_COMPACT_SLOTS slots or more stay.
    void CompactPool();
    // Lays the pool out again: the live instances of anSlots first, in that order, then the other
    // live ones in slot order, the free slots last (taken lowest first). Every owner is told its
    // instance's new slot (CModelOwner::SetOwnerModelSlot). False, with nothing changed, for a
    // list that names a slot twice or one that is free or outside the pool, for an owner that
    // does not number its models, or when memory is short.
    bool OrderInstances(const std::vector<int32_t>& anSlots);

    // Adds an event at run time: false for an unknown animation, for an event of this id within
    // 0.0001 s of fTime, and for a slot that holds MAX_EVENTS_PER_SLOT events.
    bool AddAnimationEvent(uint32_t nEventId, uint32_t nAnimationId, float fTime);
    // The same rules for any list of a slot's events: false for an event of this id within
    // 0.0001 s of fTime and for a list that holds MAX_EVENTS_PER_SLOT events.
    static bool AddEventToList(CDynArray<SAnimationEvent>& aEvents, uint32_t nEventId, uint32_t nAnimationId,
                               float fTime);
    // Drops the events added at run time (every id but 0) from every slot; the description's stay
    // in their order.
    void RemoveRunTimeEvents();
    // The first controller description of the variant of this kind, or null.
    const SControllerDescription* FindController(int nKind) const;
    // The slot of an animation id, -1 when the template lacks it.
    int FindSlot(uint32_t nAnimationId) const;

    const CStr& GetKey() const { return m_strName; }
    uint32_t GetFlags() const { return m_dwFlags; }
    bool HasBoxes() const { return (m_dwFlags & mtBOXES_COMPUTED) != 0; }
    const SModelDescription* GetDescription() const { return m_pDescription; }
    const SModelVariant* GetVariant() const { return m_pVariant; }
    CModelManager* GetManager() const { return m_pManager; }
    int GetNodeCount() const { return m_nNodeCount; }
    int GetAnimationCount() const { return m_nAnimationCount; }
    int GetMeshSetCount() const { return m_nMeshSetCount; }
    int GetLevelCount(int nMeshSet) const { return m_anLevelCounts[nMeshSet]; }
    const SLevelOfDetail* GetLevels(int nMeshSet) const { return m_aLevels[nMeshSet]; }
    // Mesh set 0, level 0: its nodes are the skeleton of every instance.
    const CModelMesh* GetSkeletonMesh() const { return m_aLevels[0][0].m_pMesh; }
    const SAnimationSlot& GetSlot(int i) const { return m_aSlots[i]; }
    // The clip track of slot nSlot for skeleton node nNode, -1 when the clip does not move it.
    int GetTrack(int nSlot, int nNode) const { return m_anTrackMap[nSlot * m_nNodeCount + nNode]; }
    // The blend layer of that track per node of slot nSlot (node count entries), -1 where there is
    // none: the blend weights read it for every node.
    const int8_t* GetTrackLayers(int nSlot) const { return &m_anTrackLayers[size_t(nSlot * m_nNodeCount)]; }
    // The first skeleton node carrying this bone id, -1 when none does.
    int FindBoneNode(int nBoneId) const;
    const SMatrix34& GetInverseBind(int nNode) const { return m_aInverseBind[nNode]; }
    int GetNodeParent(int nNode) const { return m_anParents[nNode]; }
    const SBoundingBox& GetAnimationBox(int nMeshSet, int nSlot) const { return m_aBoxes[nMeshSet][nSlot]; }
    const SBoundingBox* GetAnimationBoxes(int nMeshSet) const { return m_aBoxes[nMeshSet]; }
    IDirect3DTexture9* GetFastShadowTexture() const { return m_pFastShadowTexture; }

    // The number of tweening parameters over the first level of every mesh set, and their state
    // values in saving order.
    int GetTweenStateCount() const;
    int32_t* GetTweenState(int i);

    // Where the parts of an instance record lie after its fixed CModel part.
    int GetStride() const { return m_nStride; }
    int GetAnimationStateOffset() const { return m_nAnimationStateOffset; }
    int GetNodeStateOffset() const { return m_nNodeStateOffset; }
    int GetBlendEntryOffset() const { return m_nBlendEntryOffset; }
    int GetBlendEntrySize() const { return m_nBlendEntrySize; }

    CStr m_strName; // description name + "____" + variant index: the template table's key

private:
    bool BuildLevel(int nMeshSet, int nLevel, const SLevelDescription& level, bool bBump);
    bool SetSlot(SAnimationSlot& slot, const SAnimationDescription& animation);
    void AttachEventsAndControllers(SAnimationSlot& slot);
    void ComputeLayout();
    void ComputeBoxes(CModel* pModel);
    // Grows the pool by the manager's step or half its slots, whichever is more; false when the
    // heap is exhausted.
    bool GrowPool();
    // Moves the live instances into a block of nSlots slots (the lower slots of the old one).
    bool ReallocatePool(int nSlots);
    // Moves the live instance pOld to pDest (a slot of another block); pOld is gone afterwards.
    void MoveInstance(CModel* pOld, uint8_t* pDest);
    size_t PoolBytes(int nSlots) const { return size_t(nSlots) * size_t(m_nStride); }
    void DestroyLiveInstances();
    void ReleaseLevels();

    CModelManager* m_pManager;
    std::atomic<int32_t> m_nRefCount;
    uint32_t m_dwFlags;
    const SModelDescription* m_pDescription;
    const SModelVariant* m_pVariant;
    int32_t m_nVariantIndex;
    int32_t m_nNodeCount;
    int32_t m_nAnimationCount;
    int32_t m_nMeshSetCount;
    int32_t m_anLevelCounts[MAX_MESH_SETS];
    SLevelOfDetail m_aLevels[MAX_MESH_SETS][MAX_LEVELS];
    SAnimationSlot m_aSlots[MAX_ANIMATIONS];
    std::vector<int32_t> m_anTrackMap;     // animation count x node count
    std::vector<int8_t> m_anTrackLayers;   // the same shape
    std::vector<int16_t> m_anBoneNodes;    // per bone id of the bone-name table
    std::vector<SMatrix34> m_aInverseBind; // per skeleton node
    std::vector<int32_t> m_anParents;      // per skeleton node
    IDirect3DTexture9* m_pFastShadowTexture;
    SBoundingBox m_aBoxes[MAX_MESH_SETS][MAX_ANIMATIONS];

    int32_t m_nStride;
    int32_t m_nAnimationStateOffset;
    int32_t m_nNodeStateOffset;
    int32_t m_nBlendEntryOffset;
    int32_t m_nBlendEntrySize;
    uint8_t* m_pPool;
    int32_t m_nSlotCount;
    CDynArray<int32_t> m_anFreeSlots;
};

// The parts of an instance record after its CModel part: inline, every update and pose query
// starts from them.
inline CModelAnimationPrivateData* CModel::GetAnimationStates() const
{
    uint8_t* pBase = reinterpret_cast<uint8_t*>(const_cast<CModel*>(this));
    return reinterpret_cast<CModelAnimationPrivateData*>(pBase + m_pTemplate->GetAnimationStateOffset());
}

inline SModelNodeState* CModel::GetNodeStates() const
{
    uint8_t* pBase = reinterpret_cast<uint8_t*>(const_cast<CModel*>(this));
    return reinterpret_cast<SModelNodeState*>(pBase + m_pTemplate->GetNodeStateOffset());
}

inline const CModelAnimationPrivateData* CModel::GetSlotStates() const
{
    return GetAnimationStates();
}

inline SModelNodeState& CModel::GetNodeState(int nNode)
{
    return GetNodeStates()[nNode];
}

inline bool CModel::IsNodeWorldValid(int nNode) const
{
    return GetNodeStates()[nNode].m_nWorldGeneration == m_nPoseGeneration;
}

inline bool CModel::IsNodeSkinValid(int nNode) const
{
    return GetNodeStates()[nNode].m_nSkinGeneration == m_nPoseGeneration;
}
