/*
 * Builds the data that the instances of one model variant share and manages the block of memory
 * they live in. Build fills the levels, then the animation slots, then the skeleton tables, and it
 * fixes the record layout whose stride all pool arithmetic uses, so it must succeed before the
 * first CreateInstance. CreateInstance takes a slot from the free list or grows the pool, and
 * FreeInstance puts the slot back. The free list alone tells live slots from raw memory, so each
 * pass over the pool first turns it into a bit per slot. Growing, compacting and ordering may move
 * the instances to another block, which ends the life of earlier instance pointers.
 */
#include "render/CModelTemplate.h"

#include "core/Math.h"
#include "platform/LargeBlock.h"
#include "platform/d3d9/D3D9.h"
#include "render/BoneNames.h"
#include "render/CModel.h"
#include "render/CModelAnimation.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelManager.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace
{

// Two events of one id closer than this count as one: times 0.5 and 0.50005 do, 0.5 and 0.501 do
// not.
constexpr float EVENT_TIME_TOLERANCE = 0.0001f;
constexpr int RECORD_ALIGNMENT = 16;

// Rounds up to the next multiple of 16: 100 gives 112, and 112 stays 112. The mask works only
// while RECORD_ALIGNMENT is a power of two.
int AlignRecord(int n)
{
    return (n + RECORD_ALIGNMENT - 1) & ~(RECORD_ALIGNMENT - 1);
}

} // namespace

// The reference count starts at zero, so the first holder must call AddRef. A Release at zero
// would take the count to -1 and never delete the template.
CModelTemplate::CModelTemplate(CModelManager* pManager)
    : m_pManager(pManager), m_nRefCount(0), m_dwFlags(0), m_pDescription(nullptr), m_pVariant(nullptr),
      m_nVariantIndex(-1), m_nNodeCount(0), m_nAnimationCount(0), m_nMeshSetCount(0), m_anLevelCounts{},
      m_pFastShadowTexture(nullptr), m_nStride(0), m_nAnimationStateOffset(0), m_nNodeStateOffset(0),
      m_nBlendEntryOffset(0), m_nBlendEntrySize(0), m_pPool(nullptr), m_nSlotCount(0), m_anFreeSlots(32)
{
}

// Instances are destroyed first, while their block, meshes and clips still exist.
CModelTemplate::~CModelTemplate()
{
    // Only the manager's teardown deletes a template that still has instances.
    DestroyLiveInstances();
    // The block is freed with the size it was allocated with, so the slot count is cleared only
    // afterwards.
    Platform::FreeLargeBlock(m_pPool, PoolBytes(m_nSlotCount));
    m_pPool = nullptr;
    m_nSlotCount = 0;
    ReleaseLevels();
    for (SAnimationSlot& slot : m_aSlots)
        if (slot.m_pClip != nullptr)
        {
            slot.m_pClip->Release();
            slot.m_pClip = nullptr;
        }
    if (m_pFastShadowTexture != nullptr)
        m_pFastShadowTexture->Release();
    // m_strName, the key of the manager's table, is still alive in the destructor's body.
    m_pManager->RemoveTemplate(this);
}

// fetch_sub returns the count from before, so 1 means that this was the last reference. The
// acquire-release order lets the deleting thread see what other threads wrote before they let go.
void CModelTemplate::Release()
{
    if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Walks the whole array and not m_nMeshSetCount: a Build that failed halfway leaves loaded levels
// behind while that count is still zero.
void CModelTemplate::ReleaseLevels()
{
    for (int i = 0; i < MAX_MESH_SETS; ++i)
        for (SLevelOfDetail& level : m_aLevels[i])
        {
            if (level.m_pMesh != nullptr)
                level.m_pMesh->Release();
            if (level.m_pTweens != nullptr)
            {
                if (level.m_pTweens->m_pBaseMesh != nullptr)
                    level.m_pTweens->m_pBaseMesh->Release();
                for (SMeshTween& tween : level.m_pTweens->m_aTweens)
                {
                    if (tween.m_pFirstMesh != nullptr)
                        tween.m_pFirstMesh->Release();
                    if (tween.m_pSecondMesh != nullptr)
                        tween.m_pSecondMesh->Release();
                }
                delete level.m_pTweens;
            }
            level = SLevelOfDetail();
        }
}

// A false return leaves what was loaded so far in place for the destructor to release. The
// description and the variant are kept by pointer and must outlive the template.
bool CModelTemplate::Build(const SModelDescription* pDescription, const SModelVariant* pVariant,
                           int nVariantIndex)
{
    m_pDescription = pDescription;
    m_pVariant = pVariant;
    m_nVariantIndex = nVariantIndex;
    m_strName.Format("%s____%d", pDescription->m_strName.GetString(), nVariantIndex);
    m_dwFlags = pDescription->m_dwAlphaFlags & (mtALPHA_0 | mtALPHA_1);

    const int nMeshSets = int(pVariant->m_aMeshSets.size());
    // Mesh set 0, level 0 is the skeleton of every instance: without it there is nothing to pose.
    if (nMeshSets == 0 || nMeshSets > MAX_MESH_SETS || pVariant->m_aMeshSets[0].m_aLevels.empty())
        return false;
    for (int i = 0; i < nMeshSets; ++i)
    {
        const std::vector<SLevelDescription>& aLevels = pVariant->m_aMeshSets[size_t(i)].m_aLevels;
        if (aLevels.size() > size_t(MAX_LEVELS))
            return false;
        // Set before the levels are built, because BuildLevel divides by it when distances come
        // from the mesh size.
        m_anLevelCounts[i] = int(aLevels.size());
        for (int j = 0; j < int(aLevels.size()); ++j)
            if (!BuildLevel(i, j, aLevels[size_t(j)], pVariant->m_bBump))
                return false;
    }
    m_nMeshSetCount = nMeshSets;

    const int nAnimations = int(pVariant->m_aAnimations.size());
    if (nAnimations > MAX_ANIMATIONS)
        return false;
    for (int k = 0; k < nAnimations; ++k)
    {
        SAnimationSlot& slot = m_aSlots[k];
        // A slot whose clip is missing becomes a copy of animation 0, id and flags included, so
        // slot numbers still match positions in the variant's list. FindSlot then answers the
        // shared id with the lower slot. If animation 0 itself is missing, the build fails at k =
        // 0.
        if (!SetSlot(slot, pVariant->m_aAnimations[size_t(k)]) && !SetSlot(slot, pVariant->m_aAnimations[0]))
            return false;
        // Events and controllers are matched by the slot's id, so SetSlot must have run.
        AttachEventsAndControllers(slot);
    }
    m_nAnimationCount = nAnimations;

    const CModelMesh* pSkeleton = GetSkeletonMesh();
    const std::vector<SMeshNode>& aNodes = pSkeleton->GetNodes();
    m_nNodeCount = int(aNodes.size());
    if (m_nNodeCount == 0)
        return false;
    m_aInverseBind.resize(size_t(m_nNodeCount));
    m_anParents.resize(size_t(m_nNodeCount));
    for (int n = 0; n < m_nNodeCount; ++n)
    {
        const SMeshNode& node = aNodes[size_t(n)];
        // The pose walks up the parents to the root: every other node's parent must come before it.
        if (n > 0 && (node.m_nParent < 0 || node.m_nParent >= n))
            return false;
        Matrix34InverseRigid(m_aInverseBind[size_t(n)], node.m_mBind);
        // The root gets -1 whatever the mesh says, which gives a walk up the parents its end.
        m_anParents[size_t(n)] = n == 0 ? -1 : node.m_nParent;
    }
    // Needs the final animation and node counts, since both go into the stride.
    ComputeLayout();

    // One row per animation and one column per node: with 60 nodes, node 5 of slot 2 is entry 125.
    // Clips and skeleton are matched by node name once, here, so that a pose query is a plain
    // table lookup.
    m_anTrackMap.assign(size_t(m_nAnimationCount) * size_t(m_nNodeCount), -1);
    for (int k = 0; k < m_nAnimationCount; ++k)
        for (int n = 0; n < m_nNodeCount; ++n)
            m_anTrackMap[size_t(k * m_nNodeCount + n)] =
                m_aSlots[k].m_pClip->FindTrack(aNodes[size_t(n)].m_strName.GetString());
    // The layer is narrowed to 8 bits, so a clip's layer numbers must not exceed 127.
    m_anTrackLayers.assign(m_anTrackMap.size(), -1);
    for (int k = 0; k < m_nAnimationCount; ++k)
        for (int n = 0; n < m_nNodeCount; ++n)
            if (const int nTrack = GetTrack(k, n); nTrack >= 0)
                m_anTrackLayers[size_t(k * m_nNodeCount + n)] =
                    int8_t(m_aSlots[k].m_pClip->GetTracks()[size_t(nTrack)].m_nLayer);
    // Filled from the last node to the first so that the first one wins: if nodes 3 and 9 carry
    // the same bone id, 9 is written and then replaced by 3. Node numbers fit 16 bits because
    // BuildLevel limits a mesh to MAX_NODES.
    m_anBoneNodes.assign(size_t(BONE_NAME_COUNT), -1);
    for (int n = m_nNodeCount - 1; n >= 0; --n)
        if (const int nBone = aNodes[size_t(n)].m_nBoneId; nBone >= 0 && nBone < BONE_NAME_COUNT)
            m_anBoneNodes[size_t(nBone)] = int16_t(n);

    if (g_pD3DWrapper != nullptr && g_pD3DWrapper->m_pDevice != nullptr)
        m_pFastShadowTexture = g_pD3DWrapper->LoadTexture("FastShadow.tga");
    return true;
}

// A plain level holds one mesh. A tweening level holds a mesh from LoadPrivateMesh, the base mesh
// from GetMesh and two meshes per parameter. Any missing mesh fails the level, and with it the
// whole Build.
bool CModelTemplate::BuildLevel(int nMeshSet, int nLevel, const SLevelDescription& description, bool bBump)
{
    SLevelOfDetail& level = m_aLevels[nMeshSet][nLevel];
    if (!description.m_bTweening)
        level.m_pMesh = m_pManager->GetMesh(description.m_strMesh.GetString(), bBump);
    else
    {
        level.m_pMesh = m_pManager->LoadPrivateMesh(description.m_strBaseMesh.GetString(), bBump);
        if (level.m_pMesh == nullptr)
            return false;
        // The list hangs on the level before it is filled, so after a failure below ReleaseLevels
        // still finds everything loaded so far.
        level.m_pTweens = new SMeshTweenList;
        level.m_pTweens->m_pBaseMesh = m_pManager->GetMesh(description.m_strBaseMesh.GetString(), false);
        if (level.m_pTweens->m_pBaseMesh == nullptr)
            return false;
        for (const STweenParameter& parameter : description.m_aTweens)
        {
            SMeshTween& tween = level.m_pTweens->m_aTweens.emplace_back();
            tween.m_nParameterId = parameter.m_nId;
            tween.m_pFirstMesh = m_pManager->GetMesh(parameter.m_strFirstMesh.GetString(), false);
            tween.m_pSecondMesh = m_pManager->GetMesh(parameter.m_strSecondMesh.GetString(), false);
            if (tween.m_pFirstMesh == nullptr || tween.m_pSecondMesh == nullptr)
                return false;
            const std::vector<SMeshNode>& aNodes = level.m_pMesh->GetNodes();
            // A bone name that several nodes carry adds all of them, and a name that no node
            // carries adds none.
            for (const CStr& strBone : parameter.m_aBoneNames)
                for (int n = 0; n < int(aNodes.size()); ++n)
                    if (aNodes[size_t(n)].m_strName == strBone)
                        tween.m_anNodes.push_back(n);
        }
    }
    if (level.m_pMesh == nullptr || level.m_pMesh->GetNodeCount() > MAX_NODES)
        return false;

    if (m_pManager->m_bLodDistanceFromSize)
    {
        // Spreads the levels evenly up to multiplier x radius: with multiplier 10, radius 2 and 4
        // levels the distances are 5, 10, 15 and 20. Level 0 gives the radius for the whole set;
        // it is present because Build goes through the levels in order and stops at a failure.
        const CModelMesh* pFirst = m_aLevels[nMeshSet][0].m_pMesh;
        level.m_fDistance = m_pManager->m_fLodDistanceFromSizeMultiplier * pFirst->GetHeader().m_fRadius *
                            float(nLevel + 1) / float(m_anLevelCounts[nMeshSet]);
    }
    else
        level.m_fDistance = description.m_fDistance;
    level.m_fDistanceSquared = level.m_fDistance * level.m_fDistance;
    return true;
}

// The new clip is fetched before the old one is released, and a missing clip leaves the slot
// untouched, so Build can try another description on the same slot.
bool CModelTemplate::SetSlot(SAnimationSlot& slot, const SAnimationDescription& animation)
{
    CModelAnimation* pClip = m_pManager->GetAnimation(animation.m_strClip.GetString());
    if (pClip == nullptr)
        return false;
    if (slot.m_pClip != nullptr)
        slot.m_pClip->Release();
    slot.m_pClip = pClip;
    // A clip without tracks counts as constant too, since all_of is true for an empty range.
    slot.m_bConstantPose =
        std::all_of(pClip->GetTracks().begin(), pClip->GetTracks().end(),
                    [](const SAnimationTrack& track) { return track.m_aKeys.size() <= 1; });
    slot.m_nId = animation.m_nId;
    slot.m_dwFlags = animation.m_dwFlags & 3;
    // Without the flag the slot keeps its former value, which is 0 in a new template.
    if (animation.m_dwFlags & SAnimationDescription::adEXTRA_VALUE)
        slot.m_nExtra = animation.m_nExtra;
    return true;
}

// Events are copied into the slot in the description's order. Controllers are kept as pointers
// into the variant's vector, which therefore must not change while the template lives.
void CModelTemplate::AttachEventsAndControllers(SAnimationSlot& slot)
{
    for (const SAnimationEvent& event : m_pDescription->m_aEvents)
    {
        if (event.m_nAnimationId != slot.m_nId)
            continue;
        // The fired-event mask has a bit per event and no more.
        if (slot.m_aEvents.GetSize() >= MAX_EVENTS_PER_SLOT)
        {
            DebugTrace("Model %s: animation %u has more than %d events; the rest are dropped\n",
                       m_strName.GetString(), slot.m_nId, MAX_EVENTS_PER_SLOT);
            break;
        }
        slot.m_aEvents.Add(event);
    }
    for (const SControllerDescription& controller : m_pVariant->m_aControllers)
    {
        if (controller.m_nAnimationId != slot.m_nId)
            continue;
        // All window controllers are gathered, but only the first directional one counts.
        if (controller.m_nKind == SControllerDescription::ckWINDOW)
            slot.m_aControllers.Add(&controller);
        else if (controller.m_nKind == SControllerDescription::ckDIRECTIONAL &&
                 slot.m_pDirectional == nullptr)
            slot.m_pDirectional = &controller;
    }
}

// A record is the CModel, the animation states, the node states and the blend entries, each part
// starting at a multiple of 16. If a CModel took 500 bytes, 3 animation states 40 each and 10 node
// states 100 each, the parts would start at 512, 640 and 1648, and the 240 blend bytes would give
// a stride of 1888.
void CModelTemplate::ComputeLayout()
{
    m_nAnimationStateOffset = AlignRecord(int(sizeof(CModel)));
    m_nNodeStateOffset =
        AlignRecord(m_nAnimationStateOffset + m_nAnimationCount * int(sizeof(CModelAnimationPrivateData)));
    m_nBlendEntryOffset = AlignRecord(m_nNodeStateOffset + m_nNodeCount * int(sizeof(SModelNodeState)));
    // Two 32-bit words per animation and node, zeroed and never read: part of the record's size.
    m_nBlendEntrySize = m_nAnimationCount * m_nNodeCount * 8;
    // The stride is rounded too, so each slot is aligned like the block's start.
    m_nStride = AlignRecord(m_nBlendEntryOffset + m_nBlendEntrySize);
}

// The caller's reference is used up even on failure. Any CModel pointer into this pool may be dead
// after the call, because the pool may have grown.
CModel* CModelTemplate::CreateInstance(CModelOwner* pOwner)
{
    int nSlot;
    if (m_anFreeSlots.GetSize() > 0)
        nSlot = m_anFreeSlots.RemoveAt(m_anFreeSlots.GetSize() - 1);
    else
    {
        const int nOld = m_nSlotCount;
        if (!GrowPool())
        {
            // This may delete the template, so no member may be touched after it.
            Release();
            return nullptr;
        }
        // GrowPool keeps the lowest new slot, number nOld, off the free list for this call.
        nSlot = nOld;
    }
    CModel* pModel = new (m_pPool + size_t(nSlot) * size_t(m_nStride)) CModel();
    if (!pModel->Init(this, pOwner))
    {
        pModel->Destroy();
        return nullptr;
    }
    // Measuring the boxes needs a posed instance, so the first one created does it for the whole
    // template.
    if (!HasBoxes())
        ComputeBoxes(pModel);
    return pModel;
}

// Fills one box per mesh set and animation, measured on the set's level 0 mesh. The flag is set at
// the end, so later instances skip this work.
void CModelTemplate::ComputeBoxes(CModel* pModel)
{
    for (int k = 0; k < m_nAnimationCount; ++k)
        for (int i = 0; i < m_nMeshSetCount; ++i)
        {
            const CModelMesh* pMesh = m_aLevels[i][0].m_pMesh;
            if (pMesh != nullptr)
                m_pManager->GetAnimationBox(m_aBoxes[i][k], pModel, pMesh, m_aSlots[k].m_pClip, i,
                                            m_aSlots[k].m_nId);
        }
    m_dwFlags |= mtBOXES_COMPUTED;
}

// From here on the slot counts as raw memory that no pass destroys or moves. It must not be on the
// list already, or two instances would get the same slot.
void CModelTemplate::FreeInstance(CModel* pModel)
{
    int nSlot = GetInstanceIndex(pModel);
    if (nSlot >= 0)
        m_anFreeSlots.Add(nSlot);
}

// Accepts only the exact start of a record: with a stride of 1888, offset 5664 is slot 3 and
// offset 5700 gives -1. Addresses below the block are refused first, because their unsigned offset
// would wrap to a huge number.
int CModelTemplate::GetInstanceIndex(const CModel* pModel) const
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(pModel);
    if (m_pPool == nullptr || p < m_pPool || m_nStride == 0)
        return -1;
    size_t nOffset = size_t(p - m_pPool);
    if (nOffset % size_t(m_nStride) != 0 || nOffset / size_t(m_nStride) >= size_t(m_nSlotCount))
        return -1;
    return int(nOffset / size_t(m_nStride));
}

// Searches the whole list, so passes over all slots use a bit vector instead. False does not prove
// a slot live: a number outside the pool gives false too.
bool CModelTemplate::IsSlotFree(int nSlot) const
{
    for (int32_t nFree : m_anFreeSlots)
        if (nFree == nSlot)
            return true;
    return false;
}

bool CModelTemplate::GrowPool()
{
    // Every growth moves each live instance: a pool that grew by a fixed step made n instances
    // in O(n²) moves. Growing by half the pool at least keeps the moves per instance constant.
    // The slots keep their numbers, and the new ones are handed out lowest first, so the numbering
    // is the one a growth by one slot at a time gives.
    const int nManagerStep = m_pManager->GetInstanceAllocationStep();
    const int nOld = m_nSlotCount;
    // With a manager step of 8, a pool of 40 grows by 20 to 60 slots. The 1 makes an empty pool
    // grow even when the step is 0.
    const int nStep = std::max({nManagerStep, nOld / 2, 1});
    if (!ReallocatePool(nOld + nStep))
        return false;
    // The lowest new slot is taken now and the next lowest comes off the free list next.
    for (int s = nOld + nStep - 1; s > nOld; --s)
        m_anFreeSlots.Add(s);
    return true;
}

// Serves growing and shrinking alike, and every kept instance keeps its slot number. If memory is
// short nothing has changed yet. The free list is left to the caller, which must add the new slots
// or drop those past the end.
bool CModelTemplate::ReallocatePool(int nSlots)
{
    uint8_t* pNew = nullptr;
    if (nSlots > 0)
    {
        // Every frame reads the instances of the visible things: a big pool lies on huge pages.
        pNew = static_cast<uint8_t*>(Platform::AllocateLargeBlock(PoolBytes(nSlots)));
        if (pNew == nullptr)
            return false;
    }
    std::vector<bool> abFree(size_t(m_nSlotCount), false);
    for (int32_t nFree : m_anFreeSlots)
        if (nFree >= 0 && nFree < m_nSlotCount)
            abFree[size_t(nFree)] = true;
    const int nKept = std::min(nSlots, m_nSlotCount);
    for (int s = 0; s < m_nSlotCount; ++s)
    {
        if (abFree[size_t(s)])
            continue;
        CModel* pOld = GetInstance(s);
        if (s < nKept)
            MoveInstance(pOld, pNew + size_t(s) * size_t(m_nStride));
        else
            pOld->~CModel();
    }
    // Slots keep their numbers here, so each record keeps its offset and the old range and the new
    // base describe the whole move.
    if (CModelDrawQueue* pQueue = m_pManager != nullptr ? m_pManager->GetDrawQueue() : nullptr)
        pQueue->MovePool(m_pPool, PoolBytes(m_nSlotCount), pNew);
    Platform::FreeLargeBlock(m_pPool, PoolBytes(m_nSlotCount));
    m_pPool = pNew;
    m_nSlotCount = nSlots;
    return true;
}

// The target must lie in another block, since the bytes are copied with memcpy and the old object
// is destroyed afterwards.
void CModelTemplate::MoveInstance(CModel* pOld, uint8_t* pDest)
{
    // The instance is moved as an object (its owned names, textures and caches follow it); its
    // per-slot and per-node records are plain bytes.
    new (pDest) CModel(std::move(*pOld));
    // Copies only what follows the CModel part, which the move constructor has handled. The
    // records are found by offset from the instance's address, so nothing has to be redirected to
    // the new block.
    std::memcpy(pDest + m_nAnimationStateOffset, reinterpret_cast<uint8_t*>(pOld) + m_nAnimationStateOffset,
                size_t(m_nStride - m_nAnimationStateOffset));
    pOld->~CModel();
}

// Every check and the allocation come before the first move, so a false return leaves the pool as
// it was.
bool CModelTemplate::OrderInstances(const std::vector<int32_t>& anSlots)
{
    const size_t nSlots = size_t(std::max(m_nSlotCount, 0));
    std::vector<bool> abFree(nSlots, false);
    for (int32_t nFree : m_anFreeSlots)
        if (nFree >= 0 && size_t(nFree) < nSlots)
            abFree[size_t(nFree)] = true;
    // Maps old slots to new ones. With 5 slots, slot 1 free and anSlots {3, 0}, slot 3 goes to 0
    // and 0 to 1; then 2 stays at 2 and 4 goes to 3, which leaves 4 as the free slot.
    std::vector<int32_t> anNewSlot(nSlots, -1);
    int32_t nNext = 0;
    for (int32_t nSlot : anSlots)
    {
        // A new number that is already set means the list names this slot twice.
        if (nSlot < 0 || size_t(nSlot) >= nSlots || abFree[size_t(nSlot)] || anNewSlot[size_t(nSlot)] >= 0)
            return false;
        anNewSlot[size_t(nSlot)] = nNext++;
    }
    bool bMoves = false;
    for (size_t s = 0; s < nSlots; ++s)
    {
        if (!abFree[s] && anNewSlot[s] < 0)
            anNewSlot[s] = nNext++;
        bMoves = bMoves || (!abFree[s] && anNewSlot[s] != int32_t(s));
    }
    if (!bMoves)
        return true;
    // The owners are asked while the instances still lie at their old addresses, because they
    // recognise a model by its pointer. Instances without an owner move without notice.
    std::vector<int32_t> anOwnerIndex(nSlots, -1);
    for (size_t s = 0; s < nSlots; ++s)
    {
        const CModel* pModel = !abFree[s] ? GetInstance(int(s)) : nullptr;
        if (const CModelOwner* pOwner = pModel != nullptr ? pModel->GetOwner() : nullptr)
        {
            anOwnerIndex[s] = pOwner->GetOwnerModelIndex(pModel);
            if (anOwnerIndex[s] < 0)
                return false;
        }
    }
    auto* pNew = static_cast<uint8_t*>(Platform::AllocateLargeBlock(PoolBytes(m_nSlotCount)));
    if (pNew == nullptr)
        return false;
    for (size_t s = 0; s < nSlots; ++s)
        if (!abFree[s])
            MoveInstance(GetInstance(int(s)), pNew + size_t(anNewSlot[s]) * size_t(m_nStride));
    Platform::FreeLargeBlock(m_pPool, PoolBytes(m_nSlotCount));
    m_pPool = pNew;
    // As many free slots as before, so the list keeps its storage; the lowest comes off first.
    m_anFreeSlots.RemoveAll();
    for (int32_t s = m_nSlotCount - 1; s >= nNext; --s)
        m_anFreeSlots.Add(s);
    // The owners are told last, when the block and the free list are final, so GetInstance already
    // answers for the new slots.
    for (size_t s = 0; s < nSlots; ++s)
        if (!abFree[s] && anOwnerIndex[s] >= 0)
            GetInstance(anNewSlot[s])->GetOwner()->SetOwnerModelSlot(anOwnerIndex[s], anNewSlot[s]);
    return true;
}

// Cuts only the free tail, because owners hold slot numbers and gaps must stay. With 10 slots and
// 0, 2 and 5 live, the pool shrinks to 6 and keeps 1, 3 and 4 free.
void CModelTemplate::CompactPool()
{
    if (m_nSlotCount >= NO_COMPACT_SLOTS)
        return;
    std::vector<bool> abFree(size_t(m_nSlotCount), false);
    for (int32_t nFree : m_anFreeSlots)
        if (nFree >= 0 && nFree < m_nSlotCount)
            abFree[size_t(nFree)] = true;
    int nHighest = m_nSlotCount - 1;
    while (nHighest >= 0 && abFree[size_t(nHighest)])
        --nHighest;
    if (nHighest < 0)
    {
        Platform::FreeLargeBlock(m_pPool, PoolBytes(m_nSlotCount));
        m_pPool = nullptr;
        m_nSlotCount = 0;
        m_anFreeSlots.RemoveAll();
        return;
    }
    if (nHighest == m_nSlotCount - 1)
        return;
    const int nSlots = nHighest + 1;
    // Only free slots lie above the new end, so nothing live is lost.
    if (!ReallocatePool(nSlots))
        return;
    // Numbers past the new end must go, or CreateInstance would build an instance outside the
    // block. The index stands still after a removal, because another entry has moved into its
    // place.
    for (int i = 0; i < m_anFreeSlots.GetSize();)
        if (m_anFreeSlots[i] >= nSlots)
            m_anFreeSlots.RemoveAt(i);
        else
            ++i;
}

// Runs the destructors directly, without CModel::Destroy. The slots go on the free list so that
// none counts as live afterwards.
void CModelTemplate::DestroyLiveInstances()
{
    std::vector<bool> abFree(size_t(m_nSlotCount), false);
    for (int32_t nFree : m_anFreeSlots)
        if (nFree >= 0 && nFree < m_nSlotCount)
            abFree[size_t(nFree)] = true;
    for (int s = 0; s < m_nSlotCount; ++s)
        if (!abFree[size_t(s)])
        {
            GetInstance(s)->~CModel();
            m_anFreeSlots.Add(s);
        }
}

bool CModelTemplate::AddAnimationEvent(uint32_t nEventId, uint32_t nAnimationId, float fTime)
{
    const int nSlot = FindSlot(nAnimationId);
    return nSlot >= 0 && AddEventToList(m_aSlots[nSlot].m_aEvents, nEventId, nAnimationId, fTime);
}

bool CModelTemplate::AddEventToList(CDynArray<SAnimationEvent>& aEvents, uint32_t nEventId,
                                    uint32_t nAnimationId, float fTime)
{
    for (const SAnimationEvent& event : aEvents)
        if (event.m_nEventId == nEventId && std::fabs(event.m_fTime - fTime) < EVENT_TIME_TOLERANCE)
            return false;
    if (aEvents.GetSize() >= MAX_EVENTS_PER_SLOT)
        return false;
    SAnimationEvent event;
    event.m_nEventId = nEventId;
    event.m_fTime = fTime;
    event.m_nAnimationId = nAnimationId;
    return aEvents.Add(event) >= 0;
}

// Packs the kept events to the front in place, which is possible because nKept never passes j. Ids
// 0, 2, 0, 3 become 0, 0, and the list shrinks to 2. The id alone decides.
void CModelTemplate::RemoveRunTimeEvents()
{
    for (int i = 0; i < m_nAnimationCount; ++i)
    {
        CDynArray<SAnimationEvent>& aEvents = m_aSlots[i].m_aEvents;
        int nKept = 0;
        for (int j = 0; j < aEvents.GetSize(); ++j)
            if (aEvents[j].m_nEventId == 0)
                aEvents[nKept++] = aEvents[j];
        aEvents.Shrink(nKept);
    }
}

const SControllerDescription* CModelTemplate::FindController(int nKind) const
{
    // There is no variant until Build has run.
    if (m_pVariant == nullptr)
        return nullptr;
    for (const SControllerDescription& controller : m_pVariant->m_aControllers)
        if (controller.m_nKind == nKind)
            return &controller;
    return nullptr;
}

// Within the bone-name table -1 is the final answer. Both ways give the first matching node.
int CModelTemplate::FindBoneNode(int nBoneId) const
{
    if (nBoneId >= 0 && size_t(nBoneId) < m_anBoneNodes.size())
        return m_anBoneNodes[size_t(nBoneId)];
    // An id outside the bone-name table: the nodes themselves.
    const std::vector<SMeshNode>& aNodes = GetSkeletonMesh()->GetNodes();
    for (int n = 0; n < m_nNodeCount; ++n)
        if (aNodes[size_t(n)].m_nBoneId == nBoneId)
            return n;
    return -1;
}

int CModelTemplate::FindSlot(uint32_t nAnimationId) const
{
    for (int i = 0; i < m_nAnimationCount; ++i)
        if (m_aSlots[i].m_nId == nAnimationId)
            return i;
    return -1;
}

// Counts just level 0 of each mesh set, in the same order as GetTweenState, so indices from 0 to
// the count less one are valid there.
int CModelTemplate::GetTweenStateCount() const
{
    int nCount = 0;
    for (int i = 0; i < m_nMeshSetCount; ++i)
        if (m_aLevels[i][0].m_pTweens != nullptr)
            nCount += int(m_aLevels[i][0].m_pTweens->m_aTweens.size());
    return nCount;
}

// Takes off each set's parameter count until the index falls inside one. With sets of 2, none and
// 3 parameters, index 3 is the second parameter of the third set. nIndex must not be negative;
// past the last parameter the result is null.
int32_t* CModelTemplate::GetTweenState(int nIndex)
{
    for (int i = 0; i < m_nMeshSetCount; ++i)
    {
        SMeshTweenList* pTweens = m_aLevels[i][0].m_pTweens;
        if (pTweens == nullptr)
            continue;
        if (nIndex < int(pTweens->m_aTweens.size()))
            return &pTweens->m_aTweens[size_t(nIndex)].m_nState;
        nIndex -= int(pTweens->m_aTweens.size());
    }
    return nullptr;
}
