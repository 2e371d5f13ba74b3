#include "units/CEntity.h"

#include "effects/WorldEvents.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CEntityVector.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/IUnitBrain.h"
#include "units/SClientAIInfo.h"
#include "units/SUnitDescription.h"
#include "units/UnitClasses.h"
#include "world/CGameTables.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float BRICKS_EPSILON = 0.0001f;
constexpr float QUARTER_TURN = 1.5707964f;

// A rider taken off for the change, and the bone it stood at.
struct SRider
{
    CEntity* m_pEntity; // counted while remembered
    int32_t m_nBone;
};

bool IsWallPieceClass(int nClass)
{
    return nClass >= ucWALLLIGHT && nClass <= ucWALLTOWER;
}

// The box centre's height above the ground plus the model's base offset: what a type change keeps.
float HeightSum(const CEntity& entity)
{
    const CModel* pModel = entity.GetCurrentModel();
    const float fBase = pModel != nullptr ? pModel->GetBaseOffset() : 0.0f;
    return entity.m_vPosition.z - CEntity::OnGround(entity.m_vPosition).z + fBase;
}

// The new construction progress: a finished building (or a type without construction) is finished
// in the new type too; a half-built one keeps its share.
float RescaleBricks(float fBricks, float fOldToBuild, float fNewToBuild)
{
    if (std::fabs(fOldToBuild) < BRICKS_EPSILON || std::fabs(fBricks - fOldToBuild) < BRICKS_EPSILON)
        return fNewToBuild;
    return fBricks * fNewToBuild / fOldToBuild;
}
} // namespace

bool CEntity::ChangeUnitType(int nNewType, int nTeamValue, uint32_t dwClientId)
{
    // 1.
    if (nNewType == m_nType)
        return true;
    // The new type is checked before anything is undone: a type without a description or a model
    // to make would leave a unit without models in the world.
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUnitDescription* pNew =
        pDescriptions != nullptr ? pDescriptions->GetDescription(nNewType) : nullptr;
    if (pNew == nullptr || pNew->m_Model.m_aVariants.empty())
        return false;

    // 2.
    const SUnitDescription* pOld = GetDescription();
    const int nOldClass = pOld != nullptr ? pOld->m_nUnitClass : ucNONE;
    const float fOldToBuild = pOld != nullptr ? pOld->m_fBricksToBuild : 0.0f;
    const int nOldType = m_nType;
    const int nOldOwner = m_nOwner;
    const float fOldSum = HeightSum(*this);

    // 3. Riders step off and are put back after the change.
    std::vector<SRider> aRiders;
    {
        std::vector<CEntity*> aChildren;
        for (int i = 0; i < m_aChildren.GetSize(); ++i)
            if (m_aChildren[i]->HasClassBits(cbENTITY))
                aChildren.push_back(static_cast<CEntity*>(m_aChildren[i]));
        for (CEntity* pChild : aChildren)
            if (pChild->HasAI())
            {
                pChild->AddRef();
                aRiders.push_back({pChild, pChild->m_nParentBone});
                pChild->Detach(false);
            }
    }
    // 4.
    if (!HasAI())
        SetTeamNumber(-1);
    // 5. What hangs on the old model without a mind of its own goes with it.
    {
        std::vector<CAgent*> aRest;
        for (int i = 0; i < m_aChildren.GetSize(); ++i)
            aRest.push_back(m_aChildren[i]);
        for (CAgent* pChild : aRest)
            pChild->Destroy();
    }
    // 6. and 7.: finished upgrades, the body upgrade and a running upgrade are lost.
    for (int i = 0; i < SHADOW_SLOTS; ++i)
        DropShadow(i);
    ReleaseModels();
    delete m_pUpgradeState;
    m_pUpgradeState = nullptr;

    // 8.
    const bool bRegistered = (m_dwEntityFlags & efIN_AI_MAP) != 0;
    if (bRegistered)
        RemoveFromMaps();

    // 9. The host gives the changed unit a new id and announces it; a client takes the id the host
    // gave. A single game keeps the id.
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    if (pRegistry != nullptr && m_dwId != 0)
    {
        uint32_t dwNewId = 0;
        if (IsNetHost())
        {
            dwNewId = pRegistry->NewId();
            WorldEvents::Raise(SUnitTypeChangedEvent{m_dwId, int32_t(nNewType), dwNewId});
        }
        else if (IsNetClient())
        {
            dwNewId = dwClientId;
        }
        if (dwNewId != 0)
        {
            pRegistry->RemoveEntity(m_dwId);
            m_dwId = dwNewId;
            pRegistry->AddEntity(this, dwNewId);
        }
    }

    // 10. A model that still cannot be made takes the unit out of the game.
    SetType(nNewType);
    if (!CreateModels(nNewType) || GetCurrentModel() == nullptr)
    {
        for (SRider& rider : aRiders)
            rider.m_pEntity->Release();
        Destroy();
        return false;
    }

    // 11. and 12. The model's base stays where the old one's was.
    const bool bCaster = (m_dwFlags & tfSHADOW_CASTER) != 0;
    if (bCaster)
        AddMovingRef();
    CVector3 vOrigin = m_vOrigin;
    vOrigin.z = m_vOrigin.z - HeightSum(*this) + fOldSum;
    CMatrix3 mOrientation = m_mOrientation;
    if (pNew->m_nUnitClass == ucGATE && IsWallPieceClass(nOldClass))
    {
        CMatrix3 mTurn;
        mTurn.SetRotationZ(QUARTER_TURN);
        Matrix3Multiply(mOrientation, m_mOrientation, mTurn);
    }
    // 13.
    ApplyPlacement(vOrigin, mOrientation);
    ComputeRadius();
    if (bCaster)
        ReleaseMovingRef();

    // 14.
    if (m_pBrain == nullptr)
    {
        CreateAI(pNew, m_vOrigin, m_mOrientation);
        SetTeamNumber(nOldOwner);
    }
    else
    {
        m_pBrain->ChangeUnitType();
    }
    (void)nTeamValue;

    // 15. and 16.
    CModel* pModel = GetCurrentModel();
    pModel->UpdateRootFromOwner();
    if (!IsNetClient())
        CreateAttachedUnits();
    OnModelChanged(-1, pModel->GetMeshSet());
    ApplyTeamColours();

    // 17. and 18.
    if (m_pSoul != nullptr)
        m_pSoul->ChangeType(nOldType, nNewType);
    m_fBricksBuilt = RescaleBricks(m_fBricksBuilt, fOldToBuild, pNew->m_fBricksToBuild);

    // 19. Riders go back aboard through their AI; one whose AI does not take them there yet is
    // hung at the bone it stood at.
    for (SRider& rider : aRiders)
    {
        CEntity* pRider = rider.m_pEntity;
        if (!pRider->IsRemoved())
        {
            if (IUnitBrain* pAI = pRider->m_pBrain)
                pAI->ReenterHost();
            if (pRider->m_pParent == nullptr)
                pRider->AttachToBone(this, rider.m_nBone, true);
        }
        pRider->Release();
    }

    // 20. and 21.
    UpdateContourMaps(false);
    if (bRegistered && pNew->m_bAISetIntoMap != 0)
        RegisterInAIMap(false);

    // 22. Only a wall tower keeps the sections it stands for.
    if (pNew->m_nUnitClass != ucWALLTOWER && m_pParts != nullptr)
        m_pParts->RemoveAll();

    // 23. The old type's upgrade buttons mean nothing to the new one.
    if (m_pClientAIInfo != nullptr)
    {
        std::memset(m_pClientAIInfo->m_adwUpgradeButtons, 0, sizeof(m_pClientAIInfo->m_adwUpgradeButtons));
        std::memset(m_pClientAIInfo->m_adwStartableUpgrades, 0,
                    sizeof(m_pClientAIInfo->m_adwStartableUpgrades));
    }
    return true;
}
