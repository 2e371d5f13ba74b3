// The client mirrors of a unit: the host fills its AI and health records, raises them on the world's
// event feed when they changed and keeps the copies last raised; a network client stores what it receives,
// and most of its queries answer from that. Also the received placement a client's unit moves towards, the
// opacity and hiding.

#include "units/CEntity.h"

#include "core/GameSession.h"
#include "core/Quaternion.h"
#include "core/Random.h"
#include "effects/WorldEvents.h"
#include "render/CModel.h"
#include "things/WorldLinks.h"
#include "units/CAIInfo.h"
#include "units/CUnitDescriptionManager.h"
#include "units/ClientMirrors.h"
#include "units/IUnitBrain.h"
#include "units/LifeChanges.h"
#include "units/SClientAIInfo.h"
#include "units/SClientHealth.h"
#include "units/SUnitDescription.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"
#include "world/CWorldHost.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The spread of the refresh times: 1.6 to 2.4 s after the last one.
constexpr double REFRESH_PERIOD = 2.0;
// A hidden unit stays faintly visible to the player who commands it; for other players the callers
// use 0.
constexpr float OPACITY_HIDDEN_OWN = 0.3f;
// Opacity changes smaller than this do not touch the models.
constexpr float OPACITY_EPSILON = 0.0001f;
// Marks "no upgrade running" in the byte of the record, which leaves 0 to 254 for real upgrade
// indices.
constexpr uint8_t NO_UPGRADE = 255;

uint8_t ToByte(int nValue)
{
    return static_cast<uint8_t>(std::clamp(nValue, 0, 255));
}

// Rounded (+0.5, truncated), kept within the 16 bits of the record.
int16_t ToShort(float fValue)
{
    // 2.4 becomes 2 and 2.5 becomes 3.
    const float f = std::trunc(fValue + 0.5f);
    // Written as a negation so that a NaN also ends here, since casting a NaN to an integer is
    // undefined.
    if (!(f > -32768.0f))
        return std::numeric_limits<int16_t>::min();
    if (!(f < 32767.0f))
        return std::numeric_limits<int16_t>::max();
    return static_cast<int16_t>(f);
}

int LocalPlayer()
{
    CWorld* pWorld = g_pWorld;
    // Without a world the local player reads as 0.
    return pWorld != nullptr ? pWorld->GetHost()->GetLocalPlayer() : 0;
}
} // namespace

void CEntity::RefreshToClients(double dGameTime)
{
    // The stored time lies near the last refresh, not at the next one; the unit is due once the
    // period has passed on top of it. A value of 0 therefore makes it due at once in any game
    // older than two seconds.
    if (!(m_dNextNetRefresh + REFRESH_PERIOD < dGameTime))
        return;
    // The resource quantity travels as its own event, outside both mirrors, and only when it
    // differs from the value last raised.
    if (m_wResourceQuantity != m_wSentResourceQuantity)
    {
        WorldEvents::Raise(SResourceQuantityEvent{m_dwId, m_wResourceQuantity});
        m_wSentResourceQuantity = m_wResourceQuantity;
    }
    const CUnitDescriptionManager* pDescriptions = g_GameTables.m_pUnitDescriptions;
    const bool bUpgradeSet = pDescriptions != nullptr && pDescriptions->GetUpgradeSet(m_nType) != nullptr;
    if (HasAI() || m_pAIInfo != nullptr || bUpgradeSet || m_pCradle != nullptr)
        UpdateAI();
    // A unit whose soul is gone but which has a stored health record is still compared, so its
    // last changes of state go out too.
    if (m_pSoul != nullptr || m_pClientHealth != nullptr)
        UpdateSoul();
    // The random part, -0.4 to +0.4 s, keeps units from refreshing all in the same tick. A refresh
    // at 100 with -0.4 stores 99.6, so the next one runs after 101.6.
    m_dNextNetRefresh = dGameTime + (double(NextRandom()) * 0.8 / 32768.0 - 0.4);
}

void CEntity::FillAIMirror(SClientAIInfo& info)
{
    // Starts from a default record because the code below only adds bits; a bit left from an
    // earlier fill would never be cleared.
    info = SClientAIInfo{};
    if (m_pBrain != nullptr)
    {
        // Asked once and used for three bits: free to move and outside host are queried only for a
        // selectable unit.
        const bool bSelectable = IsSelectable();
        const struct
        {
            bool m_bOn;
            uint32_t m_dwBit;
        } aBits[] = {
            {true, caiHAS_AI},
            {CanHarvest(), caiCAN_HARVEST},
            {HasGunnerPlaces(), caiGUNNER_PLACES},
            {m_pBrain->GetSpeedLevelCount() >= 2, caiCAN_MOVE},
            {HasPassengersOnBoard(), caiPASSENGERS},
            {HasDriver(), caiDRIVER_ABOARD},
            {HasDriverPlace(), caiDRIVER_PLACE},
            {IsCrewComplete(), caiCREW_COMPLETE},
            {CanCarryPassengers(), caiCAN_CARRY_PASSENGERS},
            {CanCarryLandingTroops(), caiCAN_CARRY_LANDING},
            {IsLandingShipReadyLoad(), caiLANDING_READY},
            {HasExplosive(), caiHAS_EXPLOSIVE},
            {bSelectable, caiSELECTABLE},
            {bSelectable && IsFreeToMove(), caiFREE_TO_MOVE},
            {bSelectable && IsOutsideHost(), caiOUTSIDE_HOST},
            {HasLadder(), caiHAS_LADDER},
            {IsIdle(), caiIDLE},
            {CanTakeTool(), caiCAN_TAKE_TOOL},
        };
        for (const auto& bit : aBits)
            if (bit.m_bOn)
                info.m_dwFlags |= bit.m_dwBit;
        // The free places: the largest n that HasFreePassengerPlaces allows, as the byte holds it.
        int nFree = 0;
        while (nFree < 255 && HasFreePassengerPlaces(nFree + 1))
            ++nFree;
        info.m_byFreePassengerPlaces = static_cast<uint8_t>(nFree);
        info.m_byCrewCount = ToByte(GetCrewCount());
        info.m_byCrewPlaceCount = ToByte(GetCrewPlaceCount());
        info.m_byGunnerCount = ToByte(GetGunnerCount());
        info.m_byCarriedResourceAmount = ToByte(GetCarriedResourceAmount());
        info.m_byResourceAmount = ToByte(GetResourceAmount());
        info.m_byBehaviour = ToByte(m_pBrain->GetBehaviour());
        info.m_byAggressive = ToByte(m_pBrain->GetAggressive());
        m_pBrain->GetFireSector(info.m_afFireSector);
        float afFigures[3] = {0.0f, 0.0f, 0.0f};
        GetWeaponFigures(afFigures);
        for (int i = 0; i < 3; ++i)
            info.m_anWeaponFigures[i] = ToShort(afFigures[i]);
        // A hero's experience can pass the 16 bits of the record: the record shows the most it can.
        info.m_nExperience = static_cast<int16_t>(std::clamp(m_pBrain->GetExperience(), -32768, 32767));
        info.m_byLevel = ToByte(m_pBrain->GetLevel());
        info.m_nFormation = m_pBrain->GetFormation();
        m_pBrain->GetCustomFormationPlace(info.m_afCustomFormationPlace[0], info.m_afCustomFormationPlace[1]);
        info.m_nCustomFormationID = m_pBrain->GetCustomFormationID();
    }
    // The links bit is sticky: once a raised record carried it, later ones do too, even after the
    // AI info itself is gone, so the bits below are still refreshed.
    if (m_pAIInfo != nullptr ||
        (m_pClientAIInfo != nullptr && (m_pClientAIInfo->m_dwFlags & caiHAS_AI_LINKS)))
    {
        info.m_dwFlags |= caiHAS_AI_LINKS;
        if (HasOccupant())
            info.m_dwFlags |= caiOCCUPIED;
        if (HasVisitor())
            info.m_dwFlags |= caiVISITOR;
        if (IsFactory())
        {
            info.m_dwFlags |= caiFACTORY;
            if (HasFactoryWorkers())
                info.m_dwFlags |= caiFACTORY_HAS_WORKERS;
            // Compared before the counts are cut to bytes: 300 workers with a limit of 400 would
            // both be sent as 255, yet this bit still tells that there is room.
            if (GetFactoryWorkerCount() < GetFactoryWorkerLimit())
                info.m_dwFlags |= caiFACTORY_TAKES_WORKER;
            info.m_byFactoryWorkerLimit = ToByte(GetFactoryWorkerLimit());
            info.m_byFactoryWorkerCount = ToByte(GetFactoryWorkerCount());
        }
        if (IsGate() && IsGateOpen())
            info.m_dwFlags |= caiGATE_OPEN;
        if (HasExplosiveReady())
            info.m_dwFlags |= caiEXPLOSIVE_READY;
        if (HasLadderReady())
            info.m_dwFlags |= caiLADDER_READY;
    }
    float fProgress = 0.0f;
    if (GetProgress(fProgress))
    {
        info.m_dwFlags |= caiIN_PROGRESS;
        // The share from 0 to 1 is spread over the byte and rounded: 0.5 gives 128 and 1.0 gives
        // 255.
        info.m_byProgress = static_cast<uint8_t>(std::clamp(fProgress, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    // A negative index, or one of 255 and above, is sent as NO_UPGRADE.
    const int nUpgrade = GetUpgradeInProgress();
    info.m_byUpgradeInProgress =
        nUpgrade >= 0 && nUpgrade < 255 ? static_cast<uint8_t>(nUpgrade) : NO_UPGRADE;
    FillUpgradeMasks(info);
    info.m_byProductionQueueLength = ToByte(GetProductionQueueLength());
    info.m_byProductionCapacity = ToByte(GetProductionCapacity());
    if (const CModel* pModel = GetCurrentModel())
        info.m_fOpacity = pModel->GetOpacity();
    // A dead unit, or one without the rally point bone, leaves the point at the record's default.
    if ((m_dwEntityFlags & efDEAD) == 0 && HasRallyPointBone())
    {
        CVector3 vPoint;
        bool bStored = false;
        GetRallyPoint(vPoint, bStored);
        info.m_afRallyPoint[0] = vPoint.x;
        info.m_afRallyPoint[1] = vPoint.y;
        info.m_afRallyPoint[2] = vPoint.z;
    }
    if (IsWorking())
        info.m_dwFlags |= caiWORKING;
}

void CEntity::UpdateAI()
{
    SClientAIInfo info;
    FillAIMirror(info);
    // With no stored copy there is nothing to compare with, so the first record is raised whatever
    // it holds.
    if (m_pClientAIInfo != nullptr && IsSameAIInfo(info, *m_pClientAIInfo))
        return;
    // The event points to a local record, so a listener has to copy what it needs before Raise
    // returns.
    WorldEvents::Raise(SAIMirrorEvent{m_dwId, &info});
    if (m_pClientAIInfo == nullptr)
        m_pClientAIInfo = new SClientAIInfo;
    *m_pClientAIInfo = info;
}

void CEntity::FillHealthMirror(SClientHealth& health)
{
    health = SClientHealth{};
    if (m_pSoul != nullptr)
    {
        health.m_fHP = GetHP();
        health.m_fMaxHP = GetMaxHP();
    }
    else if (m_pClientHealth != nullptr)
    {
        // Without a soul the last stored figures are carried on, so losing the soul does not by
        // itself change the hit points in the mirror.
        health.m_fHP = m_pClientHealth->m_fHP;
        health.m_fMaxHP = m_pClientHealth->m_fMaxHP;
    }
    else
    {
        health.m_fHP = 0.0f;
        health.m_fMaxHP = 0.0f;
    }
    health.m_bDead = (m_dwEntityFlags & efDEAD) != 0 ? 1 : 0;
    health.m_bBuilt = (m_dwEntityFlags & efBUILT) != 0 ? 1 : 0;
    health.m_bHidden = (m_dwEntityFlags & efHIDDEN) != 0 ? 1 : 0;
    health.m_bCanBeRepaired = CanBeRepaired() ? 1 : 0;
    float afArmor[2] = {0.0f, 0.0f};
    GetArmor(afArmor);
    // Only the first of the two armour figures is sent. It is cut, not rounded (7.9 gives 7), and
    // clamped before the cast so that it fits 16 bits.
    health.m_nArmor = static_cast<int16_t>(std::clamp(std::trunc(afArmor[0]), -32768.0f, 32767.0f));
}

void CEntity::UpdateSoul()
{
    // Works as UpdateAI does: fill a local record, stop if it equals the stored copy, raise it,
    // then store it as the new base for comparison.
    SClientHealth health;
    FillHealthMirror(health);
    if (m_pClientHealth != nullptr && IsSameHealth(health, *m_pClientHealth))
        return;
    WorldEvents::Raise(SHealthMirrorEvent{m_dwId, &health});
    if (m_pClientHealth == nullptr)
        m_pClientHealth = new SClientHealth;
    *m_pClientHealth = health;
}

void CEntity::SetClientAIInfo(const SClientAIInfo& info)
{
    // The record must exist before the opacity checks below, which read the stored opacity as
    // fallback and as base for comparison.
    if (m_pClientAIInfo == nullptr)
        m_pClientAIInfo = new SClientAIInfo;
    SClientAIInfo received = info;
    // The record came over the network: an opacity that is no number between 0 and 1 is not drawn.
    if (!(received.m_fOpacity >= 0.0f && received.m_fOpacity <= 1.0f))
        received.m_fOpacity = m_pClientAIInfo->m_fOpacity;
    // SetAlpha goes through the model and the child entities, so it is skipped while the opacity
    // stays practically the same.
    if (!(std::fabs(received.m_fOpacity - m_pClientAIInfo->m_fOpacity) < OPACITY_EPSILON))
        SetAlpha(received.m_fOpacity);
    *m_pClientAIInfo = received;
}

void CEntity::SetClientHealth(const SClientHealth& health)
{
    if (m_pClientHealth == nullptr)
        m_pClientHealth = new SClientHealth;
    *m_pClientHealth = health;
    // Read before Follow overwrites the flag; both the return to full opacity and the return to
    // the grids depend on the old state.
    const bool bWasHidden = (m_dwEntityFlags & efHIDDEN) != 0;
    if (health.m_bHidden != 0)
        SetAlpha(GetCommandingOwner() == LocalPlayer() ? OPACITY_HIDDEN_OWN : 0.0f);
    else if (bWasHidden)
        SetAlpha(1.0f);
    // Sets or clears one flag to match a byte of the record and leaves the other entity flags
    // alone.
    const auto Follow = [this](uint8_t byOn, uint32_t dwFlag)
    {
        if (byOn != 0)
            m_dwEntityFlags |= dwFlag;
        else
            m_dwEntityFlags &= ~dwFlag;
    };
    Follow(health.m_bBuilt, efBUILT);
    Follow(health.m_bHidden, efHIDDEN);
    LifeChanges::Note();
    Follow(health.m_bDead, efDEAD);
    // A unit that comes out of hiding goes back into the grids it was kept out of.
    if (health.m_bHidden == 0 && bWasHidden)
        if (CWorld* pWorld = g_pWorld)
            pWorld->UpdateEntityGrids(this, m_nOwner);
}

void CEntity::SetReceivedPlacement(const CVector3& vPosition, const float qRotation[4])
{
    m_vReceivedPos = vPosition;
    for (int i = 0; i < 4; ++i)
        m_qReceivedRot[i] = qRotation[i];
    // The old time has to move over before the new one is written; GetReceiveInterpolation needs
    // the gap between the two.
    m_dPrevReceiveTime = m_dReceiveTime;
    m_dReceiveTime = ReadWorldClock().dGameTime;
}

namespace
{
// The brain that names the unit AI's own animations, or null while none are left out: host and
// clients must agree on the set, or a client would read the host's entries for the wrong slots,
// so both answer from the speed the game started with, as the session door gives it.
const IUnitBrain* AIAnimationBrain(const CEntity& entity)
{
    constexpr int32_t LOW_SPEED = 1;
    // At any other speed the brain is withheld, so HasAIAnimations and IsAIAnimation both answer
    // false.
    const bool bLowSpeed = GetSessionNetworkSpeed() == LOW_SPEED;
    return bLowSpeed ? entity.GetBrain() : nullptr;
}
} // namespace

bool CEntity::IsAIAnimation(uint32_t nAnimationId) const
{
    const IUnitBrain* pBrain = AIAnimationBrain(*this);
    return pBrain != nullptr && pBrain->IsAIAnimation(nAnimationId);
}

bool CEntity::HasAIAnimations() const
{
    return AIAnimationBrain(*this) != nullptr;
}

float CEntity::GetReceiveInterpolation(float fElapsed)
{
    // Updates received at 10.0 and 10.5 with 0.2 s elapsed give 0.4. Once the elapsed time reaches
    // the interval the result stays at 1, which also covers two updates at the same time without
    // dividing by zero.
    const double dInterval = m_dReceiveTime - m_dPrevReceiveTime;
    return dInterval > double(fElapsed) ? float(double(fElapsed) / dInterval) : 1.0f;
}

void CEntity::SetAlpha(float fOpacity)
{
    if (CModel* pModel = GetCurrentModel())
        pModel->SetOpacity(fOpacity);
    // Children that are entities take the same opacity, down through their own children; the class
    // bit is checked first because the cast itself checks nothing.
    for (int i = 0; i < m_aChildren.GetSize(); ++i)
        if (m_aChildren[i]->HasClassBits(cbENTITY))
            static_cast<CEntity*>(m_aChildren[i])->SetAlpha(fOpacity);
    // Fully hidden or fully shown goes out with the next refresh, not up to two seconds later.
    if (WorldEvents::IsListened() && (fOpacity == 0.0f || fOpacity == 1.0f))
        m_dNextNetRefresh = 0.0;
}

void CEntity::Hide()
{
    SetAlpha(GetCommandingOwner() == LocalPlayer() ? OPACITY_HIDDEN_OWN : 0.0f);
    // Writes the hidden state into the health mirror as if it had been received, with a
    // placeholder 1 of 1 hit points until a real record replaces it.
    if (m_pClientHealth == nullptr)
        m_pClientHealth = new SClientHealth;
    m_pClientHealth->m_bHidden = 1;
    m_pClientHealth->m_bBuilt = 0;
    m_pClientHealth->m_fHP = 1.0f;
    m_pClientHealth->m_fMaxHP = 1.0f;
    // The flags must agree with the mirror: SetClientHealth takes efHIDDEN as the earlier state,
    // and without it a later visible record would restore neither the opacity nor the place in the
    // grids.
    m_dwEntityFlags |= efHIDDEN;
    m_dwEntityFlags &= ~efBUILT;
    LifeChanges::Note();
}
