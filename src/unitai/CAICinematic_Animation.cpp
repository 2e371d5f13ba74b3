// Movement, idle and tool animations of a unit, and the gear speeds its walk animations give.
//
// The gear animation table is the unit's own copy of its description's: carry sets and the idle
// animation by alertness rewrite it, and the description's copy is what they restore.

#include "unitai/CAICinematic.h"

#include "core/CMatrix4.h"
#include "core/Random.h"
#include "effects/CFireManager.h"
#include "players/CAIGeneral.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "things/CThingRegistry.h"
#include "units/AnimationNames.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "units/UnitLife.h"
#include "world/CGameTables.h"
#include "world/CWorld.h"

#include <array>
#include <cmath>

namespace
{
// Shared by the fades in and out, so a clip that starts and one that stops blend over the same
// time.
constexpr float FADE_TIME = 0.3f;
// The description's launch effect when it names none.
constexpr int32_t NO_LAUNCH_EFFECT = -1;

// The names of the animations the unit AI plays itself (besides those of its gear table).
const char* const AI_ANIMATION_NAMES[] = {
    "Idle",         "Walk",        "Run",         "Brake",         "FlyHover",       "FlyAccelerate",
    "FlyNormalFly", "FlyFastFly",  "FlyGlide",    "FlyGlideFast",  "FlyNormalBrake", "FlyFastBrake",
    "FlyLift",      "FlyLiftFly",  "FlyDescend",  "FlyDescendFly", "Left0",          "Left1",
    "Left2",        "Left3",       "Right0",      "Right1",        "Right2",         "Right3",
    "WalkHold",     "StayHold",    "Fall",        "Blow",          "Hover",          "IdleBurden1",
    "IdleBurden2",  "IdleBurden3", "IdleBurden4", "IdleBurden5",   "IdleBurden6",    "TurnBurden1",
    "TurnBurden2",  "TurnBurden3", "TurnBurden4", "TurnBurden5",   "TurnBurden6",    "WalkBurden1",
    "WalkBurden2",  "WalkBurden3", "WalkBurden4", "WalkBurden5",   "WalkBurden6",    "Idle2",
    "Idle3",        "Idle4",       "Idle5",       "Idle6",         "Idle7",
};
// Derived from the list, so a new name needs no other edit; it also sizes the id array in
// IsAIAnimation.
constexpr int AI_ANIMATION_COUNT = int(sizeof(AI_ANIMATION_NAMES) / sizeof(AI_ANIMATION_NAMES[0]));

// Used for the owner and for the host. The result can be null, so callers test it before use.
CModel* GetModel(const CEntity* pOwner)
{
    return pOwner != nullptr ? pOwner->GetCurrentModel() : nullptr;
}

// The animation the record chooses for the controller's speed and turn state: a turn wins over
// the speed state, and its side follows the sign of the last heading step.
uint32_t ChooseBySpeedAndTurn(const SAIGearAnimations& record, const CUnit& unit)
{
    // A heading step of exactly 0 counts as a left turn.
    if (unit.m_TurnState == tsTURN)
        return static_cast<uint32_t>(unit.m_fTurnStep < 0.0f ? record.m_nTurnRight : record.m_nTurnLeft);
    switch (unit.m_SpeedState)
    {
    case ssUP:
        return static_cast<uint32_t>(record.m_nAcceleration);
    case ssDOWN:
        return static_cast<uint32_t>(record.m_nBraking);
    default:
        return static_cast<uint32_t>(record.m_nSpeed);
    }
}

// The animation record of the controller's gear, clamped to the table (which has a record).
const SAIGearAnimations& PresentGearRecord(const SAIGearAnimations* pGears, int nCount, int nGear)
{
    // With three gears, gear -1 reads record 0 and gear 5 reads record 2. A count of 0 would give
    // index -1, so callers check the count first.
    return pGears[nGear < 0 ? 0 : (nGear >= nCount ? nCount - 1 : nGear)];
}

// Replaces every field of the record that holds nFrom by nTo.
void ReplaceField(int32_t& nField, int32_t nFrom, int32_t nTo)
{
    // Handles one field; the caller names each field to rewrite. A field holding a different id is
    // left alone.
    if (nField == nFrom)
        nField = nTo;
}
} // namespace

// Ground units take each gear's speed from its clip, so that feet and movement agree; flying units
// keep the speeds they have. It must run again whenever a gear's m_nSpeed clip changes, as
// SetWalkAnimations does.
void CAICinematic::ComputeGearSpeeds()
{
    if (m_pSpeedGears == nullptr || m_pGearAnimations == nullptr)
        return;
    if (m_bFly == 0)
    {
        const SAIDescription* pAI = GetAIDescription();
        for (int i = 0; i < m_nGearCount; ++i)
        {
            // A clip that moves nothing (or a model without it) keeps the table's speed: a unit
            // whose walk clip has no stride must still walk.
            const float fStride = GetAnimationStride(static_cast<uint32_t>(m_pGearAnimations[i].m_nSpeed));
            // The stride is already a speed, so a clip covering 2 units per second played at rate
            // 1.5 gives a gear speed of 3.
            const float fSpeed = fStride * m_pGearAnimations[i].m_fAnimSpeed;
            if (fStride > 0.0f && std::isfinite(fSpeed))
                m_pSpeedGears[i].m_fSpeed = fSpeed;
            else if (pAI != nullptr && i < pAI->GetGearCount())
                m_pSpeedGears[i].m_fSpeed = pAI->m_aGears[static_cast<size_t>(i)].m_fSpeed;
        }
    }
    // The change of speed below needs a lowest and a highest gear.
    if (m_nGearCount < 2)
        return;
    // The personal factor scales the top gear only. With a top speed of 6, a factor of 1.5 and a
    // lowest speed of 0 the change is 9, so an acceleration of 3 takes 3 time units. When a rate
    // is not positive, its time field keeps its former value.
    const float fChange =
        m_pSpeedGears[m_nGearCount - 1].m_fSpeed * m_Personal.m_fSpeedFactor - m_pSpeedGears[0].m_fSpeed;
    // A rate of 0 (the table's value for a missing or unreadable key) gives no time rather than a
    // division by zero; the tables report it at load.
    if (m_fBraking > 0.0f)
        m_fBrakingTime = fChange / m_fBraking;
    if (m_fAcceleration > 0.0f)
        m_fAccelTime = fChange / m_fAcceleration;
}

// Id 0 stands for no animation throughout these methods; it gives length 0, as does a missing
// model.
float CAICinematic::GetAnimationLength(uint32_t nId) const
{
    const CModel* pModel = GetModel(m_pOwner);
    return pModel != nullptr && nId != 0 ? pModel->GetAnimationLength(nId) : 0.0f;
}

// Returns the clip's planar root movement divided by its length, which is a speed and not a
// distance. A root movement of (3, 4) over a length of 2 gives 2.5. Height is ignored, and every
// failure returns 0, which ComputeGearSpeeds takes as the sign to use the description's speed.
float CAICinematic::GetAnimationStride(uint32_t nId) const
{
    const CModel* pModel = GetModel(m_pOwner);
    CVector3 vMove(0.0f, 0.0f, 0.0f);
    if (pModel == nullptr || nId == 0 || !pModel->GetAnimationRootTranslation(nId, &vMove))
        return 0.0f;
    const float fLength = pModel->GetAnimationLength(nId);
    // Written as a negated comparison so that a NaN length is rejected along with zero and
    // negative ones.
    if (!(fLength > 0.0f))
        return 0.0f;
    const float fStride = std::sqrt(vMove.x * vMove.x + vMove.y * vMove.y) / fLength;
    return std::isfinite(fStride) ? fStride : 0.0f;
}

// The rate is set to 1 before any exit, so the caller can use it even when the id is 0. The model
// is not asked whether it has the clip; StartMoveAnimation checks that.
uint32_t CAICinematic::GetMoveAnimation(float& fSpeed) const
{
    fSpeed = 1.0f;
    if (m_nGearCount < 1 || m_pGearAnimations == nullptr)
        return 0;
    const SAIGearAnimations& record = PresentGearRecord(m_pGearAnimations, m_nGearCount, m_Unit.m_nGear);
    fSpeed = m_Unit.GetAnimSpeedRatio() * record.m_fAnimSpeed;
    return ChooseBySpeedAndTurn(record, m_Unit);
}

// Needs two gears because the lift choice reads the speed of gear 1. Unlike GetMoveAnimation, it
// leaves the controller's speed ratio out of the rate and returns 0 for a clip the model lacks.
uint32_t CAICinematic::GetFlightAnimation(float& fSpeed) const
{
    fSpeed = 1.0f;
    if (m_nGearCount < 2 || m_pGearAnimations == nullptr)
        return 0;
    const SAIGearAnimations& record = PresentGearRecord(m_pGearAnimations, m_nGearCount, m_Unit.m_nGear);
    fSpeed = record.m_fAnimSpeed;
    const float fRun = GetRunSpeed();
    uint32_t nId = 0;
    // Nearness to the target wins, then vertical motion, then the gear record. Vertical clips
    // apply once the vertical speed exceeds half the run speed: with a run speed of 10, climbing
    // at 6 lifts and climbing at 5 counts as level. The lift with forward flight needs a flight
    // speed at least midway between gear 1 and run, so 7 when these are 4 and 10.
    if (m_Unit.m_bCloseToTarget != 0)
        nId = static_cast<uint32_t>(m_Unit.m_fVelocity == 0.0f ? record.m_nSpeed : record.m_nBraking);
    else if (2.0f * std::fabs(m_fVerticalSpeed) <= fRun)
        nId = ChooseBySpeedAndTurn(record, m_Unit);
    else if (m_fVerticalSpeed <= 0.0f)
        nId = FindAnimationId(m_Unit.m_SpeedState == ssDOWN || m_fFlightSpeed == 0.0f ? "FlyDescend"
                                                                                      : "FlyDescendFly");
    else
        nId = FindAnimationId(fRun + m_pSpeedGears[1].m_fSpeed <= 2.0f * m_fFlightSpeed ? "FlyLiftFly"
                                                                                        : "FlyLift");
    const CModel* pModel = GetModel(m_pOwner);
    return pModel != nullptr && nId != 0 && pModel->HasAnimation(nId) ? nId : 0;
}

// Chooses the clip from the present gear and starts it at a random phase, so that units setting
// off together do not step in unison. The previous clip's id is dropped, not faded.
void CAICinematic::StartMoveAnimation()
{
    float fSpeed = 1.0f;
    m_nMoveAnim = static_cast<int32_t>(GetMoveAnimation(fSpeed));
    m_fAnimSpeed = fSpeed;
    m_nPrevMoveAnim = 0;
    // Drawn whether or not anything plays: replays depend on the count of draws.
    const float fPhase = NextRandomFraction();
    CModel* pModel = GetModel(m_pOwner);
    const uint32_t nMove = static_cast<uint32_t>(m_nMoveAnim);
    if (pModel != nullptr && nMove != 0 && pModel->HasAnimation(nMove))
    {
        // The random fraction scales the clip length: 0.25 of a 2 second clip starts at 0.5
        // seconds. The weight then goes to full at once, without a fade.
        pModel->PlayAnimation(nMove, fPhase * pModel->GetAnimationLength(nMove), m_fAnimSpeed,
                              CModel::pfLOOP);
        pModel->SetAnimationWeight(nMove, 1.0f);
    }
    if (m_tubBehaviour != tubDISEMBARK)
        return;
    // A troop leaving its ship: its launch clip, and the launch effect on the ship at the launch
    // bone with the troop as its author (an index that lists no effect makes none).
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr)
        return;
    // The launch clip fades in over the movement clip already started above, and loops like it.
    const uint32_t nLaunch = static_cast<uint32_t>(pAI->m_nLaunchAnimation);
    if (pModel != nullptr && nLaunch != 0 && pModel->HasAnimation(nLaunch))
    {
        pModel->PlayAnimation(nLaunch, 0.0f, 1.0f, CModel::pfLOOP);
        pModel->FadeAnimationWeight(nLaunch, FADE_TIME, 1.0f);
    }
    // The effect does not depend on the troop's model or its launch clip, only on a host and a
    // fire manager.
    CFireManager* pFires = g_pWorld != nullptr ? g_pWorld->m_pFireManager : nullptr;
    if (pAI->m_nLaunchEffectBone != NO_LAUNCH_EFFECT && m_pHost != nullptr && pFires != nullptr)
        pFires->CreateFireOnThing(pAI->m_nLaunchEffectBone, 0, m_pHost, pAI->m_nLaunchBone, nullptr, nullptr,
                                  m_pOwner, 0.0f, 0.0f, -1.0f, 0, 0, nullptr);
}

// A soft stop: each clip finishes its pass while its weight fades to 0. The stored ids are not
// cleared, unlike in ResetMoveAnimations.
void CAICinematic::StopMoveAnimations()
{
    CModel* pModel = GetModel(m_pOwner);
    if (pModel == nullptr)
        return;
    // The previous clip may still be blending out, so it is stopped along with the present one.
    for (const int32_t nId : {m_nPrevMoveAnim, m_nMoveAnim})
    {
        if (nId == 0)
            continue;
        pModel->StopAnimation(static_cast<uint32_t>(nId), CModel::smEND_OF_PASS);
        pModel->FadeAnimationWeight(static_cast<uint32_t>(nId), FADE_TIME, 0.0f);
    }
}

// A hard cut for everything the model plays, tool and work clips included. The stored ids and the
// rate are reset even when there is no model, so no old id survives a change of model.
void CAICinematic::ResetMoveAnimations()
{
    if (CModel* pModel = GetModel(m_pOwner))
    {
        pModel->ResetAllAnimations();
        pModel->StopAllAnimations();
        pModel->ResetControllers();
    }
    m_nMoveAnim = 0;
    m_nPrevMoveAnim = 0;
    m_fAnimSpeed = 1.0f;
}

// Gear 0's speed clip is what the unit plays when standing. UpdateCombatAnimations may have
// replaced it, so this can be the battle idle.
uint32_t CAICinematic::GetStandAnimation() const
{
    return m_nGearCount > 0 && m_pGearAnimations != nullptr
               ? static_cast<uint32_t>(m_pGearAnimations[0].m_nSpeed)
               : 0;
}

// Compares only the speed clips of the first two gears with the description's. A battle idle in
// gear 0 therefore also counts as a difference, not just a carry set.
bool CAICinematic::HasOwnAnimInfo() const
{
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr || pAI->m_aGearAnimations.size() < 2 || m_nGearCount < 2 ||
        m_pGearAnimations == nullptr)
        return false;
    return m_pGearAnimations[0].m_nSpeed != pAI->m_aGearAnimations[0].m_nSpeed ||
           m_pGearAnimations[1].m_nSpeed != pAI->m_aGearAnimations[1].m_nSpeed;
}

// Switches gear 0 between the ordinary idle and the battle idle. It can be called repeatedly: once
// the battle idle is in place, a further alert call finds it as the old id and changes nothing.
void CAICinematic::UpdateCombatAnimations()
{
    // A charge or a ladder in the hands has its own carry set, which alertness must not replace.
    if (m_pCarried != nullptr && m_bCarriesLoad == 0)
        return;
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr || pAI->m_nBattleIdleAnimation == 0 || m_nGearCount < 1 ||
        m_pGearAnimations == nullptr || pAI->m_aGearAnimations.empty())
        return;
    const int32_t nBattle = pAI->m_nBattleIdleAnimation;
    SAIGearAnimations& gear = m_pGearAnimations[0];
    const SAIGearAnimations& own = pAI->m_aGearAnimations[0];
    // These behaviours keep the unit alert even when both the enemy and threat lists are empty;
    // the hold position mode below does the same.
    const bool bFightBehaviour = m_tubBehaviour == tubKILL_HIM || m_tubBehaviour == tubSELECT_WEAPON_ENTITY ||
                                 m_tubBehaviour == tubSELECT_WEAPON_POINT ||
                                 m_tubBehaviour == tubFIRE_ON_POINT;
    if (m_aEnemies.GetSize() == 0 && m_aThreats.GetSize() == 0 && !bFightBehaviour &&
        m_nAggressiveMode != agHOLD_POSITION)
    {
        // Only fields that hold the battle idle go back to the description's values, so clips put
        // there by a carry set are kept.
        ReplaceField(gear.m_nSpeed, nBattle, own.m_nSpeed);
        ReplaceField(gear.m_nTurnRight, nBattle, own.m_nTurnRight);
        ReplaceField(gear.m_nTurnLeft, nBattle, own.m_nTurnLeft);
        ReplaceField(gear.m_nDamage, nBattle, own.m_nDamage);
        ReplaceField(gear.m_nBraking, nBattle, own.m_nBraking);
        ReplaceField(gear.m_nAcceleration, nBattle, own.m_nAcceleration);
        return;
    }
    // The old id must be saved before it is overwritten, because the other fields are matched
    // against it. With idle 10, left turn 10, right turn 12 and battle idle 20, the first two
    // become 20 and the right turn stays 12.
    const int32_t nOld = gear.m_nSpeed;
    gear.m_nSpeed = nBattle;
    ReplaceField(gear.m_nTurnRight, nOld, nBattle);
    ReplaceField(gear.m_nTurnLeft, nOld, nBattle);
    ReplaceField(gear.m_nDamage, nOld, nBattle);
    ReplaceField(gear.m_nBraking, nOld, nBattle);
    ReplaceField(gear.m_nAcceleration, nOld, nBattle);
}

// Reports the unit as free to its general, except on a network client, then sets a wandering delay
// for certain unowned units.
void CAICinematic::OnBecomeIdle()
{
    if (!UnitLife::IsNetworkClient())
    {
        if (CAIGeneral* pGeneral = GetGeneral())
            pGeneral->OnUnitFree(m_pOwner);
    }
    // Only units with owner -1, no work, driver or gunner places and at least two gears go on. The
    // random draw comes after this test, so changing a condition also changes the count of draws.
    if (m_pOwner == nullptr || m_pOwner->m_nOwner != -1 || m_pOwner->IsWorkPlacePresent() ||
        m_bHasDrivePlace != 0 || HasGunnerPlaces() || m_nGearCount < 2)
        return;
    // The delay before an animal wanders again; may come out negative, which starts it at once.
    const float r = static_cast<float>(NextRandom());
    // Scales with the standing clip. A draw of 24576 gives 0.75 lengths, or 3 seconds for a 4
    // second clip; 16384 gives minus half a length.
    m_fCountdown = (r / 32768.0f * 5.0f - 3.0f) * GetAnimationLength(GetStandAnimation());
}

// Rewrites the unit's own gear table with a stand, walk and turn set. An id of 0 leaves its group
// as it was, except that nWalkAcceleration is written as given whenever a walk clip is.
void CAICinematic::SetWalkAnimations(uint32_t nStand, uint32_t nWalk, uint32_t nTurn,
                                     uint32_t nWalkAcceleration, float fTurnFactor)
{
    if (m_nGearCount < 2 || m_pGearAnimations == nullptr || m_pSpeedGears == nullptr)
        return;
    SAIGearAnimations* pGears = m_pGearAnimations;
    const int32_t nStandId = static_cast<int32_t>(nStand);
    const int32_t nWalkId = static_cast<int32_t>(nWalk);
    const int32_t nTurnId = static_cast<int32_t>(nTurn);
    if (nStand != 0)
    {
        pGears[0].m_nSpeed = nStandId;
        pGears[0].m_nBraking = nStandId;
    }
    if (nWalk != 0)
    {
        // Leaving the stand is already shown with the walk clip, as gear 0 accelerates into gear
        // 1.
        pGears[0].m_nAcceleration = nWalkId;
        pGears[1].m_nSpeed = nWalkId;
        pGears[1].m_nBraking = nWalkId;
        pGears[1].m_nTurnLeft = nWalkId;
        pGears[1].m_nTurnRight = nWalkId;
        // A third gear brakes and turns with the walk clip but keeps its own speed and
        // acceleration clips.
        if (m_nGearCount >= 3)
        {
            pGears[2].m_nBraking = nWalkId;
            pGears[2].m_nTurnLeft = nWalkId;
            pGears[2].m_nTurnRight = nWalkId;
        }
        pGears[1].m_nAcceleration = static_cast<int32_t>(nWalkAcceleration);
    }
    if (nTurn != 0)
    {
        pGears[0].m_nTurnLeft = nTurnId;
        pGears[0].m_nTurnRight = nTurnId;
    }
    const SAIDescription* pAI = GetAIDescription();
    if (pAI != nullptr && pAI->GetGearCount() >= 2)
    {
        // Computed from the description and not from the present value, so repeated calls do not
        // compound: a factor of 0.5 applied twice still gives half.
        m_pSpeedGears[0].m_fTurnSpeed = fTurnFactor * pAI->m_aGears[0].m_fTurnSpeed;
        m_pSpeedGears[1].m_fTurnSpeed = fTurnFactor * pAI->m_aGears[1].m_fTurnSpeed;
    }
    // Gear speeds follow from the stand and walk clips; a new turn clip alone does not affect
    // them.
    if (nStand != 0 || nWalk != 0)
        ComputeGearSpeeds();
}

// Feeds the description's clips back through SetWalkAnimations, so the same rules hold: an id of 0
// there leaves the present clip, and both turn sides of gear 0 get the left turn clip. The factor
// 1 brings back the full turn speeds.
void CAICinematic::RestoreWalkAnimations()
{
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr || pAI->m_aGearAnimations.size() < 2)
        return;
    const SAIGearAnimations& g0 = pAI->m_aGearAnimations[0];
    const SAIGearAnimations& g1 = pAI->m_aGearAnimations[1];
    SetWalkAnimations(static_cast<uint32_t>(g0.m_nSpeed), static_cast<uint32_t>(g1.m_nSpeed),
                      static_cast<uint32_t>(g0.m_nTurnLeft), static_cast<uint32_t>(g1.m_nAcceleration), 1.0f);
}

namespace
{
// The tool animation of the running behaviour: the build tool's while building, else the repair
// tool's.
uint32_t GetToolAnimation(const SAIDescription* pAI, int nBehaviour)
{
    if (pAI == nullptr)
        return 0;
    return static_cast<uint32_t>(nBehaviour == tubBUILD ? pAI->m_nBuildAnimation : pAI->m_nRepairAnimation);
}
} // namespace

// Starts the tool clip from its beginning, even if it is already running.
void CAICinematic::PlayToolAnimation()
{
    const uint32_t nId = GetToolAnimation(GetAIDescription(), m_tubBehaviour);
    // Set before the model is checked, so the work phase advances even for a unit without a tool
    // clip.
    m_nWorkPhase = 1;
    CModel* pModel = GetModel(m_pOwner);
    if (pModel == nullptr || nId == 0 || !pModel->HasAnimation(nId))
        return;
    pModel->StopAnimation(nId, CModel::smNOW);
    pModel->PlayAnimation(nId, 0.0f, 1.0f, CModel::pfLOOP);
    pModel->FadeAnimationWeight(nId, FADE_TIME, 1.0f);
}

// The clip is looked up from the running behaviour, so this must be called before m_tubBehaviour
// changes; afterwards it could look for the other tool's clip and leave this one looping.
void CAICinematic::StopToolAnimation()
{
    m_nWorkPhase = 0;
    const uint32_t nId = GetToolAnimation(GetAIDescription(), m_tubBehaviour);
    CModel* pModel = GetModel(m_pOwner);
    if (pModel == nullptr || nId == 0 || !pModel->IsAnimationPlaying(nId))
        return;
    pModel->StopAnimation(nId, CModel::smEND_OF_PASS);
    pModel->FadeAnimationWeight(nId, FADE_TIME, 0.0f);
}

// The clip id comes from the harvest record, so this must run while the behaviour is still
// harvesting and before the record is replaced.
void CAICinematic::StopHarvestAnimation()
{
    if (m_tubBehaviour != tubHARVEST)
        return;
    const uint32_t nId = static_cast<uint32_t>(m_Harvest.m_nWorkAnimate);
    CModel* pModel = GetModel(m_pOwner);
    if (pModel == nullptr || nId == 0 || !pModel->IsAnimationPlaying(nId))
        return;
    pModel->StopAnimation(nId, CModel::smEND_OF_PASS);
    pModel->FadeAnimationWeight(nId, FADE_TIME, 0.0f);
}

// Takes the first tool listed for the resource type. When none matches, the harvest record stays
// as it was, though the work clip has already been told to stop.
void CAICinematic::SetResourceTool(int nResourceType)
{
    // Must precede the new record below, which overwrites the id of the clip being stopped.
    StopHarvestAnimation();
    const SAIDescription* pAI = GetAIDescription();
    if (pAI == nullptr)
        return;
    for (const SAIResourceTool& tool : pAI->m_aResourceTools)
    {
        if (tool.m_nResourceType != nResourceType)
            continue;
        m_Harvest = MakeHarvestRecord(pAI, nResourceType);
        CModel* pModel = GetModel(m_pOwner);
        if (pModel != nullptr && pModel->GetTemplate() != nullptr && tool.m_nWorkAnimation != 0)
        {
            // Frames count at 30 per second, so frame 45 becomes an event at 1.5 seconds. These
            // events are of kind 2, while AddAnimationEvent adds kind 1.
            for (const float fFrame : tool.m_aFrames)
                pModel->GetTemplate()->AddAnimationEvent(2, static_cast<uint32_t>(tool.m_nWorkAnimation),
                                                         fFrame / 30.0f);
        }
        return;
    }
}

// Plays on the host's model, not the unit's. Any running pass is cut first, so each call shows one
// full pass from the start.
void CAICinematic::PlayHostHarvestAnimation()
{
    CModel* pModel = GetModel(m_pHost);
    const uint32_t nId = FindAnimationId("Harvest1");
    if (pModel == nullptr || !pModel->HasAnimation(nId))
        return;
    pModel->StopAnimation(nId, CModel::smNOW);
    pModel->PlayAnimation(nId, 0.0f, 1.0f, CModel::pfONCE | CModel::pfFADE_OUT_ON_STOP);
    pModel->FadeAnimationWeight(nId, FADE_TIME, 1.0f);
}

// The event goes on the owner's model template, with the frame converted at 30 per second: frame
// 15 falls at 0.5 seconds.
void CAICinematic::AddAnimationEvent(uint32_t nAnimation, float fFrame)
{
    CModel* pModel = GetModel(m_pOwner);
    if (pModel != nullptr && pModel->GetTemplate() != nullptr && nAnimation != 0)
        pModel->GetTemplate()->AddAnimationEvent(1, nAnimation, fFrame / 30.0f);
}

// Matches the fixed names first, then the unit's present gear table. Since carry sets and
// alertness rewrite that table, the answer for an id can change over time.
bool CAICinematic::IsAIAnimation(uint32_t nId) const
{
    if (nId == 0)
        return false;
    // The ids of the fixed names never change, so they are looked up once.
    static const auto s_aIds = []
    {
        std::array<uint32_t, AI_ANIMATION_COUNT> aIds{};
        for (int i = 0; i < AI_ANIMATION_COUNT; ++i)
            aIds[static_cast<size_t>(i)] = FindAnimationId(AI_ANIMATION_NAMES[i]);
        return aIds;
    }();
    for (const uint32_t nName : s_aIds)
        if (nName == nId)
            return true;
    for (int i = 0; i < m_nGearCount && m_pGearAnimations != nullptr; ++i)
    {
        const SAIGearAnimations& g = m_pGearAnimations[i];
        for (const int32_t nField :
             {g.m_nSpeed, g.m_nBraking, g.m_nAcceleration, g.m_nTurnLeft, g.m_nTurnRight, g.m_nDamage})
            if (nField != 0 && static_cast<uint32_t>(nField) == nId)
                return true;
    }
    return false;
}

// Replaces the tool in the unit's hands by the one its behaviour calls for. When none applies, the
// old tool is still removed, so this also serves to put a tool away.
void CAICinematic::CreateToolEntity()
{
    if (m_pTool != nullptr)
    {
        // Destroy comes before the release, while the unit's reference still keeps the object
        // alive.
        m_pTool->Destroy();
        ReleaseRef(m_pTool);
        m_pTool = nullptr;
    }
    const SAIDescription* pAI = GetAIDescription();
    int nType = 0;
    int nBone = 0;
    // In the other harvest phases the type stays 0, so the hands are left empty.
    if (m_tubBehaviour == tubHARVEST && m_HarvestPhase == hpHARVEST)
    {
        nType = m_Harvest.m_nTool;
        nBone = m_Harvest.m_nToolPlace;
    }
    else if (m_tubBehaviour == tubREPAIR && pAI != nullptr)
    {
        nType = pAI->m_nRepairTool;
        nBone = pAI->m_nRepairToolBone;
    }
    else if (m_tubBehaviour == tubBUILD && pAI != nullptr)
    {
        nType = pAI->m_nBuildTool;
        nBone = pAI->m_nBuildToolBone;
    }
    if (nType > 0)
        if (CEntity* pTool = SpawnAttached(nType, nBone))
        {
            // The unit holds its own reference for as long as m_pTool points to the entity; the
            // block at the top gives it back.
            AddRefTo(pTool);
            m_pTool = pTool;
        }
    // Runs whether or not a tool was made, because the behaviour that decides the tool also
    // decides between the ordinary and the battle idle.
    UpdateCombatAnimations();
}
