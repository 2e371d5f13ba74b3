// A unit's owner and team colours, the units it carries, and hanging it at another thing's bone.

#include "units/CEntity.h"

#include "core/CMatrix4.h"
#include "core/GameSession.h"
#include "effects/WorldEvents.h"
#include "players/CAIGeneral.h"
#include "players/CAIRivalManager.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "units/CAIInfo.h"
#include "units/CUnitDescriptionManager.h"
#include "units/EntityOwners.h"
#include "units/IUnitBrain.h"
#include "units/SUnitDescription.h"
#include "units/UnitGenerals.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

namespace
{
constexpr int OWNER_UNDECIDED = -2;

CWorld* GetWorld()
{
    return g_pWorld;
}

// A bone's placement as a position and rows.
void SplitMatrix(const CMatrix4& m, CVector3& vPosition, CMatrix3& mRows)
{
    vPosition = CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    for (int i = 0; i < 3; ++i)
        mRows.SetRow(i, CVector3(m.m[i][0], m.m[i][1], m.m[i][2]));
}
} // namespace

int CEntity::DecideOwner(int nRequested)
{
    const SUnitDescription* pDescription = GetDescription();
    const bool bWorkPlace = pDescription != nullptr && pDescription->m_bWorkPlacePresent != 0;
    int nOwner = OWNER_UNDECIDED;
    if (bWorkPlace && (m_dwEntityFlags & efDEAD) == 0)
        if (CAIInfo* pLinks = GetAIInfo())
            if (const CEntity* pOccupant = pLinks->GetOccupant())
                nOwner = pOccupant->m_nOwner;
    const IUnitBrain* pAI = GetBrain();
    if (nOwner == OWNER_UNDECIDED && pAI != nullptr)
    {
        if (pAI->HasDriverPlace() && pAI->HasDriver())
        {
            const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
            const CEntity* pDriver =
                pRegistry != nullptr ? dynamic_cast<const CEntity*>(pRegistry->FindEntity(pAI->GetDriverId()))
                                     : nullptr;
            if (pDriver != nullptr)
                nOwner = pDriver->m_nOwner;
        }
        else if (pAI->HasGunnerPlaces() && pAI->GetGunnerCount() > 0)
            nOwner = pAI->GetGunnersOwner();
    }
    if (nOwner != OWNER_UNDECIDED)
        return nOwner;
    // An empty work place or crew place leaves the unit to nobody until someone enters.
    if (bWorkPlace || (pAI != nullptr && (pAI->HasDriverPlace() || pAI->HasGunnerPlaces())))
        return -1;
    return nRequested;
}

void CEntity::SetTeamNumber(int nPlayer)
{
    if (IsNetClient())
    {
        // The client mirrors what the host decided.
        const int nOld = m_nOwner;
        EntityOwners::Change(this, nOld, nPlayer);
        m_nOwner = nPlayer;
        if (nOld != nPlayer)
            ApplyTeamColours();
        return;
    }

    const int nOld = m_nOwner;
    const int nOwner = DecideOwner(nPlayer);
    // The clients are told the owner decided here, not the one asked for: an empty work place or
    // crew place leaves the unit to nobody, and a client that took the asked-for owner would show
    // it as that player's.
    WorldEvents::Raise(SUnitOwnerEvent{m_dwId, nOwner});
    if (nOwner != nOld)
    {
        EntityOwners::Change(this, nOld, nOwner);
        m_nOwner = nOwner;
        if (CWorld* pWorld = GetWorld(); pWorld != nullptr && pWorld->m_pAIRivalManager != nullptr)
        {
            if (nOld == -1)
                pWorld->m_pAIRivalManager->AddPendingEntity(this);
            else
                pWorld->m_pAIRivalManager->OnEntityOwnerChanged(this, nOld);
        }
        ApplyTeamColours();
        // Children without a mind of their own (banners, turrets) follow their carrier.
        for (int i = 0; i < m_aChildren.GetSize(); ++i)
        {
            CEntity* pChild = dynamic_cast<CEntity*>(m_aChildren[i]);
            if (pChild != nullptr && pChild->GetBrain() == nullptr)
                pChild->SetTeamNumber(nOwner);
        }
    }
    // A unit new to its player, or one that changed hands, takes what its player has researched;
    // one with upgrades of its own keeps them as they are.
    if (nOwner != nOld && m_pUpgradeState == nullptr)
        if (CAIGeneral* pGeneral = UnitGenerals::GetGeneral(nOwner))
            pGeneral->ApplyUpgrades(this);
    if (CWorld* pWorld = GetWorld())
        pWorld->UpdateEntityGrids(this, nOld);
}

void CEntity::ApplyTeamColours()
{
    const int nSlot = GetPlayerSlot();
    CModel* pModel = GetCurrentModel();
    if (pModel == nullptr)
        return;
    const uint32_t dwColour = GetPlayerColor(nSlot);
    pModel->m_vTeamColor = CVector3(float((dwColour >> 16) & 0xff) / 255.0f,
                                    float((dwColour >> 8) & 0xff) / 255.0f, float(dwColour & 0xff) / 255.0f);
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr || pDescription->m_aTeamTextures.empty())
        return;
    const bool bListed = nSlot >= 0 && nSlot < static_cast<int>(pDescription->m_aTeamTextures.size());
    const CStr& strSkin =
        bListed ? pDescription->m_aTeamTextures[size_t(nSlot)] : pDescription->m_strBaseTexture;
    pModel->SetTeamTextures(pDescription->m_strBaseTexture.GetString(), strSkin.GetString());
}

void CEntity::SetTeamSlot(uint8_t bySlot)
{
    m_byTeamSlot = bySlot;
    ApplyTeamColours();
}

int CEntity::GetPlayerSlot() const
{
    const int nPlayer = m_byTeamSlot != TEAM_SLOT_OWNER ? int(m_byTeamSlot) : m_nOwner;
    return ::GetPlayerSlot(nPlayer);
}

void CEntity::CreateAttachedUnits()
{
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr)
        return;
    // A copy: the creation below may read the table, never change it, but the entries are few.
    for (const SAttachmentDescription& attachment : pDescription->m_aAttachments)
        CreateAttachedUnit(attachment.m_strObject.GetString(), attachment.m_nBone);
}

CEntity* CEntity::CreateAttachedUnit(const char* pszType, int nBone)
{
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const int nType =
        pDescriptions != nullptr && pszType != nullptr ? pDescriptions->GetIndexByName(pszType) : -1;
    if (nType < 0)
        return nullptr;
    CVector3 vPosition;
    CMatrix3 mOrientation;
    if (!GetBonePosition(nBone, vPosition, mOrientation))
    {
        vPosition = m_vOrigin;
        mOrientation = m_mOrientation;
    }
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    const uint32_t dwId = m_dwId != 0 && pRegistry != nullptr ? pRegistry->NewId() : 0;
    CEntity* pUnit = new CEntity;
    if (!pUnit->Create(nType, dwId, vPosition, mOrientation, SCreateOptions{}))
    {
        pUnit->Destroy();
        return nullptr;
    }
    pUnit->AttachToBone(this, nBone, false);
    if (pUnit->GetBrain() == nullptr)
        pUnit->SetTeamNumber(m_nOwner);
    return pUnit;
}

void CEntity::AttachToBone(CThing* pParent, int nBone, bool bQuiet)
{
    if (pParent == nullptr)
        return;
    if (!bQuiet)
    {
        const CEntity* pParentEntity = dynamic_cast<const CEntity*>(pParent);
        WorldEvents::Raise(SUnitAttachedEvent{m_dwId, pParentEntity != nullptr ? pParentEntity->m_dwId : 0,
                                              nBone, m_nOwnBone});
    }
    CThing::AttachTo(pParent);
    m_nParentBone = nBone;
    if (IsNetClient())
    {
        CVector3 vBone;
        CMatrix3 mBone;
        if (pParent->GetBonePosition(nBone, vBone, mBone))
        {
            CMatrix4 mOwn;
            CModel* pModel = GetCurrentModel();
            if (m_nOwnBone != -1 && m_nOwnBone != 0 && pModel != nullptr &&
                pModel->GetAttachmentMatrixRelative(m_nOwnBone, mOwn))
            {
                // The own bone sits on the parent's: entity rows = own rowsᵀ x bone rows.
                CVector3 vOwn;
                CMatrix3 mOwnRows;
                SplitMatrix(mOwn, vOwn, mOwnRows);
                CMatrix3 mOwnInverse;
                mOwnRows.GetTransposed(mOwnInverse);
                CMatrix3 mRows;
                Matrix3Multiply(mRows, mOwnInverse, mBone);
                vBone = vBone - vOwn * mRows;
                mBone = mRows;
            }
            ApplyPlacement(vBone, mBone);
        }
    }
    if (CWorld* pWorld = GetWorld())
        pWorld->UpdateEntityGrids(this, m_nOwner);
}

void CEntity::Detach(bool bQuiet)
{
    m_nParentBone = -1;
    if (!bQuiet)
        WorldEvents::Raise(SUnitDetachedEvent{m_dwId});
    CThing::Detach();
    if (CWorld* pWorld = GetWorld())
        pWorld->UpdateEntityGrids(this, m_nOwner);
}
