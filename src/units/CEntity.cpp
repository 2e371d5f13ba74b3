#include "units/CEntity.h"

#include "core/CRecordSlab.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "effects/WorldEvents.h"
#include "landscape/CLandscape.h"
#include "render/CEntityShadow.h"
#include "render/CModel.h"
#include "render/CModelManager.h"
#include "render/CModelTemplate.h"
#include "render/RenderServices.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "things/GridPrefetch.h"
#include "things/Prefetch.h"
#include "things/WorldLinks.h"
#include "units/CAIInfo.h"
#include "units/CCarPhysics.h"
#include "units/CCradle.h"
#include "units/CEntityVector.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/EntityDescription.h"
#include "units/EntityOwners.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace
{
[[maybe_unused]] constexpr int SHADOW_STATIC = 1;
constexpr int SHADOW_DYNAMIC = 2;
// The parts of a model record that its update reads first: the instance's update fields, which
// CModel keeps in its first 96 bytes, and the first animation states.
constexpr size_t MODEL_HEAD_BYTES = 96;
constexpr size_t MODEL_STATE_BYTES = 128;

constinit CRecordSlab g_EntitySlab(sizeof(CEntity), alignof(CEntity));

// Every placement runs this: the rows are read in place rather than copied out one call each.
CVector3 ToWorld(const CVector3& vLocal, const CMatrix3& m)
{
    return CVector3(m.m00 * vLocal.x + m.m10 * vLocal.y + m.m20 * vLocal.z,
                    m.m01 * vLocal.x + m.m11 * vLocal.y + m.m21 * vLocal.z,
                    m.m02 * vLocal.x + m.m12 * vLocal.y + m.m22 * vLocal.z);
}

// The model's box as a centre and half extents in the entity's frame; a unit box about the origin
// without a model or with an empty box.
void ComputeModelBox(CModel* pModel, CVector3& vCentre, CVector3& vExtents)
{
    vCentre = CVector3(0.0f, 0.0f, 0.0f);
    vExtents = CVector3(1.0f, 1.0f, 1.0f);
    if (pModel == nullptr)
        return;
    SBoundingBox box;
    pModel->ComputeBoundingBox(box);
    if (box.m_vMin.x > box.m_vMax.x)
        return;
    vCentre = (box.m_vMin + box.m_vMax) * 0.5f;
    vExtents = (box.m_vMax - box.m_vMin) * 0.5f;
}
} // namespace

CEntity::CEntity()
    : m_dwId(0), m_nType(-1), m_dwEntityFlags(0), m_nOwner(-1), m_vOrigin(0.0f, 0.0f, 0.0f),
      m_bExplicitRadius(0), m_fRadius(0.0f), m_fTopZ(0.0f), m_fBottomZ(0.0f), m_nCurrentModel(0),
      m_pBrain(nullptr), m_pContourMaps(nullptr), m_pSoul(nullptr), m_pClientHealth(nullptr),
      m_pClientBrain(nullptr), m_pAuthor(nullptr), m_pParts(nullptr), m_pAIInfo(nullptr), m_pCradle(nullptr),
      m_pPhysics(nullptr), m_pUpgradeState(nullptr), m_apShadows{}, m_nFootprintRevision(0),
      m_nFootprintBuiltRevision(0), m_nPlacementRevision(0), m_nBoundsQuadRevision(-1), m_fOriginHeight(0.0f),
      m_wResourceQuantity(0), m_wSentResourceQuantity(0), m_pBoundsQuad(new float[8]), m_nLastOwner(-1),
      m_nParentBone(-1), m_nOwnBone(-1), m_fBricksBuilt(0.0f), m_byTeamSlot(TEAM_SLOT_OWNER),
      m_nSelectionGroup(0), m_nUnitGroup(0), m_pRallyPoint(nullptr), m_pfClientSightRange(nullptr),
      m_pClientAIInfo(nullptr), m_dNextNetRefresh(0.0),
      m_vReceivedPos(0.0f, 0.0f, 0.0f), m_qReceivedRot{0.0f, 0.0f, 0.0f, 1.0f}, m_dPrevReceiveTime(0.0),
      m_dReceiveTime(0.0)
{
    m_dwClassBits |= cbENTITY;
    std::fill(m_pBoundsQuad, m_pBoundsQuad + 8, -1.0f);
}

void* CEntity::operator new(size_t nBytes)
{
    return g_EntitySlab.New(nBytes);
}

void CEntity::operator delete(void* pEntity, size_t)
{
    g_EntitySlab.Delete(pEntity);
}

CEntity::~CEntity()
{
    // The life effects went with the entity's other children when it was destroyed.
    delete[] m_pBoundsQuad;
    delete[] m_pRallyPoint;
    delete m_pBrain;
    delete m_pClientBrain;
    DeleteSoul();
    delete m_pAIInfo;
    DeleteContourMaps();
    delete m_pCradle;
    delete m_pUpgradeState;
    DeletePhysics();
    // Destroying the entity destroyed its shadows with its other children; what is left here is
    // only the references.
    for (CEntityShadow*& pShadow : m_apShadows)
    {
        ReleaseRef(pShadow);
        pShadow = nullptr;
    }
    ReleaseModels();
    if (m_dwId != 0 && g_GameTables.m_pThingRegistry != nullptr)
        g_GameTables.m_pThingRegistry->RemoveEntity(m_dwId);
    EntityOwners::Forget(this, m_nOwner);
    delete m_pfClientSightRange;
    delete m_pClientAIInfo;
    delete m_pClientHealth;
    delete m_pParts;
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
    return DescriptionOf(*this);
}

bool CEntity::SetType(int nType)
{
    m_nType = nType;
    LifeChanges::Note();
    m_dwEntityFlags &= ~(efDYNAMIC_SHADOW | efAMBIENT_LIGHT_ONLY);
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr)
        return false;
    if (pDescription->m_nShadowType == SHADOW_DYNAMIC)
        m_dwEntityFlags |= efDYNAMIC_SHADOW;
    if (pDescription->m_bAmbientLightOnly)
        m_dwEntityFlags |= efAMBIENT_LIGHT_ONLY;
    return true;
}

bool CEntity::CreateModels(int nType)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pDescription =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nType) : nullptr;
    CModelManager* pManager = g_pModelManager;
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
    ComputeModelBox(GetCurrentModel(), vCentre, vExtents);
}

int CEntity::GetUpdatePeriod()
{
    // A falling unit is stepped often, so that its fall plays smoothly and its death ends on time.
    if (m_pSoul != nullptr && m_pSoul->m_bDeathPending && !m_pSoul->m_bDeathDone)
        return prTENTH;
    if (const IUnitBrain* pAI = GetBrain())
        return pAI->GetUpdatePeriodRow();
    if ((m_dwEntityFlags & efFAST_UPDATE) != 0 || m_nSelectionGroup != 0)
        return prTENTH;
    return prFOUR_SECONDS;
}

void CEntity::PrefetchForUpdate(int nStage) const
{
    // Stage 0: the grid entry, the entity's update fields past its head and the current model's
    // own record (the model's place lies in the head); stage 1: the model's first animation states
    // and its root node, which every move rewrites. An update goes on to stage 2: the AI record's
    // head and the life, which the rest of the entity points to, and the model's live states;
    // stages 3 to 6: what the AI record leads to, one pointer deeper each stage. From stage 2 to
    // 4, the registrations a move refiles in the main, player and mobile grids, the main grid's a
    // step ahead of the others, whose entries the head's pointers lead to.
    if (nStage >= 2 && nStage <= 4)
    {
        PrefetchGridFiling(m_pGridEntry, nStage - 1);
        PrefetchGridFiling(m_pPlayerGridEntry, nStage - 2);
        PrefetchGridFiling(m_pMobileGridEntry, nStage - 2);
    }
    if (nStage >= 3)
    {
        // Only the AI record is read from here on: the model is not looked up.
        if (m_pBrain != nullptr)
            m_pBrain->PrefetchForUpdate(nStage - 3);
        return;
    }
    const bool bModel = m_nCurrentModel >= 0 && m_nCurrentModel < m_aModels.GetSize();
    const SEntityModel* pEntry = bModel ? &m_aModels[m_nCurrentModel] : nullptr;
    const CModel* pModel = pEntry != nullptr ? pEntry->m_pTemplate->GetInstance(pEntry->m_nSlot) : nullptr;
    switch (nStage)
    {
    case 0:
    {
        Prefetch<sizeof(SGridEntry)>(m_pGridEntry);
        // The update's fields end where the ones it does not read begin, at m_pBoundsQuad.
        const uint8_t* pHead = reinterpret_cast<const uint8_t*>(this);
        const size_t nUpdateBytes = size_t(reinterpret_cast<const uint8_t*>(&m_pBoundsQuad) - pHead);
        Prefetch(pHead + THING_PREFETCH_BYTES, nUpdateBytes - THING_PREFETCH_BYTES);
        if (pModel != nullptr)
            Prefetch<MODEL_HEAD_BYTES>(pModel);
        break;
    }
    case 1:
        if (pModel != nullptr)
        {
            const uint8_t* pBase = reinterpret_cast<const uint8_t*>(pModel);
            Prefetch<MODEL_STATE_BYTES>(pBase + pEntry->m_pTemplate->GetAnimationStateOffset());
            Prefetch<sizeof(SModelNodeState)>(pBase + pEntry->m_pTemplate->GetNodeStateOffset());
        }
        break;
    case 2:
        if (m_pBrain != nullptr)
            Prefetch<IUnitBrain::HEAD_BYTES>(m_pBrain);
        if (m_pSoul != nullptr)
            Prefetch<sizeof(CSoul)>(m_pSoul);
        if (pModel != nullptr)
        {
            const CModelAnimationPrivateData* pStates = pModel->GetSlotStates();
            for (uint64_t qwBits = pModel->GetLiveSlots(); qwBits != 0; qwBits &= qwBits - 1)
                Prefetch<CModelAnimationPrivateData::UPDATE_BYTES>(&pStates[std::countr_zero(qwBits)]);
        }
        break;
    default:
        break;
    }
}

void CEntity::PrefetchLiveness() const
{
    Prefetch<sizeof(m_dwFlags)>(&m_dwFlags);
    Prefetch<sizeof(m_dwEntityFlags)>(&m_dwEntityFlags);
}

CVector3 CEntity::OnGround(CVector3 vPosition)
{
    // Off the map (or with no terrain) the unit keeps its height.
    const CLandscape* pLandscape = g_pWorld != nullptr ? g_pWorld->m_pLandscape : nullptr;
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
    CModel* pModel = GetCurrentModel();
    if (pModel != nullptr)
        pModel->UpdateRootFromOwner();
    CVector3 vCentre, vExtents;
    ComputeModelBox(pModel, vCentre, vExtents);
    const CVector3 vCentreWorld = vPosition + ToWorld(vCentre, mOrientation);
    CThingGrid* pGrid = (m_dwFlags & tfREGISTERED) != 0 ? GetWorldMainGrid() : nullptr;
    CWorld* pWorld = g_pWorld;
    // The world's other grids file the same placement over the same terrain as its main grid: they
    // take the main grid's filing.
    CThingGrid::SFiling filing;
    if (pGrid != nullptr)
    {
        CThingGrid::SFiling mainFiling;
        pGrid->MoveThing(this, &vCentreWorld, &mOrientation, &vExtents,
                         pGrid->GetWorld() == pWorld ? filing : mainFiling);
    }
    else
    {
        m_vPosition = vCentreWorld;
        m_vExtents = vExtents;
    }
    if (pWorld != nullptr)
        pWorld->MoveEntityInGrids(this, m_nOwner, &m_vPosition, &m_mOrientation, &m_vExtents, filing);
    RaisePlacementRevisions();
}

void CEntity::RemoveFromWorld()
{
    WorldEvents::Raise(SUnitRemovedEvent{m_dwId});
    // Leaving the AI map comes with the footprint code.
    CWorld* pWorld = g_pWorld;
    if (m_pBrain != nullptr && pWorld != nullptr && pWorld->m_pUpdateManager != nullptr)
        pWorld->m_pUpdateManager->ChangeAIObjectCount(-1);
    if (pWorld != nullptr)
    {
        pWorld->UnregisterEntityGrids(this);
        // Its footprint and its surfaces leave the navigation maps with it.
        RemoveFromMaps();
        DeleteContourMaps();
    }
    CThing::RemoveFromWorld();
    // Out of the world for good: no player's list needs it any more.
    EntityOwners::Forget(this, m_nOwner);
    LifeChanges::Note();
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
    const SMatrix34* pBone = pModel != nullptr ? pModel->FindAttachmentMatrix(nBone) : nullptr;
    if (pBone == nullptr)
        return false;
    // The pose keeps the node's axes as columns; the entity's frame has them as rows.
    const SMatrix34& m = *pBone;
    vPosition = CVector3(m.m[0][3], m.m[1][3], m.m[2][3]);
    mOrientation.m00 = m.m[0][0], mOrientation.m01 = m.m[1][0], mOrientation.m02 = m.m[2][0];
    mOrientation.m10 = m.m[0][1], mOrientation.m11 = m.m[1][1], mOrientation.m12 = m.m[2][1];
    mOrientation.m20 = m.m[0][2], mOrientation.m21 = m.m[1][2], mOrientation.m22 = m.m[2][2];
    return true;
}

void CEntity::GetModelPlacement(CMatrix3& mRotation, CVector3& vPosition) const
{
    mRotation = m_mOrientation;
    vPosition = m_vOrigin;
}
