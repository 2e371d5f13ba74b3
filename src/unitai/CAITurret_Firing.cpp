// The turret's tick, its weapon changes and its shots: the reload and stream timers, the crew
// checks, keeping or dropping the target, taking a weapon in hand, starting the attack animation,
// and one shot per barrel at each fire frame, acting by the force's type.

#include "unitai/CAITurret.h"

#include "core/CMatrix3.h"
#include "core/Random.h"
#include "effects/CFire.h"
#include "effects/CFireManager.h"
#include "landscape/CLandscape.h"
#include "movement/SectorQueries.h"
#include "render/CModel.h"
#include "things/CThingGrid.h"
#include "things/CThingRegistry.h"
#include "things/RayFilters.h"
#include "unitai/CAICinematic.h"
#include "units/BehaviourCodes.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/CMissile.h"
#include "units/CUnitDescriptionManager.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <cmath>
#include <cstdint>

namespace
{
// Needs a code from 0 to 63, as a wider shift of a 64-bit value is undefined. IsIn checks this
// range for codes known only at run time.
constexpr uint64_t Bit(int nBehaviour)
{
    return uint64_t(1) << nBehaviour;
}

// Inside a host, working, harvesting, repairing, building, fetching, entering or leaving hosts,
// explosives and ladders: a turret lets its target go.
constexpr uint64_t BUSY_BEHAVIOURS =
    Bit(tubWORK_IN_HOUSE) | Bit(tubWORK_IN_FACTORY) | Bit(tubDRIVE) | Bit(tubGUNNER_PASSIVE) |
    Bit(tubHARVEST) | Bit(tubREPAIR) | Bit(tubBUILD) | Bit(tubTAKE_AMMO) | Bit(tubIN_WORKHOUSE) |
    Bit(tubOUT_WORKHOUSE) | Bit(tubIN_FACTORY) | Bit(tubOUT_FACTORY) | Bit(tubOUT_BIRTHHOUSE) |
    Bit(tubIN_DRIVE_PLACE) | Bit(tubOUT_DRIVE_PLACE) | Bit(tubCHANGE_PROFESSION) | Bit(tubTAKE_EXPLOSION) |
    Bit(tubEXPLODE_ENTITY) | Bit(tubEXPLODE_POINT) | Bit(tubIN_GUNNER_PASSIVE) | Bit(tubOUT_GUNNER_PASSIVE) |
    Bit(tubIN_PASSENGER) | Bit(tubOUT_PASSENGER) | Bit(tubIN_LANDINGSHIP) | Bit(tubOUT_LANDINGSHIP) |
    Bit(tubTAKE_LADDER) | Bit(tubLADDER_ON_WALL);

// Moving behaviours, in which only a turret that aims while moving keeps its target.
constexpr uint64_t MOVING_BEHAVIOURS = Bit(tubLOAD_SUBJECT) | Bit(tubUNLOAD_SUBJECT) |
                                       Bit(tubUNLOAD_PASSENGER) | Bit(tubESCAPE) | Bit(tubESCAPE_ENTITY) |
                                       Bit(tubESCAPE_POINT) | Bit(tubGO_TO_POINT) | Bit(tubPATROL_TO_POINT);

// Codes outside 0 to 63 belong to no set; the range test must come before the shift.
bool IsIn(uint64_t qwSet, int nBehaviour)
{
    return nBehaviour >= 0 && nBehaviour < 64 && (qwSet & Bit(nBehaviour)) != 0;
}

bool IsFiringAtPlace(int nBehaviour)
{
    return nBehaviour == tubSELECT_WEAPON_POINT || nBehaviour == tubFIRE_ON_POINT;
}

// Play flags of the weapon changes: once, and back to the rest pose (taking) or faded out
// (putting away) when the clip ends.
constexpr uint32_t TAKE_PLAY_FLAGS = CModel::pfONCE | CModel::pfZERO_ON_STOP;
constexpr uint32_t PUT_PLAY_FLAGS = CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP;
constexpr float WEIGHT_FADE_TIME = 0.5f;
// Aim tolerances of the tick (turning) and of a fire event (checking only).
constexpr bool NARROW = false;
constexpr bool WIDE = true;
// Two fire frames match when they differ by less than this (frames).
constexpr float FRAME_MATCH = 0.0001f;
// A "Shot" ray reaches this far past the aim point.
constexpr float SHOT_OVERREACH = 10.0f;

// The aim angles are kept in degrees, while the model's aimed animations are given radians.
CVector3 ToRadians(const CVector3& vDegrees)
{
    constexpr float k = 3.14159265f / 180.0f;
    return CVector3(vDegrees.x * k, vDegrees.y * k, vDegrees.z * k);
}

CThingGrid* GetThingGrid()
{
    return g_pWorld != nullptr ? g_pWorld->m_pThingGrid : nullptr;
}

// Without a registry the id is 0.
uint32_t NewThingId()
{
    return g_GameTables.m_pThingRegistry != nullptr ? g_GameTables.m_pThingRegistry->NewId() : 0;
}

CFireManager* GetFires()
{
    return g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
}

// A zero vector is returned as zero instead of being divided by its length.
CVector3 Normalised(const CVector3& v)
{
    const float fLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return fLength > 0.0f ? CVector3(v.x / fLength, v.y / fLength, v.z / fLength)
                          : CVector3(0.0f, 0.0f, 0.0f);
}
} // namespace

CModel* CAITurret::GetOwnerModel() const
{
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->GetOwner() : nullptr;
    return pOwner != nullptr ? pOwner->GetCurrentModel() : nullptr;
}

// Slot chosen for the attack, which can differ from the slot in hand. Null when m_nCurrentSlot is
// -1 or past the end of the array.
const SWeaponSlot* CAITurret::GetChosenSlot() const
{
    return m_nCurrentSlot >= 0 && m_nCurrentSlot < m_aWeaponSlots.GetSize() ? &m_aWeaponSlots[m_nCurrentSlot]
                                                                            : nullptr;
}

// 0 stands for no animation, and IsPlaying answers false for it.
uint32_t CAITurret::GetAttackAnimation() const
{
    const SWeaponSlot* pSlot = GetChosenSlot();
    return pSlot != nullptr && pSlot->m_pActionSlot != nullptr ? uint32_t(pSlot->m_pActionSlot->m_nAnimation)
                                                               : 0;
}

bool CAITurret::IsPlaying(uint32_t nAnimation) const
{
    CModel* pModel = GetOwnerModel();
    return nAnimation != 0 && pModel != nullptr && pModel->IsAnimationPlaying(nAnimation);
}

// One tick, in a fixed order: dead references go first because later steps dereference them, then
// timers, the end of a finished attack, the weapon change and the crew, and only then targets and
// shots. Needs a non-null m_pAI.
void CAITurret::Update(float fDt)
{
    PurgeDead();
    // Runs before the early returns below, so weapons go on reloading while a weapon changes or
    // the crew is incomplete.
    for (SWeaponSlot& slot : m_aWeaponSlots)
        slot.m_fReloadTimer -= fDt;
    m_fStreamTime -= fDt;
    // A running stream ends by this timer, which FireBarrel sets when the stream starts.
    if (m_fStreamTime < 0.0f && m_aFires.GetSize() > 0)
        StopStreams();
    m_fSearchTime += fDt;

    // Comes before the target choice, so a turret whose attack has just ended can pick a new
    // target in the same tick.
    EndFinishedAttack();
    // While a take or put-away clip plays, the rest of the tick is skipped, aiming included.
    if (!FinishWeaponChangeAnimation())
        return;
    if (m_bDriverNeed != 0 && m_pAI->m_bHasDrivePlace != 0 && m_pAI->m_pDriver == nullptr)
        return;
    // An undermanned turret does nothing.
    if (GetGunnerPlaceCount() > 0 && GetGunnerCount() < GetGunnerPlaceCount())
        return;

    const int nBehaviour = m_pAI->m_tubBehaviour;
    // False also when the ordered point lies outside the horizontal limits. The turret may then
    // choose a target of its own below.
    const bool bSearched = IsFiringAtPlace(nBehaviour) && FireAtPlace();
    // A target is neither released nor replaced during an attack, as the coming fire frames still
    // need it.
    if (m_bFireInProcess == 0)
    {
        const bool bRelease = m_pAI->m_bCalm != 0 || IsIn(BUSY_BEHAVIOURS, nBehaviour) ||
                              (IsIn(MOVING_BEHAVIOURS, nBehaviour) && m_bAimWhileMoving == 0);
        if (bRelease)
            SetTarget(nullptr);
        else if (!bSearched)
        {
            m_fSearchTime = 0.0f;
            ChooseTarget();
        }
    }
    m_bTargetUnderSight = 1;
    m_bShotLineFree = 1;
    if (m_pTarget == nullptr)
    {
        CModel* pModel = GetOwnerModel();
        // The controller returns to rest only without a fire-at-place order; otherwise this would
        // undo the turn that FireAtPlace has just asked for.
        if (!IsFiringAtPlace(nBehaviour) && m_nAimController != 0 && pModel != nullptr &&
            pModel->IsControllerActive(m_nAimController))
            pModel->ResetController(m_nAimController);
    }
    else
        EngageTarget();
    // Comes last because it depends on whether this tick kept, dropped or found a target.
    TakeOrPutAwayAhead();
}

// An attack lasts as long as its animation plays. One without an animation ends at the next tick.
void CAITurret::EndFinishedAttack()
{
    if (m_bFireInProcess == 0 || IsPlaying(GetAttackAnimation()))
        return;
    m_bFireInProcess = 0;
    const bool bRetractable = m_nSlotInHand >= 0 && m_nSlotInHand < m_aWeaponSlots.GetSize() &&
                              m_aWeaponSlots[m_nSlotInHand].m_Info.m_bRetractable != 0;
    if (!bRetractable)
        return;
    // A retractable weapon leaves the hand only if a fire event came. If the clip ended before
    // that, the weapon stays in hand.
    if (m_bFireEventSeen != 0)
        m_nSlotInHand = -1;
    // Clearing the choice makes ChooseWeapon start afresh for the next attack.
    m_nCurrentSlot = -1;
}

// Returns true when the tick may go on. State 0 means no change, 1 taking and 2 putting away.
bool CAITurret::FinishWeaponChangeAnimation()
{
    if (m_nWeaponChange == 0)
        return true;
    // The slot in hand no longer exists, so the change is dropped; otherwise its weapon data would
    // be read out of range.
    if (m_nSlotInHand < 0 || m_nSlotInHand >= m_aWeaponSlots.GetSize())
    {
        m_nWeaponChange = 0;
        return true;
    }
    const SAIWeaponInfo& weapon = m_aWeaponSlots[m_nSlotInHand].m_Info;
    if (m_nWeaponChange == 1)
    {
        if (IsPlaying(uint32_t(weapon.m_nTakeAnimation)))
            return false;
    }
    else
    {
        if (IsPlaying(uint32_t(weapon.m_nPutAnimation)))
            return false;
        // The hand is emptied only after the clip, because FinishWeaponChange needs the slot
        // number to detach the weapon's entity.
        m_nSlotInHand = -1;
    }
    m_nWeaponChange = 0;
    return true;
}

// Returns true when the order occupies the turret, even if no weapon suits it, and false only when
// the point is out of the horizontal limits with no attack running.
bool CAITurret::FireAtPlace()
{
    m_bTargetAttackable = 1;
    const CVector3 vAimPoint(m_pAI->m_AimPoint.x, m_pAI->m_AimPoint.y, m_pAI->m_AimPoint.z);
    // The velocity is zero because a point on the ground doesn't move and needs no lead.
    if (m_bFireInProcess == 0 && !IsWithinHorizontalLimits(vAimPoint, CVector3(0.0f, 0.0f, 0.0f)))
        return false;
    const CVector3 vBarrel = GetBonePosition(m_nBarrelBone);
    const float dx = vAimPoint.x - vBarrel.x;
    const float dy = vAimPoint.y - vBarrel.y;
    // Height counts only for a ranged main weapon: offsets 3, 4 and 12 give a distance of 13 with
    // one and 5 without.
    const float dz = IsMainWeaponRanged() ? vAimPoint.z - vBarrel.z : 0.0f;
    m_fDistToTarget = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The weapon must not change during an attack, since the fire events read the chosen slot.
    if (m_bFireInProcess == 0)
        ChooseWeapon();
    if (m_nCurrentSlot == -1)
        return true;
    // Also called during an attack, so the barrel keeps following the point between fire frames.
    m_bTargetUnderSight = Aim(true, NARROW) ? 1 : 0;
    if (m_bTargetUnderSight != 0 && m_bFireInProcess == 0)
    {
        // The line to the point is tested only once the barrel is on it and a new attack could
        // start.
        m_bShotLineFree = TestShotLineToPoint(m_nCurrentSlot, vAimPoint);
        if (m_bShotLineFree != 0)
            Attack();
    }
    return true;
}

// Refreshes the distance and, between attacks, decides whether the target is worth keeping; then
// it chooses a weapon, checks the shot line, aims and attacks. Needs a non-null m_pTarget.
void CAITurret::EngageTarget()
{
    m_fDistToTarget = GetDistanceTo(m_pTarget);
    if (m_bFireInProcess == 0)
    {
        m_bTargetAttackable = CanEngage(m_pTarget) ? 1 : 0;
        // With no slot chosen yet, the test of the weapon is skipped, as ChooseWeapon may still
        // find one below. A target that leaves the horizontal limits is dropped.
        const bool bKeep = m_bTargetAttackable != 0 && (m_nCurrentSlot == -1 || CanUseWeaponNow()) &&
                           IsWithinHorizontalLimits(m_pTarget->m_vOrigin, GetVelocityOf(m_pTarget));
        if (!bKeep)
        {
            SetTarget(nullptr);
            return;
        }
        ChooseWeapon();
    }
    if (m_nCurrentSlot == -1)
        return;
    // Tested before aiming, unlike in FireAtPlace: a blocked line leaves the turret unturned for
    // this tick.
    m_bShotLineFree = IsShotLineFreeCached(m_nCurrentSlot, m_pTarget) ? 1 : 0;
    if (m_bShotLineFree == 0)
        return;
    m_bTargetUnderSight = Aim(true, NARROW) ? 1 : 0;
    if (m_bTargetUnderSight != 0 && m_bFireInProcess == 0)
        Attack();
}

// Readies a weapon before it is needed, or puts it away when the turret is idle, so the change
// need not wait for the attack. Each call starts at most one step of a change.
void CAITurret::TakeOrPutAwayAhead()
{
    const bool bHold = m_pAI->m_nAggressiveMode == agHOLD_POSITION;
    const bool bEnemies = m_pAI->m_aEnemies.GetSize() > 0;
    if (m_nSlotInHand != -1 || !HasUsableWeapon())
    {
        // The weapon goes away only when there is no target, no enemy, no fire-at-place order and
        // no order to hold position.
        if (m_nSlotInHand != -1 && m_pTarget == nullptr && !IsFiringAtPlace(m_pAI->m_tubBehaviour) &&
            !bEnemies && !bHold && HasUsableWeapon())
            TakeWeapon(-1);
        return;
    }
    if (m_pTarget == nullptr && !bEnemies && !bHold)
        return;
    // The target decides which weapon to ready. Without one, the first enemy in the list does.
    CEntity* pFor = m_pTarget != nullptr ? m_pTarget : (bEnemies ? m_pAI->m_aEnemies.GetAt(0) : nullptr);
    if (pFor == nullptr)
        return;
    const int nSlot = FindSlotForTarget(pFor);
    if (nSlot != -1)
        TakeWeapon(nSlot);
}

void CAITurret::PlayOnOwner(uint32_t nAnimation, uint32_t dwFlags)
{
    CModel* pModel = GetOwnerModel();
    if (pModel == nullptr || !pModel->PlayAnimation(nAnimation, 0.0f, 1.0f, dwFlags))
        return;
    // The clip carries the turret's index, as several turrets may share one model.
    pModel->SetAnimationParam(nAnimation, uint32_t(m_nTurretIndex));
    pModel->FadeAnimationWeight(nAnimation, WEIGHT_FADE_TIME, 1.0f);
}

// True only when the wanted slot is already in hand; otherwise one step begins and the caller must
// ask again. Going from slot 0 to slot 2 without clips takes three calls: empty the hand, take
// slot 2, return true. Slot -1 asks for an empty hand.
bool CAITurret::TakeWeapon(int nSlot)
{
    if (nSlot != -1 && nSlot == m_nSlotInHand)
        return true;
    // An attack must finish with the weapon it began with.
    if (m_bFireInProcess != 0)
        return false;
    if (nSlot >= m_aWeaponSlots.GetSize() || nSlot < -1)
        return false;
    if (m_nSlotInHand == -1)
    {
        if (nSlot == -1)
            return false;
        // Set before the clip starts, because both functions that complete the change look the
        // weapon up by this slot.
        m_nSlotInHand = nSlot;
        const SAIWeaponInfo& weapon = m_aWeaponSlots[nSlot].m_Info;
        if (weapon.m_nTakeAnimation == 0)
        {
            // Without a take clip there is nothing to wait for, so the weapon's entity is attached
            // at once and m_nWeaponChange stays 0.
            AttachWeaponEntity(nSlot, true);
            return false;
        }
        m_nWeaponChange = 1;
        PlayOnOwner(uint32_t(weapon.m_nTakeAnimation), TAKE_PLAY_FLAGS);
        return false;
    }
    const SAIWeaponInfo& inHand = m_aWeaponSlots[m_nSlotInHand].m_Info;
    if (inHand.m_nPutAnimation == 0)
    {
        // The entity is detached before the slot is cleared, since the call needs the slot number.
        AttachWeaponEntity(m_nSlotInHand, false);
        m_nSlotInHand = -1;
        return false;
    }
    // The slot stays in hand during the clip; FinishWeaponChangeAnimation clears it when the clip
    // has ended.
    m_nWeaponChange = 2;
    PlayOnOwner(uint32_t(inHand.m_nPutAnimation), PUT_PLAY_FLAGS);
    return false;
}

// Shows or removes only the weapon's entity. The state and the slot in hand are left to
// FinishWeaponChangeAnimation, so the slot must still be set when this runs.
void CAITurret::FinishWeaponChange()
{
    if (m_nWeaponChange == 1)
        AttachWeaponEntity(m_nSlotInHand, true);
    else if (m_nWeaponChange == 2)
        AttachWeaponEntity(m_nSlotInHand, false);
}

void CAITurret::Attack()
{
    const SWeaponSlot* pSlot = GetChosenSlot();
    const SForceParams* pForce = pSlot != nullptr ? GetSlotForce(m_nCurrentSlot) : nullptr;
    if (pForce == nullptr)
        return;
    // A force that isn't movable can't be used until the unit has stopped completely.
    if (pForce->m_bMovable == 0 && m_pAI->m_Unit.m_fVelocity != 0.0f)
        return;
    // Without a playable clip the shot happens inside this call. The flag set afterwards is
    // cleared by EndFinishedAttack at the next tick.
    StartAttack();
    m_bFireInProcess = 1;
}

void CAITurret::StartAttack()
{
    m_bFireEventSeen = 0;
    // Fixed for the whole attack: RollDamage applies the moving factor even if the unit stops
    // before the fire frame.
    m_bFiredOnMove = m_pAI->m_Unit.m_fVelocity > 0.0f ? 1 : 0;
    const SWeaponSlot* pSlot = GetChosenSlot();
    const uint32_t nAnimation = GetAttackAnimation();
    CModel* pModel = GetOwnerModel();
    if (pSlot == nullptr || nAnimation == 0 || pModel == nullptr || !pModel->HasAnimation(nAnimation))
    {
        // With no clip there are no fire frames to wait for; -1 selects the default frame and
        // fires at once.
        OnFireEvent(-1.0f);
        return;
    }
    const CVector3 vAngles = ToRadians(GetAimAngles());
    if (pModel->PlayAimedAnimation(nAnimation, vAngles.x, vAngles.y, pSlot->m_fFightSpeedFactor))
        pModel->SetAnimationParam(nAnimation, uint32_t(m_nTurretIndex));
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
    {
        CEntity* pGunner = m_aGunners.GetEntity(i);
        // The third value stored with a gunner is his shot animation, and 0 means he has none.
        const uint32_t nShot = uint32_t(m_aGunners.GetDataPtr(i)->m_aValues[2]);
        CModel* pGunnerModel = pGunner != nullptr ? pGunner->GetCurrentModel() : nullptr;
        if (nShot == 0 || pGunnerModel == nullptr ||
            !pGunnerModel->PlayAnimation(nShot, 0.0f, 1.0f, PUT_PLAY_FLAGS))
            continue;
        pGunnerModel->FadeAnimationWeight(nShot, WEIGHT_FADE_TIME, 1.0f);
    }
}

// Fires the barrels of one fire frame. The last frame of the attack also starts the reload,
// reports the order done and uses up one ammunition.
void CAITurret::OnFireEvent(float fFrame)
{
    const SWeaponSlot* pSlot = GetChosenSlot();
    if (pSlot == nullptr || (m_pTarget == nullptr && !IsFiringAtPlace(m_pAI->m_tubBehaviour)))
        return;
    // Set before the aim check, so an attack whose shot is withheld for bad aim still makes
    // EndFinishedAttack retract the weapon.
    m_bFireEventSeen = 1;
    // Checks without turning and with the wide tolerance, since the target may have moved a little
    // after the attack began. A failed check leaves the reload and ammunition untouched.
    if (!Aim(false, WIDE))
        return;
    // Copied because firing may change m_nCurrentSlot, while the ammunition below must come from
    // the slot that fired.
    const int nSlot = m_nCurrentSlot;
    const SAIFireFrame* pFrame = nullptr;
    bool bLast = false;
    if (fFrame == -1.0f)
    {
        pFrame = &m_DefaultFireFrame;
        bLast = true;
    }
    else if (pSlot->m_pActionSlot != nullptr)
    {
        const std::vector<SAIFireFrame>& aFrames = pSlot->m_pActionSlot->m_aFireFrames;
        for (size_t i = 0; i < aFrames.size(); ++i)
        {
            // Frame numbers are compared with a margin: 12.00005 matches a frame at 12, but 12.001
            // does not.
            if (std::fabs(aFrames[i].m_fFrame - fFrame) < FRAME_MATCH)
            {
                pFrame = &aFrames[i];
                bLast = i + 1 == aFrames.size();
            }
        }
    }
    if (pFrame == nullptr)
        return;
    if (bLast)
    {
        const SForceParams* pForce = GetSlotForce(nSlot);
        // A recharge time of 4 with a slot factor of 0.5 gives a timer of 2. Earlier frames don't
        // touch it, so a burst is followed by a single reload.
        m_aWeaponSlots[nSlot].m_fReloadTimer =
            (pForce != nullptr ? pForce->m_fRechargeTime : 0.0f) * pSlot->m_fRechargeFactor;
        m_pAI->OnWeaponOrderDone();
    }
    // The barrels are copied: a shot may end the order and with it the attack.
    const std::vector<int32_t> aBarrels = pFrame->m_aBarrels;
    for (int32_t nBarrel : aBarrels)
        FireBarrel(nBarrel);
    // The index is checked again because the shots above may have changed the slot array.
    if (bLast && nSlot < m_aWeaponSlots.GetSize())
    {
        SWeaponSlot& slot = m_aWeaponSlots[nSlot];
        // One unit per attack, however many barrels or frames it has. A capacity of -1 means
        // ammunition isn't counted, and an empty slot stays at 0.
        if (slot.m_Info.m_nAmmoCapacity != -1 && slot.m_nLoadedAmmo != 0)
            --slot.m_nLoadedAmmo;
    }
}

float CAITurret::RollDamage(const SForceParams& force)
{
    const int r = NextRandom();
    // With powers from 10 to 20, a draw of 16384 gives 10 + 0.5 * 10 = 15.
    float a = force.m_fPowerMin + float(r) / 32768.0f * (force.m_fPowerMax - force.m_fPowerMin);
    // The bonus is worked out from the rolled value, and the moving factor below then scales both.
    a += GetDamageBonus(m_nCurrentSlot, a);
    if (m_bFiredOnMove != 0)
        a *= force.m_fImpactMovingFactor;
    CEntity* pOwner = m_pAI->GetOwner();
    // Compares hit points lost, not those left: 40 of 100 is a loss of 60, which passes a
    // threshold of 50. The addition comes after the moving factor and isn't reduced by it.
    if (pOwner != nullptr && pOwner->GetMaxHP() - pOwner->GetHP() >= m_pAI->m_Personal.m_fRushLossValue)
        a += m_pAI->m_Personal.m_fRushAddForce;
    return a;
}

void CAITurret::FireBarrel(int nBarrel)
{
    const SWeaponSlot* pSlot = GetChosenSlot();
    // Checked for each barrel, because an earlier barrel of the same frame may have killed the
    // target.
    if (pSlot == nullptr || (m_pTarget != nullptr && EntityRefs::IsDeadOrDying(m_pTarget)))
        return;
    const SForceParams* pForce = GetSlotForce(m_nCurrentSlot);
    CEntity* pUnit = m_pAI->GetOwner();
    if (pForce == nullptr || pUnit == nullptr)
        return;
    const int nSlot = m_nCurrentSlot;
    const CVector3 vBarrel = GetBonePosition(nBarrel);
    const CVector3 vPoint = GetTargetPoint();
    const CVector3 vVelocity = GetVelocityOf(m_pTarget);
    // Each barrel draws its own dispersion and then its own damage. Swapping the two calls would
    // change the random sequence.
    const CVector3 vDirection = ComputeShotDirection(vBarrel, vPoint, true, vVelocity, nullptr, nullptr);
    const float fDamage = RollDamage(*pForce);
    CEntity* pTarget = m_pTarget;
    CFireManager* pFires = GetFires();
    const int nEffect = pForce->m_nEffect;
    const CVector3 vUp(0.0f, 0.0f, 1.0f);

    switch (pForce->m_nType)
    {
    case ftSIDEBYSIDE:
        if (pTarget != nullptr && IsTargetInSectorRange())
            StrikeTarget(*pTarget, nBarrel, vPoint, fDamage, nSlot);
        break;
    case ftSHOT:
        FireRay(nBarrel, vBarrel, vDirection, vPoint, fDamage, nSlot, nEffect);
        break;
    case ftFIRESHOT:
        // The fire itself carries the damage, so a force without an effect does nothing here.
        if (pFires != nullptr && nEffect != -1)
            pFires->CreateFireOnThing(nEffect, NewThingId(), pUnit, nBarrel, pTarget, &vPoint, pUnit, 1.0f,
                                      fDamage, pForce->m_fRadiusDamage, nSlot, 0, nullptr);
        break;
    case ftSTREAM:
        if (pFires != nullptr && nEffect != -1)
        {
            CFire* pStream = pFires->CreateFireOnThing(
                nEffect, NewThingId(), pUnit, nBarrel, pTarget, &vPoint, pUnit, 1.0f, fDamage,
                pForce->m_fDistanceMax * pSlot->m_fDistanceFactor, nSlot, 0, nullptr);
            // The reference is taken only when the array has accepted the stream, which keeps the
            // held references in step with the list.
            if (pStream != nullptr && m_aFires.Add(pStream) >= 0)
            {
                pStream->AddRef();
                m_fStreamTime = pForce->m_fStreamTime;
                CModel* pModel = GetOwnerModel();
                // The attack clip is held at speed 0 while the stream burns.
                if (pModel != nullptr && GetAttackAnimation() != 0)
                    pModel->SetAnimationSpeed(GetAttackAnimation(), 0.0f);
            }
        }
        break;
    case ftIMMEDIATEEXPLOSION:
        if (pTarget != nullptr)
        {
            // The target takes the damage directly, so the fire made for the effect below carries
            // none; otherwise the hit would count twice.
            pTarget->Damage(pUnit, 0, fDamage, &pUnit->m_vOrigin, nSlot, 0, &vPoint, &vUp, true);
            if (pFires != nullptr && nEffect != -1)
                pFires->CreateFireOnThing(nEffect, NewThingId(), pTarget, 0, nullptr, nullptr, pUnit, 1.0f,
                                          0.0f, 0.0f, nSlot, 0, nullptr);
        }
        else
            ExplodeAt(vPoint, false, fDamage, pForce->m_fRadiusDamage, nSlot, nEffect);
        break;
    case ftINDIRECTLYEXPLOSION:
        // With a target the blast points straight up, as the target need not be on the ground;
        // without one it follows the landscape.
        ExplodeAt(vPoint, pTarget != nullptr, fDamage, pForce->m_fRadiusDamage, nSlot, nEffect);
        break;
    case ftMISSILE:
        LaunchMissile(*pForce, vBarrel, vDirection, vPoint, fDamage, nSlot);
        break;
    case ftSECTORIMPACT:
        if (IsTargetInSectorRange())
            StrikeSector(*pForce, fDamage, nSlot);
        break;
    default: // the teleports act elsewhere
        break;
    }
    // Only the entity is detached here. The slot stays in hand until EndFinishedAttack, as other
    // barrels or fire frames may follow.
    if (m_nSlotInHand >= 0 && m_nSlotInHand < m_aWeaponSlots.GetSize() &&
        m_aWeaponSlots[m_nSlotInHand].m_Info.m_bRetractable != 0)
        AttachWeaponEntity(m_nSlotInHand, false);
}

// Close strike that damages the target in either case; the model test only decides where the hit
// is placed. The fire is for show and carries no damage.
void CAITurret::StrikeTarget(CEntity& target, int nBarrel, const CVector3& vPoint, float fDamage, int nSlot)
{
    CEntity* pUnit = m_pAI->GetOwner();
    const SWeaponSlot* pSlot = GetChosenSlot();
    const SForceParams* pForce = pSlot != nullptr ? GetSlotForce(m_nCurrentSlot) : nullptr;
    CFireManager* pFires = GetFires();
    if (pForce != nullptr && pForce->m_nEffect != -1 && pFires != nullptr)
        pFires->CreateFireOnThing(pForce->m_nEffect, NewThingId(), pUnit, nBarrel, &target, &vPoint, pUnit,
                                  1.0f, 0.0f, 0.0f, nSlot, 0, nullptr);
    const CVector3 vFrom = pUnit->m_vOrigin;
    const CVector3 vTo = target.m_vOrigin;
    CModel* pModel = target.GetCurrentModel();
    // Starts beyond 1, the end of the segment, so a value left untouched can't pass for a hit.
    float fFraction = 2.0f;
    CVector3 vNormal(0.0f, 0.0f, 0.0f);
    if (pModel != nullptr && pModel->IntersectSegment(vFrom, vPoint, 0, &fFraction, &vNormal, nullptr) &&
        fFraction <= 1.0f)
    {
        // The fraction runs from the attacker to the target: from x = 0 to x = 10, a fraction of
        // 0.3 puts the hit at x = 3.
        const CVector3 vHit(vFrom.x + (vTo.x - vFrom.x) * fFraction, vFrom.y + (vTo.y - vFrom.y) * fFraction,
                            vFrom.z + (vTo.z - vFrom.z) * fFraction);
        target.Damage(pUnit, 0, fDamage, &vFrom, nSlot, 0, &vHit, &vNormal, true);
        return;
    }
    const CVector3 vDirection = Normalised(CVector3(vTo.x - vFrom.x, vTo.y - vFrom.y, vTo.z - vFrom.z));
    // Without a hit on the model, the target's origin serves as the hit point and the attack
    // direction takes the place of the normal.
    target.Damage(pUnit, 0, fDamage, &vFrom, nSlot, 0, &vTo, &vDirection, true);
}

// Instant shot: it damages whatever the ray meets first, which need not be the target. Dispersion
// is already in vDirection.
void CAITurret::FireRay(int nBarrel, const CVector3& vBarrel, const CVector3& vDirection,
                        const CVector3& vPoint, float fDamage, int nSlot, int nEffect)
{
    CThingGrid* pGrid = GetThingGrid();
    CEntity* pUnit = m_pAI->GetOwner();
    if (pGrid == nullptr)
        return;
    const float dx = vPoint.x - vBarrel.x;
    const float dy = vPoint.y - vBarrel.y;
    const float dz = vPoint.z - vBarrel.z;
    // Reaches past the point so that rounding can't end the ray just short of it: a point 50 away
    // gets a ray of 60.
    const float fLength = std::sqrt(dx * dx + dy * dy + dz * dz) + SHOT_OVERREACH;
    const CVector3 vEnd(vBarrel.x + vDirection.x * fLength, vBarrel.y + vDirection.y * fLength,
                        vBarrel.z + vDirection.z * fLength);
    float t = 0.0f;
    CThing* pThing = nullptr;
    constexpr uint32_t SHOT_RAY = RAY_LANDSCAPE | RAY_THINGS | RAY_CONFIRM;
    // A ray that meets nothing leaves neither an effect nor damage.
    if (!pGrid->RayCast(vBarrel, vEnd, SHOT_RAY, MakeRayFilterMissiles(pUnit), &t, nullptr, &pThing))
        return;
    const CVector3 vHit(vBarrel.x + (vEnd.x - vBarrel.x) * t, vBarrel.y + (vEnd.y - vBarrel.y) * t,
                        vBarrel.z + (vEnd.z - vBarrel.z) * t);
    CFireManager* pFires = GetFires();
    // A hit without a thing is the landscape, so the effect is placed at the hit point.
    if (pThing == nullptr)
    {
        if (pFires != nullptr && nEffect != -1)
            pFires->CreateFireOnThing(nEffect, NewThingId(), pUnit, nBarrel, nullptr, &vHit, pUnit, 1.0f,
                                      0.0f, 0.0f, nSlot, 0, nullptr);
        return;
    }
    if (pFires != nullptr && nEffect != -1)
        pFires->CreateFireOnThing(nEffect, NewThingId(), pUnit, nBarrel, pThing, nullptr, pUnit, 1.0f, 0.0f,
                                  0.0f, nSlot, 0, nullptr);
    // Things that aren't entities show the effect but take no damage.
    if (CEntity* pHit = UnitLife::AsEntity(pThing))
        pHit->Damage(pUnit, 0, fDamage, &pUnit->m_vOrigin, nSlot, 0, nullptr, nullptr, true);
}

// The created fire carries damage and radius, so without a fire manager or an effect there is no
// explosion at all.
void CAITurret::ExplodeAt(const CVector3& vPoint, bool bUpwards, float fDamage, float fRadius, int nSlot,
                          int nEffect)
{
    CFireManager* pFires = GetFires();
    if (pFires == nullptr || nEffect == -1)
        return;
    CVector3 vNormal(0.0f, 0.0f, 1.0f);
    // Straight up remains the normal when it is asked for or when there is no landscape.
    if (!bUpwards && g_pWorld != nullptr && g_pWorld->m_pLandscape != nullptr)
        g_pWorld->m_pLandscape->GetNormal(vNormal, vPoint);
    // The side vector must not be parallel to the normal, or the two couldn't span a frame. A
    // normal of (0, 0, 1) takes the x axis; one with x = 0.95 takes the y axis.
    const CVector3 vSide =
        std::fabs(vNormal.x) < 0.9f ? CVector3(1.0f, 0.0f, 0.0f) : CVector3(0.0f, 1.0f, 0.0f);
    pFires->CreateFire(nEffect, NewThingId(), vPoint, vNormal, vSide, nullptr, nullptr, m_pAI->GetOwner(),
                       1.0f, fDamage, fRadius, nSlot, 0, nullptr);
}

void CAITurret::LaunchMissile(const SForceParams& force, const CVector3& vBarrel, const CVector3& vDirection,
                              const CVector3& vPoint, float fDamage, int nSlot)
{
    if (force.m_nMissileType < 0)
        return;
    CEntity* pUnit = m_pAI->GetOwner();
    CMissile* pMissile = new CMissile;
    // A missile that fails to launch is disposed of through its own Delete, before a creator or
    // target is set.
    if (!pMissile->Launch(force.m_nMissileType, NewThingId(), vBarrel, vDirection, fDamage,
                          force.m_fRadiusDamage, nSlot, 0, pUnit, 0.0f))
    {
        pMissile->Delete();
        return;
    }
    pMissile->SetCreator(pUnit);
    // The missile gets either the entity or the fixed point, never both.
    if (m_pTarget != nullptr)
        pMissile->SetTarget(m_pTarget);
    else
        pMissile->SetTargetPoint(vPoint);
}

// Strikes the entities collected in the owner's sector, with or without a target. The damage was
// rolled once, so each of them receives the same amount.
void CAITurret::StrikeSector(const SForceParams& force, float fDamage, int nSlot)
{
    CEntity* pUnit = m_pAI->GetOwner();
    CDynArray<CEntity*> aHit(10);
    // The list is complete before the first blow, so deaths caused by the loop don't affect who is
    // collected.
    CollectEntitiesInSector(pUnit, force.m_fDistanceMax, force.m_fSectorDamage, aHit);
    const CVector3 vFrom = pUnit->m_vOrigin;
    for (CEntity* pEntity : aHit)
    {
        CModel* pModel = pEntity->GetCurrentModel();
        float fFraction = 2.0f;
        CVector3 vNormal(0.0f, 0.0f, 0.0f);
        const CVector3 vTo = pEntity->m_vOrigin;
        // The model gives the exact hit point and normal. An entity without a model, or missed by
        // the segment, is still damaged below, but with neither of them.
        if (pModel != nullptr && pModel->IntersectSegment(vFrom, vTo, 0, &fFraction, &vNormal, nullptr) &&
            fFraction <= 1.0f)
        {
            const CVector3 vHit(vFrom.x + (vTo.x - vFrom.x) * fFraction,
                                vFrom.y + (vTo.y - vFrom.y) * fFraction,
                                vFrom.z + (vTo.z - vFrom.z) * fFraction);
            pEntity->Damage(pUnit, 0, fDamage, &vFrom, nSlot, 0, &vHit, &vNormal, true);
        }
        else
            pEntity->Damage(pUnit, 0, fDamage, &vFrom, nSlot, 0, nullptr, nullptr, true);
    }
}
