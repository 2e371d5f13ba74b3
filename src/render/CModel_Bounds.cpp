// Level of detail, mesh sets and bounding boxes of a model instance: the instance's side of
// CModelLod and ModelBounds.

#include "render/CModel.h"

#include "render/CModelManager.h"
#include "render/CModelMesh.h"
#include "render/CModelOwner.h"
#include "render/CModelTemplate.h"
#include "render/ModelBounds.h"

#include <algorithm>
#include <bit>
#include <cstdint>

void CModel::ComputeExactBounds()
{
    const CModelMesh* pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
    m_ExactBounds = SBoundingBox();
    if (pMesh == nullptr)
        return;
    // The box is in the root's frame and is kept while the pose holds, wherever the model goes.
    // So it is made from the pose alone, the root standing at the origin: taken through the world
    // placement and back, the points would lose low bits that depend on where the model stood
    // when it was made, and two models in one pose at one place could keep different boxes.
    RefreshDirtyPose();
    const int nNodes = m_pTemplate->GetNodeCount();
    SMatrix34 aPose[CModelTemplate::MAX_NODES];
    SMatrix34 aSkin[CModelTemplate::MAX_NODES];
    // Parents come before their children.
    for (int n = 1; n < nNodes; ++n)
    {
        SMatrix34 mLocal;
        ComputeLocalPose(n, mLocal);
        Matrix34Multiply(aPose[n], aPose[m_pTemplate->GetNodeParent(n)], mLocal);
        Matrix34Multiply(aSkin[n], aPose[n], m_pTemplate->GetInverseBind(n));
    }
    m_ExactBounds = ModelBounds::ComputeSkinnedBounds(*pMesh, aSkin, nNodes, SMatrix34());
}

void CModel::ComputeBoundingBox(SBoundingBox& out)
{
    // Only the live slots are read: the others weigh nothing and neither play, fade, follow a
    // master nor wait for a transition, and a unit model has tens of them, each a line or two.
    const int nSlots = m_pTemplate->GetAnimationCount();
    const CModelAnimationPrivateData* pStates = GetAnimationStates();
    int anWeighted[CModelTemplate::MAX_ANIMATIONS];
    int nWeighted = 0;
    bool bPoseMoves = false;
    for (uint64_t qwBits = m_qwLiveSlots; qwBits != 0; qwBits &= qwBits - 1)
    {
        const int i = std::countr_zero(qwBits);
        if (i >= nSlots)
            break;
        const CModelAnimationPrivateData& state = pStates[i];
        if (state.m_fWeight > 0.0f)
            anWeighted[nWeighted++] = i;
        if ((state.m_dwFlags & (asPLAYING | asFADING)) != 0 || state.m_nMasterSlot != -1 ||
            state.m_bHasTransition)
            bPoseMoves = true;
    }

    SBoundingBox merged;
    switch (ModelBounds::MergeSlotBoxes(m_pTemplate->GetAnimationBoxes(m_nMeshSet), anWeighted, nWeighted,
                                        m_fScale, bPoseMoves, merged))
    {
    case ModelBounds::BOX_EXACT:
        if ((m_dwFlags & mfEXACT_BOUNDS) == 0)
        {
            ComputeExactBounds();
            m_dwFlags |= mfEXACT_BOUNDS;
        }
        out = m_ExactBounds;
        return;
    case ModelBounds::BOX_ANIMATIONS:
        m_dwFlags &= ~mfEXACT_BOUNDS;
        out = merged;
        return;
    case ModelBounds::BOX_HEADER:
        break;
    }
    m_dwFlags &= ~mfEXACT_BOUNDS;
    const CModelMesh* pMesh = m_pTemplate->GetLevels(m_nMeshSet)[0].m_pMesh;
    out = pMesh != nullptr ? ModelBounds::GetHeaderBox(*pMesh, m_fScale) : SBoundingBox();
}

CModelMesh* CModel::SelectLod()
{
    const CModelManager* pManager = m_pTemplate->GetManager();
    const SLevelOfDetail* pLevels = m_pTemplate->GetLevels(m_nMeshSet);
    const int nLevels = m_pTemplate->GetLevelCount(m_nMeshSet);
    if (pManager->m_bDisableLod)
        return pLevels[0].m_pMesh;

    if (m_pOwner != nullptr)
        if (const CModel* pParent = m_pOwner->GetParentModel())
        {
            const CModelTemplate* pParentTemplate = pParent->GetTemplate();
            if (CModelLod::HidesChildren(pParent->m_Lod.m_pMesh,
                                         pParentTemplate->GetLevels(pParent->m_nMeshSet),
                                         pParentTemplate->GetLevelCount(pParent->m_nMeshSet)))
                return nullptr;
        }

    CMatrix3 mRotation;
    CVector3 vPosition;
    if (m_pOwner != nullptr)
        m_pOwner->GetModelPlacement(mRotation, vPosition);
    SLodView view;
    pManager->GetLodView(vPosition, view);
    int nLevel = CModelLod::SelectLevel(pLevels, nLevels, view, m_Lod.m_fCameraDistance);
    return nLevel >= 0 ? pLevels[nLevel].m_pMesh : nullptr;
}

void CModel::UpdateLod(CModelMesh*& pMesh, float& fOpacity, CModelMesh*& pPrevMesh, float& fPrevOpacity)
{
    const CModelManager* pManager = m_pTemplate->GetManager();
    const double dGameTime = pManager->GetGameTime();
    if (m_Lod.IsStepDue(dGameTime))
        m_Lod.Step(dGameTime, SelectLod(), pManager->GetLodBlendRate());
    SLodDraw draw;
    m_Lod.GetDraw(m_fOpacity, draw);
    pMesh = draw.m_pMesh;
    fOpacity = draw.m_fOpacity;
    pPrevMesh = draw.m_pPrevMesh;
    fPrevOpacity = draw.m_fPrevOpacity;
}

bool CModel::SetMeshSet(int nMeshSet, float fTime)
{
    if (nMeshSet < 0 || nMeshSet >= m_pTemplate->GetMeshSetCount())
        return false;
    if (nMeshSet == m_nMeshSet)
        return true;
    if (m_pOwner != nullptr)
        m_pOwner->OnMeshSetChanged(nMeshSet);
    m_nMeshSet = nMeshSet;
    m_Lod.SwitchTo(SelectLod(), fTime, m_pTemplate->GetManager()->GetGameTime());
    FreeSkinnedPositions();
    m_dwFlags &= ~mfEXACT_BOUNDS;
    if (m_pOwner != nullptr)
        m_pOwner->MarkPlacementDirty();
    return true;
}

bool CModel::MeshSetsShareGeometry(int nFirst, int nSecond) const
{
    const int nSets = m_pTemplate->GetMeshSetCount();
    if (nFirst < 0 || nFirst >= nSets || nSecond < 0 || nSecond >= nSets)
        return false;
    return m_pTemplate->GetLevels(nFirst)[0].m_pMesh == m_pTemplate->GetLevels(nSecond)[0].m_pMesh;
}

void CModel::FormatDebugInfo(CStr& out)
{
    const SLevelOfDetail* pLevels = m_pTemplate->GetLevels(m_nMeshSet);
    const int nLevels = m_pTemplate->GetLevelCount(m_nMeshSet);
    int nLevel = -1;
    for (int i = 0; i < nLevels; ++i)
        if (m_Lod.m_pMesh != nullptr && pLevels[i].m_pMesh == m_Lod.m_pMesh)
        {
            nLevel = i;
            break;
        }
    CMatrix3 mRotation;
    CVector3 vPosition;
    if (m_pOwner != nullptr)
        m_pOwner->GetModelPlacement(mRotation, vPosition);
    SLodView view;
    m_pTemplate->GetManager()->GetLodView(vPosition, view);
    CModelLod::FormatDebugInfo(out, m_Lod.m_fCameraDistance, nLevel, pLevels, nLevels, view);
}
