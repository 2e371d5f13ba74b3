// The unit's step as an agent of the update scheduler: its components, its movement (by its AI, its
// model's root motion, its parent's bone, or on a network client towards the placement last
// received), the upgrade timer, the foundation's builders and the sectioned tower's health, then
// the thing's own step and its grid box.

#include "units/CEntity.h"

#include "core/GameSession.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "things/CThingRegistry.h"
#include "things/WorldLinks.h"
#include "units/AIDebugSwitches.h"
#include "units/BehaviourCodes.h"
#include "units/CAIInfo.h"
#include "units/CCarPhysics.h"
#include "units/CCradle.h"
#include "units/CEntityVector.h"
#include "units/CSoul.h"
#include "units/CUnitDescriptionManager.h"
#include "units/CUpgradeState.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "units/UnitClasses.h"
#include "units/UnitGenerals.h"
#include "units/UnitHandOffs.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float ZERO_STEP = 1e-6f;
// A client moves its unit only when it is this far from the received placement.
constexpr float RECEIVED_POSITION_SLACK = 0.1f;
constexpr float RECEIVED_ROTATION_SLACK = 0.01f;
constexpr float RECEIVE_BLEND = 0.2f;
// The host repeats an unchanged placement once a second while it reports the unit, and sends a
// moving one every frame; a placement older than these (game seconds) is one it stopped reporting
// because the unit walks a path, which the client's mirror walks by itself.
constexpr double RECEIVED_FRESH_STANDING = 1.5;
constexpr double RECEIVED_FRESH_MOVING = 0.25;
constexpr float ROW_LENGTH_SLACK = 0.0001f;
// The upgrade timer under the world's quick-build switch.
constexpr float QUICK_BUILD_UPGRADE = 100.0f;
constexpr float RATIO_FLOOR = 0.0001f;
// The narrator event of a finished upgrade of the local player.
constexpr int NARRATOR_UPGRADE_DONE = 27;

void OrthonormalizeWhenNeeded(CMatrix3& m)
{
    if (std::fabs(m.GetRow(0).LengthSquared() - 1.0f) > ROW_LENGTH_SLACK)
        m.Orthonormalize();
}

bool DiffersBy(const float* a, const float* b, int nCount, float fSlack)
{
    for (int i = 0; i < nCount; ++i)
        if (!(std::fabs(a[i] - b[i]) < fSlack))
            return true;
    return false;
}

} // namespace

void CEntity::Update(float fGameDt, float fAppDt)
{
    // A preview is the player's drawing: whatever it draws at random comes from the drawing
    // generator, never the game's.
    const CDrawingRandomScope drawing((m_dwEntityFlags & efPREVIEW) != 0);
    const CSessionClientPin clientPin;
    const bool bClient = IsNetClient();
    // Loading screens and scripted pictures of the mission scripts would hold the host's units
    // here; the scripts show none yet.

    if (m_pAuthor != nullptr && m_pAuthor->IsRemoved())
        SetAuthor(nullptr);
    if (m_pParts != nullptr && m_pParts->GetSize() > 0)
        m_pParts->PurgeDead(false);

    if (std::fabs(fGameDt) < ZERO_STEP)
    {
        // A unit restored from a saved game lights its shadows once, at the first still step.
        if (m_dwEntityFlags & efRESTORED)
        {
            UpdateShadows();
            m_dwEntityFlags &= ~efRESTORED;
        }
        // A network game whose clock stands: nothing walks, and the host reports every unit
        // where it stopped, the ones its client walked by themselves too.
        if (bClient && m_dwId != 0 && m_pParent == nullptr && (m_dwFlags & tfSHADOW_CASTER) == 0 &&
            GetCurrentModel() != nullptr)
            MoveTowardsReceived(fAppDt, nullptr);
    }
    else
    {
        if (m_pAIInfo != nullptr)
        {
            m_pAIInfo->PurgeDeadLinks();
            if (IFactoryBrain* pFactory = m_pAIInfo->GetFactoryBrain())
                pFactory->Update(fGameDt);
        }
        UpdateLifeStep(fGameDt);
        if (IsRemoved())
            return;
        UpdateMovement(fGameDt, fAppDt, bClient);
        UpdateShadows();
        if (!bClient)
        {
            UpdateUpgradeTimer(fGameDt);
            if (!CheckFoundationBuilders())
                return; // the foundation was given up and has gone
            UpdateSectionedTower();
        }
    }

    UpdateStateAnimations();
    CThing::Update(fGameDt, fAppDt);
    if (s_bDrawFootprints || AIDebugSwitches::DrawContour2D())
        DrawFootprint();
    // The unit AI's overlay (it draws only while the debug drawing is on), the host's AI and a
    // client's alike.
    if (m_pBrain != nullptr)
        m_pBrain->DrawDebugInfo();
    if (m_pClientBrain != nullptr)
        m_pClientBrain->DrawDebugInfo();
    if (m_dwEntityFlags & efPLACEMENT_DIRTY)
    {
        // On a client a static shadow caster counts as moving while its box is refreshed.
        const bool bHoldMoving = bClient && (m_dwFlags & tfSHADOW_CASTER) != 0;
        if (bHoldMoving)
            AddMovingRef();
        ApplyPlacement(m_vOrigin, m_mOrientation);
        if (bHoldMoving)
            ReleaseMovingRef();
    }
}

void CEntity::UpdateLifeStep(float fGameDt)
{
    // The life: regeneration, and the end of a death once the fall has played (which may take the
    // unit out of the world). A client's mirror has no life of its own, and its vehicles follow the
    // host's placements instead of driving themselves. The production queue follows the life.
    if (IsNetClient())
        return;
    if (m_pSoul != nullptr)
        m_pSoul->Update(fGameDt, true);
    if (m_pCradle != nullptr && !IsRemoved())
        m_pCradle->Update(fGameDt);
    if (m_pPhysics != nullptr && !IsRemoved())
        m_pPhysics->Update(fGameDt);
}

void CEntity::UpdateMovement(float fGameDt, float fAppDt, bool bClient)
{
    CModel* pModel = GetCurrentModel();
    if (pModel == nullptr)
        return;
    if (m_pParent != nullptr)
    {
        pModel->Update(fGameDt, fAppDt, nullptr);
        FollowParentBone();
        if (m_pBrain != nullptr)
        {
            // Riding on a parent: the AI thinks, the parent's bone places the unit.
            CVector3 vPosition = m_vOrigin;
            m_pBrain->Update(&vPosition, nullptr, nullptr, nullptr, fGameDt);
        }
        return;
    }
    float fForward = 0.0f;
    pModel->Update(fGameDt, fAppDt, &fForward);
    const CVector3 vStep = m_mOrientation.GetRow(0) * fForward;
    IUnitBrain* pAI = m_pBrain;
    if (pAI == nullptr && m_pClientBrain != nullptr && m_pClientBrain->GetSpeedLevelCount() > 1)
        pAI = m_pClientBrain;
    if (pAI != nullptr)
    {
        // The AI walks the unit by its walk clips' root motion; a model whose clips do not move
        // the root walks at the controller's speed along the heading, so a unit never stalls for
        // want of a clip.
        CVector3 vMove = vStep;
        const bool bWalker = pAI->GetSpeedLevelCount() >= 2;
        const float fWalkSpeed = pAI->GetControllerSpeed();
        if (bWalker && fForward == 0.0f && !pAI->IsFlying() && fWalkSpeed > pAI->GetFirstGearSpeed())
            vMove = m_mOrientation.GetRow(0) * (fWalkSpeed * fGameDt);
        CVector3 vPosition = m_vOrigin;
        CMatrix3 mOrientation = m_mOrientation;
        pAI->Update(&vPosition, &vMove, &mOrientation, nullptr, fGameDt);
        if (bWalker && !IsRemoved() &&
            (!(vPosition == m_vOrigin) || std::memcmp(&mOrientation, &m_mOrientation, sizeof(CMatrix3)) != 0))
        {
            OrthonormalizeWhenNeeded(mOrientation);
            ApplyPlacement(vPosition, mOrientation);
        }
        // A client's mirror follows the host's placement while the host still reports the unit:
        // the host leaves out only units walking a path, and a mirror that walks at another speed,
        // stopped short or never heard of a walk would otherwise stand apart for good.
        if (bClient && pAI == m_pClientBrain && !IsRemoved())
        {
            const double dAge = ReadWorldClock().dGameTime - m_dReceiveTime;
            if (dAge <= (pAI->IsIdle() ? RECEIVED_FRESH_STANDING : RECEIVED_FRESH_MOVING))
                MoveTowardsReceived(fAppDt, nullptr);
        }
        return;
    }
    if (m_dwId == 0 || !bClient || (m_dwFlags & tfSHADOW_CASTER) != 0)
    {
        if (fForward != 0.0f)
            ApplyPlacement(OnGround(m_vOrigin + vStep), m_mOrientation);
        return;
    }
    MoveTowardsReceived(fAppDt, fForward != 0.0f ? &vStep : nullptr);
}

void CEntity::MoveTowardsReceived(float fAppDt, const CVector3* pRootStep)
{
    const float t = std::clamp(GetReceiveInterpolation(fAppDt) * RECEIVE_BLEND, 0.0f, 1.0f);
    const SQuaternion qNow = QuaternionFromMatrix(m_mOrientation);
    const SQuaternion qReceived{m_qReceivedRot[0], m_qReceivedRot[1], m_qReceivedRot[2], m_qReceivedRot[3]};
    const float afNow[4] = {qNow.x, qNow.y, qNow.z, qNow.w};
    const float afPos[3] = {m_vOrigin.x, m_vOrigin.y, m_vOrigin.z};
    const float afReceived[3] = {m_vReceivedPos.x, m_vReceivedPos.y, m_vReceivedPos.z};

    CVector3 vPosition = m_vOrigin;
    CMatrix3 mOrientation = m_mOrientation;
    bool bChanged = false;
    if (pRootStep != nullptr)
    {
        vPosition = (m_vOrigin + *pRootStep) * (1.0f - t) + m_vReceivedPos * t;
        bChanged = true;
    }
    else if (DiffersBy(afPos, afReceived, 3, RECEIVED_POSITION_SLACK))
    {
        vPosition = m_vOrigin * (1.0f - t) + m_vReceivedPos * t;
        bChanged = true;
    }
    if (pRootStep != nullptr || DiffersBy(afNow, m_qReceivedRot, 4, RECEIVED_ROTATION_SLACK))
    {
        mOrientation = MatrixFromQuaternion(Slerp(qNow, qReceived, t));
        OrthonormalizeWhenNeeded(mOrientation);
        bChanged = true;
    }
    if (bChanged)
        ApplyPlacement(vPosition, mOrientation);
}

void CEntity::FollowParentBone()
{
    CThing* pParent = m_pParent->HasClassBits(cbTHING) ? static_cast<CThing*>(m_pParent) : nullptr;
    CVector3 vBone;
    CMatrix3 mBone;
    if (pParent == nullptr || m_nParentBone < 0 || !pParent->GetBonePosition(m_nParentBone, vBone, mBone))
        return;
    if (m_nOwnBone != -1 && m_nOwnBone != 0)
    {
        // Hang by the own bone: take off its offset from the entity's origin.
        CMatrix3 mOwn;
        CModel* pModel = GetCurrentModel();
        CMatrix4 mAttach;
        if (pModel != nullptr && pModel->GetAttachmentMatrixRelative(m_nOwnBone, mAttach))
        {
            for (int i = 0; i < 3; ++i)
                mOwn.SetRow(i, CVector3(mAttach.m[i][0], mAttach.m[i][1], mAttach.m[i][2]));
            const CVector3 vOwn(mAttach.m[3][0], mAttach.m[3][1], mAttach.m[3][2]);
            // The own bone's world frame is (own x entity): the entity's is (own^-1 x bone), and
            // its origin lies the own bone's offset back from the parent's bone.
            CMatrix3 mInverse;
            mOwn.GetTransposed(mInverse);
            Matrix3Multiply(mBone, mInverse, mBone);
            vBone = vBone - vOwn * mBone;
        }
    }
    OrthonormalizeWhenNeeded(mBone);
    ApplyPlacement(vBone, mBone);
}

void CEntity::UpdateUpgradeTimer(float fGameDt)
{
    if (!IsUpgrading())
        return;
    CUpgradeState& state = *m_pUpgradeState;
    if (m_dwEntityFlags & efDEAD)
    {
        state.m_nUpgradeInProgress = -1; // a dead unit's research is lost
        return;
    }
    state.m_fRemainingTime -= fGameDt * (UnitGenerals::IsQuickBuild() ? QUICK_BUILD_UPGRADE : 1.0f);
    if (state.m_fRemainingTime > 0.0f)
        return;
    const int nUpgrade = state.m_nUpgradeInProgress;
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const SUpgradeSet* pSet = pDescriptions != nullptr ? pDescriptions->GetUpgradeSet(m_nType) : nullptr;
    const SUpgradeButton* pButton = pSet != nullptr ? pSet->FindUpgrade(nUpgrade) : nullptr;
    CAIGeneral* pGeneral = UnitGenerals::GetGeneralOf(this);
    if (pButton != nullptr && pButton->m_bGlobal != 0 && pGeneral != nullptr)
        pGeneral->AddUpgrade(nUpgrade);
    else
        ApplyUpgrade(nUpgrade);
    if (UnitLife::HasAIRoot() && m_nOwner >= 0 && m_nOwner == UnitLife::GetLocalPlayer())
        UnitLife::RaiseNarratorEvent(NARRATOR_UPGRADE_DONE, m_vOrigin);
    // The upgrade may have changed the unit's type and with it the state: look it up again.
    if (m_pUpgradeState != nullptr)
        m_pUpgradeState->m_nUpgradeInProgress = -1;
}

bool CEntity::CheckFoundationBuilders()
{
    // Only a building is ever a foundation: a hidden soldier is just out of the others' sight.
    if ((m_dwEntityFlags & efHIDDEN) == 0 || !IsBuilding())
    {
        if (m_pAIInfo != nullptr)
            m_pAIInfo->GetOrderedUnits().RemoveAll();
        return true;
    }
    // A foundation not yet begun: keep only the builders still ordered to build it.
    if (m_pAIInfo != nullptr)
    {
        CEntityVector& aBuilders = m_pAIInfo->GetOrderedUnits();
        for (int i = aBuilders.GetSize() - 1; i >= 0; --i)
            if (!IsStillBuilding(aBuilders.GetAt(i)->m_dwId))
                aBuilders.RemoveAt(i);
    }
    const SUnitDescription* pDescription = GetDescription();
    const bool bWallTower = pDescription != nullptr && pDescription->m_nWallTower != -1;
    const bool bNoBuilders = m_pAIInfo == nullptr || m_pAIInfo->GetOrderedUnits().GetSize() == 0;
    const bool bPartsGone =
        (m_dwEntityFlags & efHAS_PARTS) != 0 && (m_pParts == nullptr || m_pParts->GetSize() == 0);
    if (!((!bWallTower && bNoBuilders) || bPartsGone))
        return true;
    // Nobody builds it any more: the owner has its resources back and the foundation dies and goes.
    ReturnResourcesFromBuilding(this, GetCommandingOwner());
    Kill(false);
    // A foundation that the blow did not end still goes: nobody builds it.
    if (!IsRemoved() && (m_dwEntityFlags & efDEAD) == 0)
    {
        m_dwEntityFlags |= efDEAD;
        LifeChanges::Note();
        Destroy();
    }
    return false;
}

bool CEntity::IsStillBuilding(uint32_t dwBuilder) const
{
    const CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    const CThing* pThing = pRegistry != nullptr ? pRegistry->FindEntity(dwBuilder) : nullptr;
    const CEntity* pBuilder =
        pThing != nullptr && !pThing->IsRemoved() ? static_cast<const CEntity*>(pThing) : nullptr;
    return pBuilder != nullptr && pBuilder->m_pBrain != nullptr &&
           pBuilder->m_pBrain->HasOrderOnEntity(this, tubBUILD);
}

void CEntity::UpdateSectionedTower()
{
    // Nearly every unit has no parts: that is asked before the description is looked up.
    if (m_pParts == nullptr || m_pParts->GetSize() == 0 || (m_dwEntityFlags & efPREVIEW) != 0)
        return;
    const SUnitDescription* pDescription = GetDescription();
    if (pDescription == nullptr || pDescription->m_nUnitClass != ucWALLTOWER)
        return;
    float fRatio = 0.0f;
    float fHP = 0.0f;
    const bool bBuilt = (m_dwEntityFlags & efBUILT) != 0;
    for (int i = 0; i < m_pParts->GetSize(); ++i)
    {
        const CEntity* pPart = m_pParts->GetAt(i);
        if (pPart == nullptr || pPart->IsRemoved())
            continue;
        const SUnitDescription* pPartType = pPart->GetDescription();
        if (!bBuilt)
        {
            if ((pPart->m_dwEntityFlags & efDEAD) == 0 && pPartType != nullptr &&
                pPartType->m_fBricksToBuild >= RATIO_FLOOR)
                fRatio = std::max(fRatio, pPart->m_fBricksBuilt / pPartType->m_fBricksToBuild);
        }
        else if (std::fabs(pPart->GetMaxHP()) >= RATIO_FLOOR)
            fRatio = std::max(fRatio, pPart->GetHP() / pPart->GetMaxHP());
    }
    fHP = GetMaxHP() * fRatio;
    // While it stands unfinished it keeps at least one hit point. (Its bricks would follow the
    // parts' too; adding bricks is the construction's work, not in this game yet.)
    if (!bBuilt)
        fHP = std::max(fHP, 1.0f);
    if (std::fabs(fHP - GetHP()) >= RATIO_FLOOR)
        SetSoulHP(fHP);
}
