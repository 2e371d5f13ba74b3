// Creation of a unit from its type, its owner and team colours, its AI and attached units, and
// hanging it at another thing's bone.

#include "units/CEntity.h"

#include "core/AppHost.h"
#include "core/GameSession.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "core/SBoundingBox.h"
#include "effects/WorldEvents.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "things/CUpdateManager.h"
#include "units/CAIInfo.h"
#include "units/CCradle.h"
#include "units/CEntityVector.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr int SHADOW_STATIC = 1;
constexpr float DEGREES_PER_RADIAN = 57.29578f;

CWorld* GetWorld()
{
    return g_pWorld;
}

double GetGameTime()
{
    const CStateClock* pState = GetRunningState();
    return pState != nullptr ? pState->GetGameTime() : 0.0;
}

bool HasAIName(const SUnitDescription& description)
{
    return !(description.m_strAI == "None");
}

CVector3 ToWorld(const CVector3& vLocal, const CMatrix3& mOrientation)
{
    return mOrientation.GetRow(0) * vLocal.x + mOrientation.GetRow(1) * vLocal.y +
           mOrientation.GetRow(2) * vLocal.z;
}

// Whether the type makes its AI links at creation: production, berths, labs or a gate.
bool NeedsAIInfoAtOnce(const SUnitDescription& description)
{
    return description.m_pFactory != nullptr || !description.m_aBerths.empty() ||
           description.m_ExplosiveLab.m_Product.m_fFramePutting != -1.0f ||
           description.m_LadderLab.m_Product.m_fFramePutting != -1.0f || description.m_fGateWide > 0.0f;
}
} // namespace

bool CEntity::IsNetHost()
{
    return IsSessionHost();
}

bool CEntity::Create(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                     const SCreateOptions& options, CSoul* pSoul)
{
    return Create(nType, nId, vPosition, mOrientation, options.m_bNoMapAtOnce, false, pSoul, false,
                  options.m_bKeepMoving, false, options.m_bClientIdle, options.m_bNoBroadcast,
                  options.m_bToGround, options.m_bNotStateListed);
}

bool CEntity::Create(int nType, uint32_t nId, const CVector3& vPosition, const CMatrix3& mOrientation,
                     bool bNoMapAtOnce, bool, CSoul* pSoul, bool, bool bKeepMoving, bool, bool bClientIdle,
                     bool bNoBroadcast, bool bToGround, bool bNotStateListed)
{
    const bool bClient = IsSessionClient();

    // 1. Type and id. The type is judged before the id is filed: filing moves the registry's id
    // counter past the id, and a refused unit (a host's message naming no type) must change
    // nothing. An id that another thing holds stays with it: this one goes without.
    const bool bHasType = SetType(nType);
    const SUnitDescription* pDescription = GetDescription();
    if (!bHasType || pDescription == nullptr)
        return false;
    // A type whose AI no brain describes is refused before anything is made or sent.
    if (HasAIName(*pDescription) && !g_UnitBrainMaker.pfnCheckBrain(pDescription))
        return false;
    m_dwId = nId;
    if (nId != 0 && g_GameTables.m_pThingRegistry != nullptr &&
        !g_GameTables.m_pThingRegistry->AddEntity(this, nId))
        m_dwId = 0;

    // 2. Models; without them the thing still enters the world so that the caller can destroy it.
    if (!CreateModels(nType))
    {
        AddToWorld(CVector3(0.0f, 0.0f, 0.0f), mOrientation, CVector3(1.0f, 1.0f, 1.0f), false);
        return false;
    }
    CModel* pModel = GetCurrentModel();
    const bool bModelIdle = pModel != nullptr && pModel->HasAnimation(ANIMATION_IDLE);

    // 3. A client's unit starts where the host placed it.
    if (bClient && m_dwId != 0)
    {
        m_vReceivedPos = vPosition;
        const SQuaternion q = QuaternionFromMatrix(mOrientation);
        m_qReceivedRot[0] = q.x;
        m_qReceivedRot[1] = q.y;
        m_qReceivedRot[2] = q.z;
        m_qReceivedRot[3] = q.w;
        m_dReceiveTime = m_dPrevReceiveTime = GetGameTime();
    }
    // 4. The host tells its clients.
    if (m_dwId != 0 && !bNoBroadcast)
        WorldEvents::Raise(SUnitCreatedEvent{m_nType, m_dwId, vPosition, mOrientation,
                                             bNoMapAtOnce || bKeepMoving,
                                             !HasAIName(*pDescription) && bModelIdle, bToGround});

    // 5. to 7. Placement and the components the host keeps.
    m_vOrigin = vPosition;
    m_mOrientation = mOrientation;
    if (!bClient)
    {
        if (pSoul != nullptr)
        {
            m_pSoul = pSoul;
            pSoul->SetOwner(this);
            LifeChanges::Note();
        }
        else if (pDescription->m_pSoul != nullptr)
            CreateSoul();
        if (pDescription->m_pCradle != nullptr)
            m_pCradle = new CCradle(this);
        if (NeedsAIInfoAtOnce(*pDescription))
            GetAIInfo();
    }

    // 8. The box.
    CVector3 vCentre, vExtents;
    ComputeBox(vCentre, vExtents);
    m_vExtents = vExtents;
    m_vPosition = vPosition + ToWorld(vCentre, mOrientation);
    ComputeRadius();
    UpdateHeights();

    // 9. A client sees as far as the AI description lets it; the tables give no range yet.
    if (bClient && m_pfClientSightRange == nullptr)
        m_pfClientSightRange = new float(0.0f);

    // 10. and 11. A unit whose AI no brain describes is refused before it enters the world.
    if (!CreateAI(pDescription, vPosition, mOrientation))
        return false;
    const bool bStaticShadow = pDescription->m_nShadowType == SHADOW_STATIC;
    AddToWorld(vPosition + ToWorld(vCentre, mOrientation), mOrientation, vExtents, bStaticShadow);

    // 12. and 13. The footprint is rebuilt on first use; a created unit is built and alive.
    UpdateHeights();
    m_nFootprintRevision = 1;
    m_wResourceQuantity = m_wSentResourceQuantity = static_cast<uint16_t>(pDescription->m_nResourceQuantity);
    m_fBricksBuilt = pDescription->m_fBricksToBuild;
    m_dwEntityFlags &= ~(efHIDDEN | efDEAD);
    m_dwEntityFlags |= efBUILT;

    // 14. to 16. The model stands on the entity and its walkable surfaces get their maps; the AI
    // map takes the footprint from the spawner; a car gets its wheels.
    pModel->UpdateRootFromOwner();
    UpdateContourMaps(false);
    UpdateModelStage(true);
    if (pDescription->m_strType == PHYSICS_TYPE)
        CreatePhysics();

    // 17. A unit without an AI stands in its idle animation, each from its own phase and at a
    // slightly different pace so that a crowd does not move in step.
    if ((m_dwId == 0 || !bClient || bClientIdle) && m_pBrain == nullptr && m_pClientBrain == nullptr &&
        bModelIdle)
    {
        const float fStart = float(NextRandom()) * pModel->GetAnimationLength(ANIMATION_IDLE) / 32768.0f;
        const float fSpeed = 0.95f + float(NextRandom()) * 0.1f / 32767.0f;
        pModel->PlayAnimation(ANIMATION_IDLE, fStart, fSpeed, CModel::pfLOOP);
        pModel->SetAnimationWeight(ANIMATION_IDLE, 1.0f);
    }

    // 18. The effects of the unit's life; attached units; turrets start level.
    StartEventEffects(ANIMATION_LIFE_EFFECT, -1, nullptr, nullptr);
    CreateAttachedUnits();
    if (m_pBrain != nullptr)
        m_pBrain->InitTurrets();

    // 20. A static shadow caster is lit at once unless the caller keeps it moving.
    if ((m_dwFlags & tfSHADOW_CASTER) != 0 && bStaticShadow && !bKeepMoving)
        ReleaseMovingRef();

    // 21. and 22.
    ApplyTeamColours();
    if (bClient && m_dwId != 0 && bToGround)
    {
        const CVector3 vLowered = m_vOrigin - m_mOrientation.GetRow(2) * pModel->GetBaseOffset();
        ApplyPlacement(vLowered, m_mOrientation);
        m_vReceivedPos = vLowered;
    }

    // 23. The host's lists of what it sends every frame and what it refreshes.
    if (m_dwId != 0)
        WorldEvents::Raise(SUnitReadyEvent{this, !(bNotStateListed && bStaticShadow),
                                           m_wResourceQuantity != 0 || HasAI() || m_pAIInfo != nullptr ||
                                               m_pUpgradeState != nullptr || m_pCradle != nullptr ||
                                               m_pSoul != nullptr});
    return true;
}

void CEntity::ComputeRadius()
{
    const SUnitDescription* pDescription = GetDescription();
    CModel* pModel = GetCurrentModel();
    SBoundingBox box;
    box.m_vMin = CVector3(0.0f, 0.0f, 0.0f);
    box.m_vMax = CVector3(0.0f, 0.0f, 0.0f);
    if (pModel != nullptr)
        pModel->ComputeBoundingBox(box);
    if (box.m_vMin.x > box.m_vMax.x)
        box.m_vMin = box.m_vMax = CVector3(0.0f, 0.0f, 0.0f);
    const float fHalfX = (box.m_vMax.x - box.m_vMin.x) * 0.5f;
    const float fHalfY = (box.m_vMax.y - box.m_vMin.y) * 0.5f;
    const bool bInMap = pDescription != nullptr && pDescription->m_bAISetIntoMap != 0;
    if (pDescription != nullptr && !bInMap)
    {
        if (pDescription->m_fRadius2DCollision != -1.0f)
        {
            m_bExplicitRadius = 1;
            m_fRadius = pDescription->m_fRadius2DCollision;
            return;
        }
        if (fHalfY * 2.5f >= fHalfX && HasAIName(*pDescription))
        {
            m_bExplicitRadius = 1;
            m_fRadius = fHalfY;
            return;
        }
    }
    m_bExplicitRadius = 0;
    const CVector3 vCentre = (box.m_vMin + box.m_vMax) * 0.5f;
    m_fRadius = std::sqrt(vCentre.x * vCentre.x + vCentre.y * vCentre.y + vCentre.z * vCentre.z) +
                (fHalfX > fHalfY ? fHalfX : fHalfY);
}

void CEntity::UpdateHeights()
{
    const CVector3 r0 = m_mOrientation.GetRow(0), r1 = m_mOrientation.GetRow(1),
                   r2 = m_mOrientation.GetRow(2);
    const float fHalf =
        std::fabs(r2.z * m_vExtents.z) + std::fabs(r1.z * m_vExtents.y) + std::fabs(r0.z * m_vExtents.x);
    m_fTopZ = m_vPosition.z + fHalf;
    m_fBottomZ = m_vPosition.z - fHalf;
    m_fOriginHeight = m_vOrigin.z - m_fBottomZ;
}

bool CEntity::CreateAI(const SUnitDescription* pDescription, const CVector3& vPosition,
                       const CMatrix3& mOrientation)
{
    if (pDescription == nullptr || !HasAIName(*pDescription))
        return true;
    const CVector3 vForward = mOrientation.GetRow(0);
    const float fHeading = std::atan2(vForward.y, vForward.x) * DEGREES_PER_RADIAN;
    if (IsSessionClient())
    {
        if (GetSessionNetworkSpeed() != 1 || m_pClientBrain != nullptr)
            return true;
        m_pClientBrain = g_UnitBrainMaker.pfnMake(this);
        CVector3 vPlace = vPosition;
        if (!m_pClientBrain->Init(pDescription, vPlace, fHeading))
        {
            delete m_pClientBrain;
            m_pClientBrain = nullptr;
            return false;
        }
        return true;
    }
    if (m_pBrain != nullptr)
        return true;
    m_pBrain = g_UnitBrainMaker.pfnMake(this);
    CVector3 vPlace = vPosition;
    if (!m_pBrain->Init(pDescription, vPlace, fHeading))
    {
        delete m_pBrain;
        m_pBrain = nullptr;
        return false;
    }
    CWorld* pWorld = GetWorld();
    if (pWorld != nullptr && pWorld->m_pUpdateManager != nullptr &&
        !(g_pAppHost != nullptr && g_pAppHost->IsLoadingSavedGame()))
        pWorld->m_pUpdateManager->ChangeAIObjectCount(1);
    return true;
}

CAIInfo* CEntity::GetAIInfo()
{
    if (IsNetClient())
        return nullptr;
    if (m_pAIInfo == nullptr)
    {
        m_pAIInfo = new CAIInfo(this);
        m_pAIInfo->Init();
    }
    return m_pAIInfo;
}

void CEntity::SetAuthor(CEntity* pAuthor)
{
    AddRefTo(pAuthor);
    ReleaseRef(m_pAuthor);
    m_pAuthor = pAuthor;
}

void CEntity::AddPart(CEntity* pPart)
{
    if (pPart == nullptr)
        return;
    if (m_pParts == nullptr)
        m_pParts = new CEntityVector;
    m_pParts->AddUnique(pPart);
    m_dwEntityFlags |= efHAS_PARTS;
}
