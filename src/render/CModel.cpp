/*
 * Keeps a model instance's placement, pose and team textures, and works out node matrices only
 * when somebody asks for them. A change merely sets dirty flags; the next matrix request refreshes
 * the blend weights if needed, moves the pose generation on and recomputes just the stale nodes
 * between the wanted one and its nearest valid ancestor. The root is the exception, being written
 * straight from the owner's placement. Init has to run before any of this, since the slot and node
 * records behind the object are raw until then, and Destroy ends the instance's life and gives up
 * its template reference.
 */
#include "render/CModel.h"

#include "platform/d3d9/D3D9.h"
#include "render/BoneNames.h"
#include "render/CModelAnimation.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelManager.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

namespace
{
uint64_t NextModelSerial()
{
    // Instances are made on loading threads too.
    static std::atomic<uint64_t> s_qwNext{1};
    // Relaxed order is enough because callers need only distinct numbers; no other data is
    // published through the counter.
    return s_qwNext.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

CModel::CModel()
    : m_pOwner(nullptr), m_pTemplate(nullptr), m_qwLiveSlots(0), m_qwUnstoppedSlots(0), m_dwFlags(0),
      m_fBaseOffset(0.0f), m_nMeshSet(0), m_fOpacity(1.0f), m_bWeightsDirty(0), m_bPoseDirty(0),
      m_bSkinnedPositionsValid(false), m_nPoseGeneration(1), m_fScale(1.0f), m_fReflection(0.0f),
      m_vTeamColor(1.0f, 1.0f, 1.0f), m_vTint(1.0f, 1.0f, 1.0f), m_vFlatColor(0.0f, 0.0f, 0.0f),
      m_bFlatColor(0), m_nOwnerWord(0), m_pSubstitutedTexture(nullptr), m_pSubstituteTexture(nullptr),
      m_pSkinnedPositions(nullptr), m_nSkinnedPositions(0), m_qwSerial(NextModelSerial())
{
}

// What the destructor frees (both textures and the skinned positions) is exchanged for null, so
// destroying the emptied instance releases nothing twice. The template pointer is copied without a
// new count: the destructor does not release it, only Destroy does, so the one reference simply
// passes to the new instance. The serial is copied as well, because a move does not make another
// model.
CModel::CModel(CModel&& other) noexcept
    : m_pOwner(other.m_pOwner), m_pTemplate(other.m_pTemplate), m_qwLiveSlots(other.m_qwLiveSlots),
      m_qwUnstoppedSlots(other.m_qwUnstoppedSlots), m_dwFlags(other.m_dwFlags),
      m_fBaseOffset(other.m_fBaseOffset), m_nMeshSet(other.m_nMeshSet), m_fOpacity(other.m_fOpacity),
      m_bWeightsDirty(other.m_bWeightsDirty), m_bPoseDirty(other.m_bPoseDirty),
      m_bSkinnedPositionsValid(other.m_bSkinnedPositionsValid), m_ExactBounds(other.m_ExactBounds),
      m_nPoseGeneration(other.m_nPoseGeneration), m_fScale(other.m_fScale),
      m_fReflection(other.m_fReflection), m_vTeamColor(other.m_vTeamColor), m_vTint(other.m_vTint),
      m_vFlatColor(other.m_vFlatColor), m_bFlatColor(other.m_bFlatColor), m_nOwnerWord(other.m_nOwnerWord),
      m_pSubstitutedTexture(std::exchange(other.m_pSubstitutedTexture, nullptr)),
      m_pSubstituteTexture(std::exchange(other.m_pSubstituteTexture, nullptr)), m_Lod(other.m_Lod),
      m_strSubstitutedTexture(std::move(other.m_strSubstitutedTexture)),
      m_strSubstituteTexture(std::move(other.m_strSubstituteTexture)),
      m_pSkinnedPositions(std::exchange(other.m_pSkinnedPositions, nullptr)),
      m_nSkinnedPositions(std::exchange(other.m_nSkinnedPositions, 0)), m_qwSerial(other.m_qwSerial)
{
}

CModel::~CModel()
{
    ReleaseTextures();
    FreeSkinnedPositions();
}

bool CModel::Init(CModelTemplate* pTemplate, CModelOwner* pOwner)
{
    // Set before anything else, as the record accessors and ClearBlendEntries find their memory
    // through the template, which must not be null.
    m_pTemplate = pTemplate;
    m_pOwner = pOwner;
    if (const SModelVariant* pVariant = pTemplate->GetVariant())
    {
        m_fReflection = pVariant->m_fReflection;
        m_fScale = pVariant->m_fScale;
    }
    CModelAnimationPrivateData* pStates = GetAnimationStates();
    for (int i = 0; i < pTemplate->GetAnimationCount(); ++i)
    {
        CModelAnimationPrivateData& state = pStates[i];
        std::memset(&state, 0, sizeof(state));
        state.m_fSpeed = 1.0f;
        // Zero from the memset would name slot 0 as the master; -1 means that the slot follows
        // none.
        state.m_nMasterSlot = -1;
    }
    m_qwLiveSlots = 0;
    m_qwUnstoppedSlots = 0;
    SModelNodeState* pNodes = GetNodeStates();
    for (int n = 0; n < pTemplate->GetNodeCount(); ++n)
    {
        // The records are raw pool memory until now: constructed in place.
        SModelNodeState* pNode = new (&pNodes[n]) SModelNodeState{};
        pNode->m_fRestWeight = 1.0f;
    }
    // The fresh nodes hold generation 0, so starting at 1 makes them all stale. The root's world
    // matrix is then marked up to date by hand, because GetNodeMatrix stops its walk at node 0 and
    // never computes it.
    m_nPoseGeneration = 1;
    pNodes[0].m_nWorldGeneration = m_nPoseGeneration;
    ClearBlendEntries();
    m_fBaseOffset = pTemplate->GetSkeletonMesh()->GetHeader().m_fBaseOffset;
    return true;
}

void CModel::Destroy()
{
    // Kept in a local because the member is gone once the destructor has run. The draw queue
    // forgets the model first, while the instance still exists, and the template is released last,
    // since that may delete it together with the pool this instance lies in.
    CModelTemplate* pTemplate = m_pTemplate;
    if (CModelDrawQueue* pQueue =
            pTemplate->GetManager() != nullptr ? pTemplate->GetManager()->GetDrawQueue() : nullptr)
        pQueue->ForgetModel(this);
    pTemplate->FreeInstance(this);
    this->~CModel();
    pTemplate->Release();
}

int CModel::GetNodeCount() const
{
    return m_pTemplate->GetNodeCount();
}

void CModel::ClearBlendEntries()
{
    uint8_t* pBase = reinterpret_cast<uint8_t*>(this);
    std::memset(pBase + m_pTemplate->GetBlendEntryOffset(), 0, size_t(m_pTemplate->GetBlendEntrySize()));
}

void CModel::NotifyChange(bool bPoseDirty)
{
    m_dwFlags &= ~mfEXACT_BOUNDS;
    // The flag is only set here, so a later notice with bPoseDirty false cannot cancel a pose
    // change that still waits for its refresh.
    if (bPoseDirty)
        m_bPoseDirty = 1;
    if (m_pTemplate->HasBoxes() && m_pOwner != nullptr && !m_pOwner->IsShadowCaster())
        m_pOwner->MarkPlacementDirty();
}

void CModel::UpdateRootFromOwner()
{
    SModelNodeState& root = GetNodeStates()[0];
    // Without an owner the root keeps the matrix it already has and is only stamped as current.
    if (m_pOwner != nullptr)
    {
        CMatrix3 mRotation;
        CVector3 vPosition;
        m_pOwner->GetModelPlacement(mRotation, vPosition);
        // The owner's rows are its local axes; the model side wants them as columns. Every
        // placement of every unit comes here: the rows are read in place.
        const CMatrix3& r = mRotation;
        SMatrix34& w = root.m_mWorld;
        w.m[0][0] = r.m00, w.m[0][1] = r.m10, w.m[0][2] = r.m20, w.m[0][3] = vPosition.x;
        w.m[1][0] = r.m01, w.m[1][1] = r.m11, w.m[1][2] = r.m21, w.m[1][3] = vPosition.y;
        w.m[2][0] = r.m02, w.m[2][1] = r.m12, w.m[2][2] = r.m22, w.m[2][3] = vPosition.z;
    }
    root.m_mSkin = root.m_mWorld;
    // The root is stamped with the present generation and the pose marked dirty for the sake of
    // the other nodes. At generation 7 the root gets 7; the next refresh moves the model to 8 and
    // carries the root along to 8, while children still at 7 become stale and are rebuilt from the
    // new placement.
    root.m_nWorldGeneration = m_nPoseGeneration;
    root.m_nSkinGeneration = m_nPoseGeneration;
    m_bPoseDirty = 1;
    m_bSkinnedPositionsValid = false;
}

void CModel::InvalidateNodes()
{
    // Every node but the root, whose matrices come from the owner rather than from the pose. Once
    // in 65,535 changes the generations run out and every node is marked stale by hand.
    SModelNodeState* pNodes = GetNodeStates();
    const SModelNodeState& root = pNodes[0];
    // Both answers are taken before the generation moves on; afterwards no stamp would match and
    // the root would look stale.
    const bool bRootWorld = root.m_nWorldGeneration == m_nPoseGeneration;
    const bool bRootSkin = root.m_nSkinGeneration == m_nPoseGeneration;
    // The counter has 16 bits, so 65535 is followed by 0, the value of a node never worked out.
    // Resetting the stamps before restarting at 1 also keeps a matrix left over from an old
    // generation from passing as current when its number comes round again.
    if (++m_nPoseGeneration == 0)
    {
        for (int n = 0; n < m_pTemplate->GetNodeCount(); ++n)
            pNodes[n].m_nWorldGeneration = pNodes[n].m_nSkinGeneration = 0;
        m_nPoseGeneration = 1;
    }
    pNodes[0].m_nWorldGeneration = bRootWorld ? m_nPoseGeneration : 0;
    pNodes[0].m_nSkinGeneration = bRootSkin ? m_nPoseGeneration : 0;
    m_bSkinnedPositionsValid = false;
}

void CModel::RefreshDirtyPose()
{
    if (!m_bPoseDirty)
        return;
    // Dirty weights are looked at only when the pose is dirty too, so code that changes weights
    // must mark both.
    if (m_bWeightsDirty)
    {
        ComputeBlendWeights();
        m_bWeightsDirty = 0;
    }
    InvalidateNodes();
    m_bPoseDirty = 0;
}

int CModel::CheckNode(int nNode) const
{
    // A caller's mistake, not data: the root stands in rather than memory past the records.
    assert(nNode >= 0 && nNode < m_pTemplate->GetNodeCount());
    return nNode >= 0 && nNode < m_pTemplate->GetNodeCount() ? nNode : 0;
}

// If node 5 hangs on node 2, node 2 on the root, and both are stale, the walk stacks 5 and then 2,
// computes 2 from the root and then 5 from 2. The returned reference points into the instance's
// pool record, so it must not be kept across a pose change or a move of the pool.
const SMatrix34& CModel::GetNodeMatrix(int nNode)
{
    RefreshDirtyPose();
    SModelNodeState* pNodes = GetNodeStates();
    nNode = CheckNode(nNode);
    if (pNodes[nNode].m_nWorldGeneration == m_nPoseGeneration)
        return pNodes[nNode].m_mWorld;

    // Up to the nearest valid ancestor (the root always is), then down again. Parents are earlier
    // nodes, so the walk ends and the stack never holds more than the node count.
    int anStack[CModelTemplate::MAX_NODES];
    int nTop = 0;
    for (int n = nNode; n > 0 && pNodes[n].m_nWorldGeneration != m_nPoseGeneration;
         n = m_pTemplate->GetNodeParent(n))
        anStack[nTop++] = n;
    while (nTop > 0)
    {
        int n = anStack[--nTop];
        SMatrix34 mLocal;
        ComputeLocalPose(n, mLocal);
        Matrix34Multiply(pNodes[n].m_mWorld, pNodes[m_pTemplate->GetNodeParent(n)].m_mWorld, mLocal);
        pNodes[n].m_nWorldGeneration = m_nPoseGeneration;
    }
    return pNodes[nNode].m_mWorld;
}

void CModel::PrefetchHead() const
{
    // A draw reads the colours, the template and the texture substitution (the first lines) and
    // the pose flags.
    const uint8_t* pBase = reinterpret_cast<const uint8_t*>(this);
    // Touches one address in each 64-byte step, at offsets 0, 64 and 128, without going past the
    // end of the object.
    for (size_t n = 0; n < 192 && n < sizeof(CModel); n += 64)
        __builtin_prefetch(pBase + n);
    __builtin_prefetch(&m_bPoseDirty);
}

void CModel::PrefetchSkin(int nNode) const
{
    if (nNode < 0 || nNode >= m_pTemplate->GetNodeCount())
        return;
    const SModelNodeState* pNode = GetNodeStates() + nNode;
    __builtin_prefetch(&pNode->m_nSkinGeneration);
    // The skin matrix lies behind the world matrix, so its last element may be in a later cache
    // line than the generation; both are fetched.
    __builtin_prefetch(&pNode->m_mSkin.m[2][3]);
}

const SMatrix34& CModel::GetNodeSkinMatrix(int nNode)
{
    RefreshDirtyPose();
    nNode = CheckNode(nNode);
    SModelNodeState& node = GetNodeStates()[nNode];
    if (node.m_nSkinGeneration != m_nPoseGeneration)
    {
        // The refresh above has already cleared the dirty flag, so the one inside GetNodeMatrix
        // returns at once and the generation cannot change halfway.
        const SMatrix34& mWorld = GetNodeMatrix(nNode);
        Matrix34Multiply(node.m_mSkin, mWorld, m_pTemplate->GetInverseBind(nNode));
        node.m_nSkinGeneration = m_nPoseGeneration;
    }
    return node.m_mSkin;
}

// Gives the node's transform relative to its parent in one of three ways: a single clip at full
// weight, the rest pose at full weight, or a blend of both kinds. The blend weights must be
// current, which RefreshDirtyPose sees to before GetNodeMatrix calls this.
void CModel::ComputeLocalPose(int nNode, SMatrix34& out) const
{
    const SModelNodeState& node = GetNodeStates()[nNode];
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    // Takes the one key chosen for the slot's present time; neighbouring keys are not
    // interpolated.
    auto getKey = [&](int nSlot) -> const GeometryFormat::SAnimationKey&
    {
        const CModelAnimation* pClip = m_pTemplate->GetSlot(nSlot).m_pClip;
        const SAnimationTrack& track = pClip->GetTracks()[size_t(m_pTemplate->GetTrack(nSlot, nNode))];
        int nKey = CModelAnimation::GetKeyIndex(track, pClip->GetLength(), pStates[nSlot].m_fTime);
        return track.m_aKeys[size_t(nKey)];
    };

    // Only a weight of exactly 1 takes this shortcut; 0.999 goes through the blend below.
    if (node.m_afWeight[0] == 1.0f)
    {
        const GeometryFormat::SAnimationKey& key = getKey(node.m_anSlot[0]);
        SQuaternion q{key.m_afRotation[0], key.m_afRotation[1], key.m_afRotation[2], key.m_afRotation[3]};
        out = SMatrix34::FromQuaternion(q, key.m_vTranslation);
        return;
    }
    const SMeshNode& rest = m_pTemplate->GetSkeletonMesh()->GetNodes()[size_t(nNode)];
    if (node.m_fRestWeight == 1.0f)
    {
        out = rest.m_mRest;
        return;
    }

    // Weighted sum of the quaternions, each taken on the side of the running sum (q and -q are the
    // same rotation); the sum is not normalised, the matrix divides by its squared length.
    float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    CVector3 p;
    auto add = [&](const float* pRotation, const CVector3& vTranslation, float fWeight)
    {
        float fDot = q[0] * pRotation[0] + q[1] * pRotation[1] + q[2] * pRotation[2] + q[3] * pRotation[3];
        // With a running sum of (0, 0, 0, 0.5), adding (0, 0, 0, -1) at weight 0.5 has a dot
        // product of -0.5, so the sign flips and w becomes 1 instead of cancelling to 0. The first
        // contribution meets a zero sum and keeps its own sign.
        float fSign = fDot >= 0.0f ? fWeight : -fWeight;
        for (int i = 0; i < 4; ++i)
            q[i] += fSign * pRotation[i];
        // Unlike the rotation, the translation is never divided by the total, so the weights have
        // to add up to 1: a total of 0.75 would leave the node at three quarters of its offset.
        p += vTranslation * fWeight;
    };
    for (int c = 0; c < SModelNodeState::CONTRIBUTIONS && node.m_afWeight[c] != 0.0f; ++c)
    {
        const GeometryFormat::SAnimationKey& key = getKey(node.m_anSlot[c]);
        add(key.m_afRotation, key.m_vTranslation, node.m_afWeight[c]);
    }
    if (node.m_fRestWeight != 0.0f)
    {
        const float afRest[4] = {rest.m_qRestRotation.x, rest.m_qRestRotation.y, rest.m_qRestRotation.z,
                                 rest.m_qRestRotation.w};
        add(afRest, rest.m_vRestTranslation, node.m_fRestWeight);
    }

    float fLength2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (fLength2 <= 0.0f)
    {
        // Contributions that cancel out have no rotation to give.
        out.SetIdentity();
        out.m[0][3] = p.x;
        out.m[1][3] = p.y;
        out.m[2][3] = p.z;
        return;
    }
    // Dividing here saves a square root. For q = (0, 0, 1, 1) the squared length is 2 and s is 1,
    // which gives m00 = 0, m01 = -1, m10 = 1 and m11 = 0, a quarter turn about z.
    const float s = 2.0f / fLength2;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    out.m[0][0] = 1.0f - s * (y * y + z * z);
    out.m[0][1] = s * (x * y - z * w);
    out.m[0][2] = s * (x * z + y * w);
    out.m[1][0] = s * (x * y + z * w);
    out.m[1][1] = 1.0f - s * (x * x + z * z);
    out.m[1][2] = s * (y * z - x * w);
    out.m[2][0] = s * (x * z - y * w);
    out.m[2][1] = s * (y * z + x * w);
    out.m[2][2] = 1.0f - s * (x * x + y * y);
    out.m[0][3] = p.x;
    out.m[1][3] = p.y;
    out.m[2][3] = p.z;
}

const SMatrix34* CModel::FindAttachmentMatrix(int nBoneId)
{
    if (nBoneId == 0)
        return nullptr;
    int nNode = m_pTemplate->FindBoneNode(nBoneId);
    if (nNode < 0)
    {
        if (nBoneId != BONE_CENTER)
            return nullptr;
        nNode = 0;
    }
    return &GetNodeMatrix(nNode);
}

bool CModel::GetAttachmentMatrix(int nBoneId, CMatrix4* pOut)
{
    const SMatrix34* pWorld = FindAttachmentMatrix(nBoneId);
    if (pWorld == nullptr)
        return false;
    // A null pOut merely asks whether the bone can be found, though the node's matrix is still
    // brought up to date.
    if (pOut != nullptr)
        *pOut = pWorld->ToMatrix4();
    return true;
}

bool CModel::GetAttachmentMatrixRelative(int nBoneId, CMatrix4& out)
{
    CMatrix4 mAttachment;
    if (!GetAttachmentMatrix(nBoneId, &mAttachment))
        return false;
    CMatrix4 mRoot = GetNodeMatrix(0).ToMatrix4();
    MatrixMultiplyInverseRigid(out, mAttachment, mRoot);
    return true;
}

int CModel::GetPartBoneMatrices(const SMeshPart& part, SMatrix34* pOut, int nMax)
{
    int nCount = 0;
    for (uint16_t nNode : part.m_anPalette)
    {
        if (nCount >= nMax)
            break;
        // A mesh of another level may name nodes the skeleton lacks: those stay at the bind pose.
        if (int(nNode) < m_pTemplate->GetNodeCount())
            pOut[nCount] = GetNodeSkinMatrix(nNode);
        else
            pOut[nCount].SetIdentity();
        // Counted for an identity entry too, so that entry i of pOut belongs to palette entry i:
        // with 40 nodes, the palette 3, 90, 4 gives skin 3, identity, skin 4. A palette longer
        // than nMax is cut off.
        ++nCount;
    }
    return nCount;
}

void CModel::SetOpacity(float fOpacity)
{
    // A fade that stops at 0.99995, or overshoots to 1.2, ends at exactly 1. There is no lower
    // limit, so callers keep the value from going below 0.
    m_fOpacity = fOpacity > 0.9999f ? 1.0f : fOpacity;
}

void CModel::ReleaseTextures()
{
    if (m_pSubstitutedTexture != nullptr)
        m_pSubstitutedTexture->Release();
    if (m_pSubstituteTexture != nullptr)
        m_pSubstituteTexture->Release();
    // Cleared because SetTeamTextures may return without loading new ones, and the destructor
    // releases whatever is still set.
    m_pSubstitutedTexture = nullptr;
    m_pSubstituteTexture = nullptr;
}

void CModel::SetTeamTextures(const char* pszSubstituted, const char* pszSubstitute)
{
    // The names are stored even when there is no wrapper to load from; both texture pointers are
    // then left null.
    m_strSubstitutedTexture = pszSubstituted;
    m_strSubstituteTexture = pszSubstitute;
    ReleaseTextures();
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    // An empty name would come back as the default texture and substitute every part that uses it.
    if (!m_strSubstitutedTexture.IsEmpty())
        m_pSubstitutedTexture = pWrapper->LoadTexture(m_strSubstitutedTexture.GetString());
    if (!m_strSubstituteTexture.IsEmpty())
        m_pSubstituteTexture = pWrapper->LoadTexture(m_strSubstituteTexture.GetString());
}

const uint8_t* CModel::GetFootprintData(int& nSize) const
{
    // Set before the mesh is looked up, so the early return hands back null together with a size
    // of 0.
    nSize = 0;
    const CModelMesh* pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
    if (pMesh == nullptr)
        return nullptr;
    nSize = pMesh->GetFootprintSize();
    return pMesh->GetFootprintData();
}

void CModel::FreeSkinnedPositions()
{
    delete[] m_pSkinnedPositions;
    m_pSkinnedPositions = nullptr;
    m_nSkinnedPositions = 0;
    // The valid flag has to fall with the array, or a later pick could take the missing positions
    // for current ones.
    m_bSkinnedPositionsValid = false;
}
