#include "units/CEntity.h"

#include "app/CApp.h"
#include "core/CRecordSlab.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "landscape/CLandscape.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "units/CUnitDescriptionManager.h"
#include "units/SUnitDescription.h"
#include "world/CThingGrid.h"
#include "world/CThingRegistry.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"
#include "world/Prefetch.h"
#include "world/WorldLinks.h"

#include <algorithm>

namespace
{
constexpr int SHADOW_STATIC = 1;
constexpr int SHADOW_DYNAMIC = 2;
// The parts of a model record that its update reads first.
constexpr size_t MODEL_HEAD_BYTES = 256;
constexpr size_t MODEL_STATE_BYTES = 128;

constinit CRecordSlab g_EntitySlab(sizeof(CEntity), alignof(CEntity));

CVector3 ToWorld(const CVector3& vLocal, const CMatrix3& mOrientation)
{
    return mOrientation.GetRow(0) * vLocal.x + mOrientation.GetRow(1) * vLocal.y +
           mOrientation.GetRow(2) * vLocal.z;
}
} // namespace

CEntity::CEntity()
    : m_dwId(0), m_nType(-1), m_dwEntityFlags(0), m_nOwner(-1), m_nLastOwner(-1), m_vOrigin(0.0f, 0.0f, 0.0f),
      m_nCurrentModel(0), m_fHitPoints(100.0f), m_fMaxHitPoints(100.0f), m_nExperience(0), m_apShadows{}
{
    m_dwClassBits |= cbENTITY;
}

void* CEntity::operator new(size_t nBytes)
{
    if (nBytes == g_EntitySlab.GetRecordSize())
        if (void* pEntity = g_EntitySlab.Alloc())
            return pEntity;
    return ::operator new(nBytes);
}

void CEntity::operator delete(void* pEntity, size_t)
{
    if (!g_EntitySlab.Free(pEntity))
        ::operator delete(pEntity);
}

CEntity::~CEntity()
{
    // Destroying the entity destroyed its shadows with its other children; what is left here is
    // only the references.
    for (CEntityShadow*& pShadow : m_apShadows)
    {
        ReleaseRef(pShadow);
        pShadow = nullptr;
    }
    ReleaseModels();
    if (m_dwId != 0 && g_pApp != nullptr && g_pApp->m_pThingRegistry != nullptr)
        g_pApp->m_pThingRegistry->RemoveEntity(m_dwId);
}

void CEntity::ReleaseModels()
{
    // Last to first, as they were made.
    for (int i = m_aModels.GetSize() - 1; i >= 0; --i)
        if (CModel* pModel = m_aModels[i].m_pTemplate->GetInstance(m_aModels[i].m_nSlot))
            pModel->Destroy();
    m_aModels.RemoveAll();
}

const SUnitDescription* CEntity::GetDescription() const
{
    const CUnitDescriptionManager* pDescriptions = g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
    return pDescriptions != nullptr ? pDescriptions->GetDescription(m_nType) : nullptr;
}

bool CEntity::SetType(int nType)
{
    m_nType = nType;
    m_dwEntityFlags &= ~(efDYNAMIC_SHADOW | efAMBIENT_LIGHT_ONLY);
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr)
        return false;
    if (pDescription->m_nShadowType == SHADOW_DYNAMIC)
        m_dwEntityFlags |= efDYNAMIC_SHADOW;
    if (pDescription->m_bAmbientLightOnly)
        m_dwEntityFlags |= efAMBIENT_LIGHT_ONLY;
    // Until the life component exists, a type's "Soul" gives the full health; a type without one
    // keeps the least form's 100.
    m_fMaxHitPoints = pDescription->m_pSoul != nullptr ? pDescription->m_pSoul->m_fMaxHP : 100.0f;
    m_fHitPoints = m_fMaxHitPoints;
    return true;
}

void CEntity::Damage(float fAmount, const CVector3&)
{
    if (m_dwEntityFlags & efDEAD)
        return;
    m_fHitPoints -= fAmount;
    if (m_fHitPoints > 0.0f)
        return;
    m_fHitPoints = 0.0f;
    m_dwEntityFlags |= efDEAD;
    if ((m_dwFlags & tfREMOVED) == 0)
        Destroy();
}

void CEntity::Heal(float fAmount)
{
    if (m_dwEntityFlags & efDEAD)
        return;
    m_fHitPoints = std::min(m_fMaxHitPoints, m_fHitPoints + fAmount);
}

bool CEntity::CreateModels(int nType)
{
    const CUnitDescriptionManager* pDescriptions = g_pApp != nullptr ? g_pApp->m_pUnitDescriptions : nullptr;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    CModelManager* pManager = g_pApp != nullptr ? g_pApp->m_pModelManager : nullptr;
    if (pDescription == nullptr || pManager == nullptr || pDescription->m_Model.m_aVariants.empty())
        return false;
    for (const SModelVariant& variant : pDescription->m_Model.m_aVariants)
    {
        CModel* pModel = pManager->CreateModel(&pDescription->m_Model, &variant, this);
        if (pModel == nullptr)
            return false;
        CModelTemplate* pTemplate = pModel->GetTemplate();
        if (m_aModels.Add({pTemplate, pTemplate->GetInstanceIndex(pModel)}) < 0)
        {
            pModel->Destroy();
            return false;
        }
    }
    return true;
}

void CEntity::SetOwnerModelSlot(int nIndex, int nSlot)
{
    if (nIndex >= 0 && nIndex < m_aModels.GetSize())
        m_aModels[nIndex].m_nSlot = nSlot;
}

int CEntity::GetOwnerModelIndex(const CModel* pModel) const
{
    for (int i = 0; i < m_aModels.GetSize(); ++i)
        if (m_aModels[i].m_pTemplate->GetInstance(m_aModels[i].m_nSlot) == pModel)
            return i;
    return -1;
}

CModel* CEntity::GetCurrentModel() const
{
    if (m_nCurrentModel < 0 || m_nCurrentModel >= m_aModels.GetSize())
        return nullptr;
    const SEntityModel& model = m_aModels[m_nCurrentModel];
    return model.m_pTemplate->GetInstance(model.m_nSlot);
}

void CEntity::ComputeBox(CVector3& vCentre, CVector3& vExtents)
{
    vCentre = CVector3(0.0f, 0.0f, 0.0f);
    vExtents = CVector3(1.0f, 1.0f, 1.0f);
    CModel* pModel = GetCurrentModel();
    if (pModel == nullptr)
        return;
    SBoundingBox box;
    pModel->ComputeBoundingBox(box);
    if (box.m_vMin.x > box.m_vMax.x)
        return;
    vCentre = (box.m_vMin + box.m_vMax) * 0.5f;
    vExtents = (box.m_vMax - box.m_vMin) * 0.5f;
}

bool CEntity::Create(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                     bool /*bNoMapAtOnce*/, bool bKeepMovingRef, bool /*bClientIdle*/, bool /*bNoBroadcast*/,
                     bool /*bToGround*/, bool /*bNotStateListed*/)
{
    const bool bHasType = SetType(nType);
    m_dwId = nId;
    if (nId != 0 && g_pApp != nullptr && g_pApp->m_pThingRegistry != nullptr &&
        !g_pApp->m_pThingRegistry->AddEntity(this, nId))
        m_dwId = 0; // an id that is taken stays with its owner
    if (!bHasType)
        return false;
    if (!CreateModels(nType))
    {
        AddToWorld(CVector3(0.0f, 0.0f, 0.0f), mOrientation, CVector3(1.0f, 1.0f, 1.0f), false);
        return false;
    }
    m_vOrigin = vPosition;

    CVector3 vCentre, vExtents;
    ComputeBox(vCentre, vExtents);
    const SUnitDescription* pDescription = GetDescription();
    const bool bStaticShadow = pDescription->m_nShadowType == SHADOW_STATIC;
    AddToWorld(vPosition + ToWorld(vCentre, mOrientation), mOrientation, vExtents, bStaticShadow);

    m_dwEntityFlags &= ~(efHIDDEN | efDEAD);
    m_dwEntityFlags |= efBUILT;

    CModel* pModel = GetCurrentModel();
    pModel->UpdateRootFromOwner();
    // A unit without an AI stands in its idle animation, each from its own phase and at a slightly
    // different pace so that a crowd does not move in step.
    if (pModel->HasAnimation(ANIMATION_IDLE))
    {
        const float fStart = float(NextRandom()) * pModel->GetAnimationLength(ANIMATION_IDLE) / 32768.0f;
        const float fSpeed = 0.95f + float(NextRandom()) * 0.1f / 32767.0f;
        pModel->PlayAnimation(ANIMATION_IDLE, fStart, fSpeed, CModel::pfLOOP);
        pModel->SetAnimationWeight(ANIMATION_IDLE, 1.0f);
    }
    // A static shadow caster is lit at once unless the caller keeps it moving (scenery drops it).
    if (bStaticShadow && !bKeepMovingRef)
        ReleaseMovingRef();
    return true;
}

void CEntity::Update(float fGameDt, float fAppDt)
{
    // A unit without an AI walks where its animation's root motion takes it, along its forward axis.
    if (CModel* pModel = GetCurrentModel())
    {
        const bool bAttached = m_pParent != nullptr;
        float fForward = 0.0f;
        pModel->Update(fGameDt, fAppDt, bAttached ? nullptr : &fForward);
        if (fForward != 0.0f)
            ApplyPlacement(OnGround(m_vOrigin + m_mOrientation.GetRow(0) * fForward), m_mOrientation);
    }
    CThing::Update(fGameDt, fAppDt);
    if (m_dwEntityFlags & efPLACEMENT_DIRTY)
        ApplyPlacement(m_vOrigin, m_mOrientation);
    UpdateShadows();
}

void CEntity::PrefetchForUpdate(int nStage) const
{
    // Stage 0: the grid entry (the model list lies in the entity itself); stage 1: the current
    // model's own record (its head and its animation states), which the list leads to.
    if (nStage == 0)
    {
        Prefetch(m_pGridEntry, sizeof(SGridEntry));
        return;
    }
    if (m_nCurrentModel < 0 || m_nCurrentModel >= m_aModels.GetSize())
        return;
    const SEntityModel& model = m_aModels[m_nCurrentModel];
    const uint8_t* pRecord = reinterpret_cast<const uint8_t*>(model.m_pTemplate->GetInstance(model.m_nSlot));
    if (pRecord == nullptr)
        return;
    Prefetch(pRecord, MODEL_HEAD_BYTES);
    Prefetch(pRecord + model.m_pTemplate->GetAnimationStateOffset(), MODEL_STATE_BYTES);
}

CVector3 CEntity::OnGround(CVector3 vPosition)
{
    // Off the map (or with no terrain) the unit keeps its height.
    const CLandscape* pLandscape =
        g_pApp != nullptr && g_pApp->m_pWorld != nullptr ? g_pApp->m_pWorld->m_pLandscape : nullptr;
    if (pLandscape != nullptr && pLandscape->IsLoaded() && vPosition.x >= 0.0f && vPosition.y >= 0.0f &&
        vPosition.x <= pLandscape->GetMapSize() && vPosition.y <= pLandscape->GetMapSize())
        vPosition.z = pLandscape->GetHeight(vPosition);
    return vPosition;
}

void CEntity::ApplyPlacement(const CVector3& vPosition, const CMatrix3& mOrientation)
{
    m_dwEntityFlags &= ~efPLACEMENT_DIRTY;
    m_vOrigin = vPosition;
    m_mOrientation = mOrientation;
    if (CModel* pModel = GetCurrentModel())
        pModel->UpdateRootFromOwner();
    CVector3 vCentre, vExtents;
    ComputeBox(vCentre, vExtents);
    const CVector3 vCentreWorld = vPosition + ToWorld(vCentre, mOrientation);
    CThingGrid* pGrid = (m_dwFlags & tfREGISTERED) != 0 ? GetWorldMainGrid() : nullptr;
    if (pGrid != nullptr)
        pGrid->MoveThing(this, &vCentreWorld, &mOrientation, &vExtents);
    else
    {
        m_vPosition = vCentreWorld;
        m_vExtents = vExtents;
    }
    if (CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr)
        pWorld->MoveEntityInGrids(this, &m_vPosition, &m_mOrientation, &m_vExtents);
}

void CEntity::SetTeamNumber(int nPlayer)
{
    const int nPrevious = m_nOwner;
    m_nOwner = nPlayer;
    if (CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr)
        pWorld->UpdateEntityGrids(this, nPrevious);
}

void CEntity::RemoveFromWorld()
{
    if (CWorld* pWorld = g_pApp != nullptr ? g_pApp->m_pWorld : nullptr)
    {
        pWorld->UnregisterEntityGrids(this);
        if (m_dwEntityFlags & efAI_MAP_QUEUED)
        {
            m_dwEntityFlags &= ~efAI_MAP_QUEUED;
            pWorld->RemoveFromAIMapQueue(this);
        }
        // Its footprint leaves the navigation maps with it.
        if (m_dwEntityFlags & efIN_AI_MAP)
            pWorld->GetHost()->RemoveFromAIMap(this);
    }
    CThing::RemoveFromWorld();
}

const char* CEntity::GetName()
{
    const SUnitDescription* pDescription = GetDescription();
    return pDescription != nullptr ? pDescription->m_strType.GetString() : "";
}

bool CEntity::GetBonePosition(int nBone, CVector3& vPosition, CMatrix3& mOrientation)
{
    if (nBone == 0)
    {
        vPosition = m_vOrigin;
        mOrientation = m_mOrientation;
        return true;
    }
    CModel* pModel = GetCurrentModel();
    CMatrix4 mBone;
    if (pModel == nullptr || !pModel->GetAttachmentMatrix(nBone, &mBone))
        return false;
    vPosition = CVector3(mBone.m[3][0], mBone.m[3][1], mBone.m[3][2]);
    for (int i = 0; i < 3; ++i)
        mOrientation.SetRow(i, CVector3(mBone.m[i][0], mBone.m[i][1], mBone.m[i][2]));
    return true;
}

void CEntity::GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const
{
    mRotation = m_mOrientation;
    vPosition = m_vOrigin;
}
