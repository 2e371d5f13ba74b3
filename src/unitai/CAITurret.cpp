// The turret object: building it from the unit's AI description, its weapon entities, switching
// weapons, upgrades, ending attacks, dropping the dead, the saved record and the debug display.

#include "unitai/CAITurret.h"

#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CStr.h"
#include "core/CoreServices.h"
#include "effects/CFire.h"
#include "render/CModel.h"
#include "render/CModelTemplate.h"
#include "render/D3DWrapper.h"
#include "render/RenderServices.h"
#include "render/SModelDescription.h"
#include "things/CThingRegistry.h"
#include "things/Prefetch.h"
#include "things/SavedRefs.h"
#include "unitai/CAICinematic.h"
#include "units/CAIDescriptionManager.h"
#include "units/CEntity.h"
#include "units/EntitySpawn.h"
#include "units/SUnitDescription.h"
#include "units/SUpgradeDescription.h"
#include "world/CGameTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr float DEGREES_PER_RADIAN = 57.29578f;
// Animation events: 1 a fire frame, 3 the moment a taken or put weapon changes bones.
constexpr uint32_t FIRE_EVENT = 1;
constexpr uint32_t WEAPON_CHANGE_EVENT = 3;
// Descriptions give event moments as frame numbers, while the model template takes seconds: frame
// 15 becomes 0.5.
constexpr float FRAMES_PER_SECOND = 30.0f;
constexpr float ATTACK_FADE_TIME = 0.5f;
constexpr uint32_t DEBUG_TEXT_COLOUR = 0xFF00FF00;
constexpr uint32_t DEBUG_LINE_COLOUR = 0xFF0000FF;
constexpr int DEBUG_LINE_STEP = 10;
// A saved slot takes at least its fixed fields, a reference and its action slot code.
constexpr int SLOT_MIN_BYTES = 44 + 20 + 12 + 4 + 4;

const CAIDescriptionManager* GetAITables()
{
    return g_GameTables.m_pAIDescriptions;
}

CModel* GetModel(const CEntity* pEntity)
{
    return pEntity != nullptr ? pEntity->GetCurrentModel() : nullptr;
}

// (max + min) / 2 over the recharge time plus the action's animation. A zero period gives no
// figure rather than a division by zero.
float GetDamagePerSecond(const SForceParams& force, float fAnimationLength)
{
    const float fPeriod = force.m_fRechargeTime + fAnimationLength;
    // Written as a negated comparison so that a NaN period is refused as well.
    if (!(fPeriod > 0.0f))
        return 0.0f;
    // With powers 30 and 10, a recharge of 1.5 and an animation of 0.5, the mean 20 over a period
    // of 2 gives 10. A force with negative power gives a negative figure, which CountPower books
    // as healing.
    return (force.m_fPowerMax + force.m_fPowerMin) / 2.0f / fPeriod;
}

void ReportDroppedWeapon(const SAIDescription& description, int nTurret)
{
    if (g_pConsole == nullptr)
        return;
    CStr strLine;
    strLine.Format("AIDescription: Brain \"%s\" Turret %d: a weapon names no force and is left out",
                   description.m_strName.GetString(), nTurret);
    g_pConsole->Print(strLine);
}

const SAIActionSlot* FindActionSlot(const SAIDescription& description, int nCode)
{
    // The first slot with the code wins. The result points into the description's own list, so it
    // stays good only while that list is neither changed nor freed.
    for (const SAIActionSlot& slot : description.m_aActionSlots)
        if (slot.m_nSlot == nCode)
            return &slot;
    return nullptr;
}

void AddModelEvent(CModel* pModel, uint32_t nEvent, int32_t nAnimation, float fFrame)
{
    // Animation 0 stands for none and gets no event.
    if (pModel != nullptr && pModel->GetTemplate() != nullptr && nAnimation != 0)
        pModel->GetTemplate()->AddAnimationEvent(nEvent, static_cast<uint32_t>(nAnimation),
                                                 fFrame / FRAMES_PER_SECOND);
}

bool IsGone(const CEntity* pEntity)
{
    // A null entity is not gone: a weapon slot that never had an entity, or an empty gunner place,
    // must survive PurgeDead.
    return pEntity != nullptr && EntityRefs::IsDeadOrDying(pEntity);
}

void DestroyUnlessDead(CEntity* pEntity)
{
    if (pEntity != nullptr && !EntityRefs::IsDeadOrDying(pEntity))
        pEntity->Destroy();
}

// The index after removing the slots marked in abRemoved: -1 when its own slot went.
int32_t RemapSlot(int32_t nSlot, const std::vector<bool>& abRemoved)
{
    // An index of -1 or one past the list also gives -1, so callers may pass an unset index.
    if (nSlot < 0 || nSlot >= static_cast<int32_t>(abRemoved.size()) || abRemoved[static_cast<size_t>(nSlot)])
        return -1;
    // Each removed slot below moves this one down by one. With slots 0 and 2 removed out of four,
    // slot 3 becomes 1 and slot 1 becomes 0.
    int32_t nNew = nSlot;
    for (int32_t i = 0; i < nSlot; ++i)
        if (abRemoved[static_cast<size_t>(i)])
            --nNew;
    return nNew;
}
} // namespace

CAITurret::CAITurret(CAICinematic* pAI) : m_pAI(pAI)
{
    m_DefaultFireFrame.m_fFrame = -1.0f;
}

CAITurret::~CAITurret()
{
    // The order matters. StopStreams needs the current slot to restore the animation speed, and
    // FreeReferences only lets go of fires and weapons without ending them. So the fires are
    // stopped and the weapon entities destroyed first, while the turret still holds its
    // references.
    StopStreams();
    for (SWeaponSlot& slot : m_aWeaponSlots)
        DestroyUnlessDead(slot.m_pWeaponEntity);
    FreeReferences();
}

void CAITurret::TellGunnerPlaces(int nPlacesBefore)
{
    // The AI keeps a total over its turrets, so it is told the change and not the count: going
    // from 3 places to none reports -3.
    const int nDelta = m_aGunners.GetSize() - nPlacesBefore;
    if (nDelta != 0 && m_pAI != nullptr)
        m_pAI->AddGunnerPlaces(nDelta);
}

const SAIDescription* CAITurret::GetDescription() const
{
    return m_pAI != nullptr ? m_pAI->GetAIDescription() : nullptr;
}

float CAITurret::GetActionLength(const SAIActionSlot* pActionSlot) const
{
    CModel* pModel = GetModel(m_pAI != nullptr ? m_pAI->m_pOwner : nullptr);
    if (pModel == nullptr || pActionSlot == nullptr || pActionSlot->m_nAnimation == 0)
        return 0.0f;
    const float fLength = pModel->GetAnimationLength(static_cast<uint32_t>(pActionSlot->m_nAnimation));
    // A length that is not finite or not positive counts as 0, so the damage figure then rests on
    // the recharge time alone.
    return std::isfinite(fLength) && fLength > 0.0f ? fLength : 0.0f;
}

void CAITurret::CountPower(const SWeaponSlot& slot, float fSign)
{
    // Damage and healing are kept as two positive totals. A slot with -5 per second adds 5 to the
    // heal power when counted with sign 1 and takes the same 5 away with sign -1. Every add must
    // be matched by one subtract when the weapon is switched off or lost.
    if (slot.m_fDamagePerSecond > 0.0f)
        m_fAttackPower += fSign * slot.m_fDamagePerSecond;
    else
        m_fHealPower -= fSign * slot.m_fDamagePerSecond;
}

bool CAITurret::InsertByPower(const SWeaponSlot& slot)
{
    // Before the first slot of no greater damage per second: of two equal weapons the later comes
    // first.
    int nAt = 0;
    // The list runs from the strongest to the weakest. Inserting 20 into 30, 20, 10 passes the 30
    // and stops at index 1, ahead of the older 20.
    while (nAt < m_aWeaponSlots.GetSize() && m_aWeaponSlots[nAt].m_fDamagePerSecond > slot.m_fDamagePerSecond)
        ++nAt;
    return m_aWeaponSlots.InsertAt(nAt, slot) >= 0;
}

float CAITurret::Init(int nIndex)
{
    const SAIDescription* pDescription = GetDescription();
    const CAIDescriptionManager* pTables = GetAITables();
    m_nTurretIndex = nIndex;
    // With no description, no tables or an index outside the turret list, the turret stays without
    // weapons and the present attack power is returned unchanged.
    if (pDescription == nullptr || pTables == nullptr || nIndex < 0 ||
        nIndex >= static_cast<int>(pDescription->m_aTurrets.size()))
        return m_fAttackPower;
    const SAITurretInfo& info = pDescription->m_aTurrets[static_cast<size_t>(nIndex)];
    m_nAimController = info.m_nAimingController;
    m_nBarrelBone = info.m_nBarrelBone;
    m_bAimWhileMoving = info.m_bAimsWhileMoving;
    m_fVAngleUp = info.m_fVAngleUp;
    m_fVAngleDown = info.m_fVAngleDown;
    m_fHAngleLeft = info.m_fHAngleLeft;
    m_fHAngleRight = info.m_fHAngleRight;
    m_bDriverNeed = info.m_bDriverNeeded;
    // Stands in for a fire frame of the description: one shot from the turret's own barrel bone.
    // It is not part of the saved record, so loading builds it again in the same way.
    m_DefaultFireFrame.m_aBarrels.assign(1, m_nBarrelBone);

    CEntity* pOwner = m_pAI != nullptr ? m_pAI->m_pOwner : nullptr;
    CModel* pModel = GetModel(pOwner);
    bool bReported = false;
    for (int nCode : info.m_aActionSlots)
    {
        // A code that the description does not define is passed over, and its weapons with it.
        const SAIActionSlot* pActionSlot = FindActionSlot(*pDescription, nCode);
        if (pActionSlot == nullptr)
            continue;
        for (const SAIFireFrame& frame : pActionSlot->m_aFireFrames)
            AddModelEvent(pModel, FIRE_EVENT, pActionSlot->m_nAnimation, frame.m_fFrame);
        const float fLength = GetActionLength(pActionSlot);
        for (const SAIWeaponInfo& weapon : pActionSlot->m_aWeapons)
        {
            // Every turret operation reads a slot's force by its index: a slot without one is
            // no weapon at all.
            const SForceParams* pForce = pTables->GetForce(weapon.m_nWeapon);
            if (pForce == nullptr)
            {
                if (!bReported)
                    ReportDroppedWeapon(*pDescription, nIndex);
                bReported = true;
                continue;
            }
            SWeaponSlot slot;
            slot.m_Info = weapon;
            // Borrowed, not owned: the slot points into the AI description, which must outlive the
            // turret's slots. The saved record therefore stores the slot's code instead of the
            // pointer.
            slot.m_pActionSlot = pActionSlot;
            slot.m_fDamagePerSecond = GetDamagePerSecond(*pForce, fLength);
            // A weapon that starts switched off still gets its slot, so that SwitchWeapon can turn
            // it on later; until then it adds nothing to the power totals.
            if (slot.m_Info.m_bSwitchedOn != 0)
                CountPower(slot, 1.0f);
            if (weapon.m_nPutAnimation != 0)
                AddModelEvent(pModel, WEAPON_CHANGE_EVENT, weapon.m_nPutAnimation, weapon.m_fPutFrame);
            if (weapon.m_nTakeAnimation != 0)
                AddModelEvent(pModel, WEAPON_CHANGE_EVENT, weapon.m_nTakeAnimation, weapon.m_fTakeFrame);
            InsertByPower(slot);
        }
    }

    CMatrix4 mBone;
    // Keeps the three axis rows of the barrel bone as it stands at creation; the position row is
    // left out. GetRestHeading reads its angle from the first of them.
    if (m_nBarrelBone != 0 && pModel != nullptr && pModel->GetAttachmentMatrixRelative(m_nBarrelBone, mBone))
        for (int i = 0; i < 3; ++i)
            m_mBarrelRest.SetRow(i, CVector3(mBone.m[i][0], mBone.m[i][1], mBone.m[i][2]));

    // Right and up are the lower ends of the ranges, left and down the upper ends. These
    // description limits hold unless the aim controller narrows them below.
    m_fHAngleMin = m_fHAngleRight;
    m_fHAngleMax = m_fHAngleLeft;
    m_fVAngleMin = m_fVAngleUp;
    m_fVAngleMax = m_fVAngleDown;
    uint32_t dwFlags = 0;
    float fHMin = 0.0f, fHMax = 0.0f, fVMin = 0.0f, fVMax = 0.0f;
    if (m_nAimController != 0 && pModel != nullptr &&
        pModel->GetControllerInfo(m_nAimController, &dwFlags, &fHMin, &fHMax, &fVMin, &fVMax, nullptr,
                                  nullptr))
    {
        if ((dwFlags & SControllerDescription::cfHORIZONTAL) != 0)
        {
            // The controller gives radians and the description degrees; the tighter limit wins on
            // each side. A controller minimum of -1 radian is about -57.3 degrees, so with a right
            // limit of -45 the result is -45.
            m_fHAngleMin = std::max(fHMin * DEGREES_PER_RADIAN, m_fHAngleRight);
            m_fHAngleMax = std::min(fHMax * DEGREES_PER_RADIAN, m_fHAngleLeft);
            m_bHAngleFromController = 1;
        }
        if ((dwFlags & SControllerDescription::cfVERTICAL) != 0)
        {
            m_fVAngleMin = std::max(fVMin * DEGREES_PER_RADIAN, m_fVAngleUp);
            m_fVAngleMax = std::min(fVMax * DEGREES_PER_RADIAN, m_fVAngleDown);
            m_bVAngleFromController = 1;
        }
    }

    // Taken before the loop so that just the places added here are reported to the AI.
    const int nPlacesBefore = m_aGunners.GetSize();
    for (const SAIGunnerInfo& gunner : info.m_aGunners)
    {
        SGunnerSlot data;
        data.m_aValues[0] = gunner.m_nBone;
        data.m_aValues[1] = gunner.m_nAnimation;
        data.m_aValues[2] = gunner.m_nShotAnimation;
        data.m_aValues[3] = gunner.m_bHidden;
        m_aGunners.AddData(data);
    }
    TellGunnerPlaces(nPlacesBefore);
    return m_fAttackPower;
}

void CAITurret::CreateWeaponEntities()
{
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->m_pOwner : nullptr;
    CThingRegistry* pRegistry = g_GameTables.m_pThingRegistry;
    for (int i = 0; i < m_aWeaponSlots.GetSize(); ++i)
    {
        SWeaponSlot& slot = m_aWeaponSlots[i];
        // The value -1 marks a weapon without an entity of its own.
        if (slot.m_Info.m_nWeaponEntity == -1)
            continue;
        if (IsSlotUsable(i))
        {
            // An entity that is already there is kept, which makes it fine to call this again
            // after every switch.
            if (slot.m_pWeaponEntity != nullptr || pOwner == nullptr || pRegistry == nullptr)
                continue;
            const int nBone = slot.m_Info.m_nWeaponEntityBone;
            CMatrix4 mPlace;
            CModel* pModel = GetModel(pOwner);
            // Without a model or the bone, the weapon is placed at the owner's own position and
            // orientation.
            if (pModel == nullptr || !pModel->GetAttachmentMatrix(nBone, &mPlace))
                pOwner->GetMatrix(mPlace);
            CMatrix3 mOrientation;
            for (int r = 0; r < 3; ++r)
                mOrientation.SetRow(r, CVector3(mPlace.m[r][0], mPlace.m[r][1], mPlace.m[r][2]));
            // The fourth row of the matrix holds the position, the first three the axes.
            const CVector3 vPlace(mPlace.m[3][0], mPlace.m[3][1], mPlace.m[3][2]);
            // A unit without an id (a preview) is known to nobody: neither is its weapon.
            const uint32_t dwId = pOwner->m_dwId != 0 ? pRegistry->NewId() : 0;
            CEntity* pWeapon = SpawnEntity(slot.m_Info.m_nWeaponEntity, dwId, vPlace, mOrientation, -1, false,
                                           false, true, false, false, false);
            if (pWeapon == nullptr)
                continue;
            pWeapon->AttachToBone(pOwner, nBone, false);
            // A weapon with an AI of its own is not given the owner's team here.
            if (pWeapon->GetAICinematic() == nullptr)
                pWeapon->SetTeamNumber(pOwner->m_nOwner);
            // The slot holds a counted reference from here on. Whoever clears or removes the slot
            // has to release it, as ReleaseSlots, PurgeDead and the end of this loop do.
            AddRefTo(pWeapon);
            slot.m_pWeaponEntity = pWeapon;
            // An upgrade may have been applied while the slot had no entity; its mesh set was
            // remembered in the slot and is put on the new model now.
            if (slot.m_nMeshSet != -1)
                if (CModel* pWeaponModel = GetModel(pWeapon))
                    pWeaponModel->SetMeshSet(slot.m_nMeshSet, 0.0f);
            continue;
        }
        // A slot that is not usable loses its entity. It is destroyed before the reference is
        // released, while the pointer is still known to be good.
        DestroyUnlessDead(slot.m_pWeaponEntity);
        ReleaseRef(slot.m_pWeaponEntity);
        slot.m_pWeaponEntity = nullptr;
    }
}

float CAITurret::SwitchWeapon(int nForce, bool bOn)
{
    // The attack ends first, whether or not a slot changes below, so no attack goes on with a
    // weapon that is being switched off.
    ResetAttack();
    const int32_t bWanted = bOn ? 1 : 0;
    for (SWeaponSlot& slot : m_aWeaponSlots)
    {
        // A slot already in the wanted state is skipped; counting it again would add or take its
        // power twice.
        if (slot.m_Info.m_nWeapon != nForce || slot.m_Info.m_bSwitchedOn == bWanted)
            continue;
        slot.m_Info.m_bSwitchedOn = bWanted;
        CountPower(slot, bOn ? 1.0f : -1.0f);
    }
    // Must follow the loop, since entities are made or destroyed according to what IsSlotUsable
    // says of the new state.
    CreateWeaponEntities();
    return m_fAttackPower;
}

void CAITurret::ApplyWeaponUpgrade(const SUpgradeEffect& upgrade)
{
    const bool bAny = std::strcmp(upgrade.m_strText.GetString(), "Any") == 0;
    const CAIDescriptionManager* pTables = GetAITables();
    // The value -1 serves both for "Any" and for a missing table, so the next test looks at bAny
    // as well. An unknown force name leaves the turret as it is.
    const int nForce = bAny || pTables == nullptr ? -1 : pTables->FindForce(upgrade.m_strText.GetString());
    if (!bAny && nForce < 0)
        return;
    for (SWeaponSlot& slot : m_aWeaponSlots)
    {
        if (!bAny && slot.m_Info.m_nWeapon != nForce)
            continue;
        // Upgrades stack: two with a distance factor of 1.2 give 1.44, and two force additions of
        // 5 give 10. The mesh set does not stack; the newest replaces the one before. The slot's
        // damage per second is left alone, so the figure CountPower later subtracts is the one it
        // added and the order of the list still holds.
        slot.m_fDistanceFactor *= upgrade.m_fDist;
        slot.m_fForceAddition += upgrade.m_fForce;
        slot.m_fRechargeFactor *= upgrade.m_fRechargeTime;
        slot.m_fFightSpeedFactor *= upgrade.m_fFightSpeed;
        slot.m_nMeshSet = upgrade.m_nWeaponMeshSet;
        if (slot.m_nMeshSet != -1)
            if (CModel* pWeaponModel = GetModel(slot.m_pWeaponEntity))
                pWeaponModel->SetMeshSet(slot.m_nMeshSet, 0.0f);
    }
}

void CAITurret::AttachWeaponEntity(int nSlot, bool bTake)
{
    if (nSlot < 0 || nSlot >= m_aWeaponSlots.GetSize() || m_pAI == nullptr || m_pAI->m_pOwner == nullptr)
        return;
    SWeaponSlot& slot = m_aWeaponSlots[nSlot];
    // A dead or dying weapon entity is left where it is; PurgeDead removes its slot.
    if (slot.m_pWeaponEntity == nullptr || EntityRefs::IsDeadOrDying(slot.m_pWeaponEntity))
        return;
    // Taking moves the weapon to the bone for use, putting it away returns it to the bone where
    // CreateWeaponEntities first attached it.
    slot.m_pWeaponEntity->AttachToBone(
        m_pAI->m_pOwner, bTake ? slot.m_Info.m_nTakeBone : slot.m_Info.m_nWeaponEntityBone, false);
}

void CAITurret::ResetAttack()
{
    CModel* pModel = GetModel(m_pAI != nullptr ? m_pAI->m_pOwner : nullptr);
    // The index may be -1 when no attack is chosen; the pointer is then null and the animation
    // steps are skipped, while the rest of the reset still runs.
    const SWeaponSlot* pSlot = m_nCurrentSlot >= 0 && m_nCurrentSlot < m_aWeaponSlots.GetSize()
                                   ? &m_aWeaponSlots[m_nCurrentSlot]
                                   : nullptr;
    if (m_bFireInProcess != 0)
    {
        if (pModel != nullptr && pSlot != nullptr && pSlot->m_pActionSlot != nullptr &&
            pSlot->m_pActionSlot->m_nAnimation != 0)
        {
            const uint32_t nAnimation = static_cast<uint32_t>(pSlot->m_pActionSlot->m_nAnimation);
            // The animation is stopped at once and its weight fades to 0 over half a second, so
            // the pose does not jump.
            pModel->StopAnimation(nAnimation, CModel::smNOW);
            pModel->FadeAnimationWeight(nAnimation, ATTACK_FADE_TIME, 0.0f);
        }
        m_bFireInProcess = 0;
    }
    if (pModel != nullptr && m_nAimController != 0 && pModel->IsControllerActive(m_nAimController))
        pModel->ResetController(m_nAimController);
    // Has to come before the current slot is cleared: StopStreams finds the animation whose speed
    // it restores through that index.
    StopStreams();
    m_nCurrentSlot = -1;
    m_nSlotInHand = -1;
    // A change under way has no slot left to finish with.
    m_nWeaponChange = 0;
}

void CAITurret::StopStreams()
{
    // The time is cleared even when no fire is burning, so the next stream starts from zero.
    m_fStreamTime = 0.0f;
    if (m_aFires.GetSize() == 0)
        return;
    CModel* pModel = GetModel(m_pAI != nullptr ? m_pAI->m_pOwner : nullptr);
    if (pModel != nullptr && m_nCurrentSlot >= 0 && m_nCurrentSlot < m_aWeaponSlots.GetSize())
    {
        const SAIActionSlot* pActionSlot = m_aWeaponSlots[m_nCurrentSlot].m_pActionSlot;
        // Puts the firing animation back to normal speed.
        if (pActionSlot != nullptr && pActionSlot->m_nAnimation != 0)
            pModel->SetAnimationSpeed(static_cast<uint32_t>(pActionSlot->m_nAnimation), 1.0f);
    }
    for (CFire* pFire : m_aFires)
    {
        // A fire that has already been removed is not stopped again, but the turret's reference to
        // it still has to be released.
        if (pFire != nullptr && !pFire->IsRemoved())
            pFire->Stop();
        ReleaseRef(pFire);
    }
    m_aFires.RemoveAll();
}

void CAITurret::PrefetchForPurge(int nStep) const
{
    // Meant to be run in two steps ahead of PurgeDead. Step 0 asks for the slot array, step 1
    // reads the entity pointers out of it and asks for what the liveness tests will touch. It
    // changes no state, and other step numbers do nothing.
    if (nStep == 0)
    {
        Prefetch(m_aWeaponSlots.GetData(), sizeof(SWeaponSlot) * m_aWeaponSlots.GetSize());
        return;
    }
    if (nStep != 1)
        return;
    if (m_pTarget != nullptr)
        m_pTarget->PrefetchLiveness();
    for (const SWeaponSlot& slot : m_aWeaponSlots)
        if (slot.m_pWeaponEntity != nullptr)
            slot.m_pWeaponEntity->PrefetchLiveness();
}

void CAITurret::PurgeDead()
{
    // The reference is released before the pointer is cleared, and later code sees a plain null
    // target.
    if (IsGone(m_pTarget))
    {
        ReleaseRef(m_pTarget);
        m_pTarget = nullptr;
    }

    // The gunner places stay; only their dead gunners go.
    bool bGunnerLost = false;
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
        if (IsGone(m_aGunners.GetEntity(i)))
        {
            m_aGunners.SetEntity(i, nullptr);
            bGunnerLost = true;
        }
    // Called once after the loop, however many gunners died. It comes before the slots are
    // examined, so the current slot and the one in hand are already -1 below in this case.
    if (bGunnerLost)
        ResetAttack();

    // Runs from the end because RemoveAt closes the gap: the entries moved down have been looked
    // at already.
    for (int i = m_aFires.GetSize() - 1; i >= 0; --i)
        if (m_aFires[i] == nullptr || m_aFires[i]->IsRemoved())
        {
            ReleaseRef(m_aFires[i]);
            m_aFires.RemoveAt(i);
        }

    // A weapon is lost with its entity. The chosen slot and the one in hand are indices: they
    // follow their slots, and an attack whose slot went ends.
    // Every unit runs this each sub-step and a weapon is seldom lost: look before making the list.
    const int nSlots = m_aWeaponSlots.GetSize();
    int nFirstGone = 0;
    // Stops at the first lost weapon. When there is none, the method returns without allocating
    // the list.
    while (nFirstGone < nSlots && !IsGone(m_aWeaponSlots[nFirstGone].m_pWeaponEntity))
        ++nFirstGone;
    if (nFirstGone == nSlots)
        return;
    std::vector<bool> abRemoved(static_cast<size_t>(nSlots), false);
    for (int i = nFirstGone; i < nSlots; ++i)
        if (IsGone(m_aWeaponSlots[i].m_pWeaponEntity))
            abRemoved[static_cast<size_t>(i)] = true;
    // The new indices are worked out while the old ones still describe the list, before
    // ResetAttack clears them and before a slot is removed.
    const int32_t nCurrent = RemapSlot(m_nCurrentSlot, abRemoved);
    const int32_t nInHand = RemapSlot(m_nSlotInHand, abRemoved);
    // An index that was set and now maps to -1 has lost its slot. The reset must happen while the
    // slots are still in place, because it reads the current slot's animation.
    if ((m_nCurrentSlot != -1 && nCurrent == -1) || (m_nSlotInHand != -1 && nInHand == -1))
        ResetAttack();
    // Going backwards keeps the marks in abRemoved in step with the slots not yet visited.
    for (int i = nSlots - 1; i >= 0; --i)
    {
        if (!abRemoved[static_cast<size_t>(i)])
            continue;
        SWeaponSlot& slot = m_aWeaponSlots[i];
        // Takes back what Init or SwitchWeapon added; a weapon that is switched off was not in the
        // totals.
        if (slot.m_Info.m_bSwitchedOn != 0)
            CountPower(slot, -1.0f);
        ReleaseRef(slot.m_pWeaponEntity);
        m_aWeaponSlots.RemoveAt(i);
    }
    // After a reset both indices are -1 and stay so. Otherwise they take their new places: if slot
    // 1 of four is lost while slot 3 is firing, the attack goes on as slot 2.
    if (m_nCurrentSlot != -1)
        m_nCurrentSlot = nCurrent;
    if (m_nSlotInHand != -1)
        m_nSlotInHand = nInHand;
}

void CAITurret::ReleaseSlots()
{
    // Lets go of the weapon entities without destroying them; the destructor does that beforehand
    // where it is wanted.
    for (SWeaponSlot& slot : m_aWeaponSlots)
    {
        ReleaseRef(slot.m_pWeaponEntity);
        slot.m_pWeaponEntity = nullptr;
    }
    m_aWeaponSlots.RemoveAll();
}

void CAITurret::FreeReferences()
{
    ReleaseRef(m_pTarget);
    m_pTarget = nullptr;
    // The AI is given the places back, so calling this a second time finds none left and reports
    // nothing.
    const int nPlacesBefore = m_aGunners.GetSize();
    m_aGunners.RemoveAll();
    TellGunnerPlaces(nPlacesBefore);
    for (CFire* pFire : m_aFires)
        ReleaseRef(pFire);
    m_aFires.RemoveAll();
    ReleaseSlots();
    // With the slots gone, nothing may still point into them: a dead unit's turret is saved with
    // its corpse, and a load refuses indices past the slots.
    m_nCurrentSlot = -1;
    m_nSlotInHand = -1;
    m_nWeaponChange = 0;
    m_bFireInProcess = 0;
    m_fStreamTime = 0.0f;
    m_fAttackPower = 0.0f;
    m_fHealPower = 0.0f;
}

float CAITurret::GetRestHeading() const
{
    const CVector3 vAxis = m_mBarrelRest.GetRow(0);
    // The sign of y is turned, so the angle grows towards negative y: an axis of (1, 0, 0) gives 0
    // degrees and (0, -1, 0) gives 90.
    return std::atan2(-vAxis.y, vAxis.x) * DEGREES_PER_RADIAN;
}

void CAITurret::DrawDebugInfo(int nX, int& nY) const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    if (pWrapper == nullptr)
        return;
    char szLine[160];
    auto line = [&](const char* pszText)
    {
        // The caller's nY moves down 10 for each line, so the next block can follow on. Eight
        // lines are drawn in any case: starting at 100 it ends at 180, or at 190 when the target's
        // type is shown too.
        pWrapper->DrawDebugText(nX, nY, DEBUG_TEXT_COLOUR, pszText, true);
        nY += DEBUG_LINE_STEP;
    };
    line("Turret:");
    std::snprintf(szLine, sizeof(szLine), "m_bTargetUnderSight: %d", m_bTargetUnderSight);
    line(szLine);
    std::snprintf(szLine, sizeof(szLine), "m_bShotLineFree: %d", m_bShotLineFree);
    line(szLine);
    std::snprintf(szLine, sizeof(szLine), "m_bFireInProcess: %d", m_bFireInProcess);
    line(szLine);
    // These texts are used as format strings with one double as argument, so each entry must hold
    // exactly one floating-point conversion.
    const std::pair<const char*, float> aValues[] = {{"m_fDistToTarget: %.1f", m_fDistToTarget},
                                                     {"m_fVAngleOnTarget: %.1f", m_fVAngleOnTarget},
                                                     {"m_fHAngleOnTarget: %.1f", m_fHAngleOnTarget},
                                                     {"m_fVAngleBurrel: %.1f", m_fVAngleBurrel}};
    for (const auto& value : aValues)
    {
        std::snprintf(szLine, sizeof(szLine), value.first, static_cast<double>(value.second));
        line(szLine);
    }
    if (m_pTarget != nullptr)
        if (const SUnitDescription* pType = m_pTarget->GetDescription())
            line(pType->m_strType.GetString());
}

void CAITurret::DrawDebugLine() const
{
    D3DWrapper* pWrapper = g_pD3DWrapper;
    CEntity* pOwner = m_pAI != nullptr ? m_pAI->m_pOwner : nullptr;
    if (pWrapper == nullptr || pOwner == nullptr)
        return;
    // The owner's origin serves as the start of the line when the turret has no barrel bone.
    CVector3 vBarrel = pOwner->m_vOrigin;
    CMatrix3 mOrientation;
    if (m_nBarrelBone != 0)
        pOwner->GetBonePosition(m_nBarrelBone, vBarrel, mOrientation);
    // Without a target the line goes to the AI's aim point. The AI can be used here without a
    // test, since an owner was found through it.
    const CVector3 vTarget = m_pTarget != nullptr
                                 ? m_pTarget->m_vOrigin
                                 : CVector3(m_pAI->m_AimPoint.x, m_pAI->m_AimPoint.y, m_pAI->m_AimPoint.z);
    pWrapper->DrawDebugLine(vBarrel, vTarget, DEBUG_LINE_COLOUR);
}

bool CAITurret::SaveLoad(CBinaryFile& file, bool bSave)
{
    // A failed save just reports false and keeps the turret as it is; only a failed load empties
    // it.
    if (bSave)
        return SaveLoadRecord(file, true);
    // A record that fails part-way would leave slots without forces, indices past the slots or
    // half a gunner list: the turret is left empty instead.
    if (SaveLoadRecord(file, false))
        return true;
    FreeReferences();
    return false;
}

bool CAITurret::SaveLoadRecord(CBinaryFile& file, bool bSave)
{
    // Reading and writing share this one sequence, so the order and size of the fields are the
    // file format. A field added, removed or moved makes existing records unreadable.
    if (!file.SaveLoadMarker("CAITurret", bSave) || !file.SaveLoadValue(m_fHealPower, bSave) ||
        !file.SaveLoadInt(m_nAimController, bSave) || !file.SaveLoadInt(m_nBarrelBone, bSave) ||
        !file.SaveLoadInt(m_bAimWhileMoving, bSave) || !file.SaveLoadValue(m_fVAngleUp, bSave) ||
        !file.SaveLoadValue(m_fVAngleDown, bSave) || !file.SaveLoadValue(m_fHAngleLeft, bSave) ||
        !file.SaveLoadValue(m_fHAngleRight, bSave) || !file.SaveLoadInt(m_bDriverNeed, bSave) ||
        !SaveLoadRefOf(m_pTarget, file, bSave) || !file.SaveLoadValue(m_mBarrelRest, bSave))
        return false;
    int32_t* const apFlags[] = {&m_nWeaponChange,         &m_bTargetUnderSight,     &m_bShotLineFree,
                                &m_bHAngleFromController, &m_bVAngleFromController, &m_bFireInProcess,
                                &m_bFireEventSeen};
    for (int32_t* pFlag : apFlags)
        if (!file.SaveLoadInt(*pFlag, bSave))
            return false;
    if (!file.SaveLoadValue(m_bFiredOnMove, bSave) || !file.SaveLoadInt(m_nCurrentSlot, bSave) ||
        !file.SaveLoadInt(m_nSlotInHand, bSave) || !file.SaveLoadInt(m_nTurretIndex, bSave))
        return false;
    // The attack power is read back as saved, like the heal power above. SaveLoadSlots therefore
    // must not count the slots again, or the totals would double.
    float* const apFloats[] = {&m_fHAngleMin,    &m_fHAngleMax,      &m_fVAngleMin,      &m_fVAngleMax,
                               &m_fDistToTarget, &m_fVAngleOnTarget, &m_fHAngleOnTarget, &m_fVAngleBurrel,
                               &m_fSearchTime,   &m_fAttackPower,    &m_fStreamTime};
    for (float* pValue : apFloats)
        if (!file.SaveLoadValue(*pValue, bSave))
            return false;
    if (!file.SaveLoadValue(m_vCachedAngles, bSave) || !file.SaveLoadValue(m_vCachedMotion, bSave) ||
        !file.SaveLoadValue(m_vCachedTarget, bSave) || !file.SaveLoadValue(m_vCachedBarrel, bSave) ||
        !file.SaveLoadValue(m_vCachedAxis, bSave) || !file.SaveLoadInt(m_bTargetInReach, bSave) ||
        !file.SaveLoadInt(m_bTargetAttackable, bSave))
        return false;

    // The sector list holds pointers for the length of one firing step only: it is written empty
    // in the array form, and a record that carries any entries is damaged.
    CDynArray<uint32_t> aSectorTargets(10);
    if (!aSectorTargets.SaveLoad(file, bSave) || aSectorTargets.GetSize() != 0)
        return false;

    // The gunner list bounds its count by the bytes left; a sane turret has few places.
    const int nPlacesBefore = m_aGunners.GetSize();
    const bool bGunners = m_aGunners.SaveLoad(file, bSave);
    // Told before the result is tested: a failed read may have changed the list already, and
    // FreeReferences will later take back as many places as it finds.
    TellGunnerPlaces(nPlacesBefore);
    if (!bGunners || m_aGunners.GetSize() > MAX_SAVED_RECORDS)
        return false;

    if (!SaveLoadFires(file, bSave) || !SaveLoadSlots(file, bSave))
        return false;
    // The indices were read before the slots, so they can be checked only now that the number of
    // slots is known.
    if (!bSave && !AreSlotIndicesValid())
        return false;
    if (!bSave)
        m_DefaultFireFrame.m_aBarrels.assign(1, m_nBarrelBone);
    return file.SaveLoadMarker("CAITurret", bSave);
}

bool CAITurret::SaveLoadFires(CBinaryFile& file, bool bSave)
{
    int32_t nFires = m_aFires.GetSize();
    if (!file.SaveLoadInt(nFires, bSave))
        return false;
    if (!bSave)
    {
        // References to the fires held so far are released before the list is filled from the
        // record.
        for (CFire* pFire : m_aFires)
            ReleaseRef(pFire);
        m_aFires.RemoveAll();
        // Each fire takes at least 4 bytes, so a count that the rest of the file cannot hold is
        // refused before the loop.
        if (nFires < 0 || nFires > MAX_SAVED_RECORDS || !EntityRefs::IsCountPossible(nFires, file, 4))
            return false;
    }
    for (int32_t i = 0; i < nFires; ++i)
    {
        CFire* pFire = bSave ? m_aFires[i] : nullptr;
        if (!SaveLoadRefOf(pFire, file, bSave))
            return false;
        // A reference that comes back null is left out, so the list may end up shorter than the
        // saved count. If the list cannot take the fire, the reference just read has no owner and
        // is released here.
        if (!bSave && pFire != nullptr && m_aFires.Add(pFire) < 0)
        {
            ReleaseRef(pFire);
            return false;
        }
    }
    return true;
}

bool CAITurret::SaveLoadSlots(CBinaryFile& file, bool bSave)
{
    int32_t nSlots = m_aWeaponSlots.GetSize();
    if (!file.SaveLoadInt(nSlots, bSave))
        return false;
    if (!bSave)
    {
        // The old slots go before the count is judged, so a refused record leaves no mixture of
        // old and new weapons.
        ReleaseSlots();
        if (nSlots < 0 || nSlots > MAX_SAVED_RECORDS ||
            !EntityRefs::IsCountPossible(nSlots, file, SLOT_MIN_BYTES))
            return false;
    }
    const SAIDescription* pDescription = GetDescription();
    const CAIDescriptionManager* pTables = GetAITables();
    for (int32_t i = 0; i < nSlots; ++i)
    {
        // Saving works on a copy of the slot, loading on a fresh one that joins the list only once
        // it has been read and checked.
        SWeaponSlot slot = bSave ? m_aWeaponSlots[i] : SWeaponSlot{};
        int32_t nActionSlot = slot.m_pActionSlot != nullptr ? slot.m_pActionSlot->m_nSlot : 0;
        const bool bDone =
            file.SaveLoadValue(slot.m_Info, bSave) && file.SaveLoadValue(slot.m_fDistanceFactor, bSave) &&
            file.SaveLoadValue(slot.m_fForceAddition, bSave) &&
            file.SaveLoadValue(slot.m_fRechargeFactor, bSave) &&
            file.SaveLoadValue(slot.m_fFightSpeedFactor, bSave) && file.SaveLoadInt(slot.m_nMeshSet, bSave) &&
            file.SaveLoadValue(slot.m_fDamagePerSecond, bSave) &&
            file.SaveLoadValue(slot.m_fReloadTimer, bSave) && file.SaveLoadInt(slot.m_nLoadedAmmo, bSave) &&
            EntityRefs::SaveLoad(slot.m_pWeaponEntity, file, bSave) && file.SaveLoadInt(nActionSlot, bSave);
        if (bSave)
        {
            if (!bDone)
                return false;
            continue;
        }
        // The stored code is turned back into a pointer into the present description. An unknown
        // code gives null, which is accepted: the code that plays or stops the action tests for
        // it.
        slot.m_pActionSlot = pDescription != nullptr ? FindActionSlot(*pDescription, nActionSlot) : nullptr;
        // Every slot names a force of the table: the turret reads its figures by that index.
        const bool bForce = pTables != nullptr && pTables->GetForce(slot.m_Info.m_nWeapon) != nullptr;
        // Adding the slot hands its entity reference to the list. On failure the slot never got
        // there, so FreeReferences would not find the reference and it is released here.
        if (!bDone || !bForce || m_aWeaponSlots.Add(slot) < 0)
        {
            ReleaseRef(slot.m_pWeaponEntity);
            return false;
        }
    }
    return true;
}

bool CAITurret::AreSlotIndicesValid() const
{
    const int32_t nSlots = m_aWeaponSlots.GetSize();
    // The value -1 means no slot. With three slots, -1 to 2 are accepted and 3 is refused; with
    // none, only -1 passes.
    auto valid = [nSlots](int32_t nSlot) { return nSlot >= -1 && nSlot < nSlots; };
    if (!valid(m_nCurrentSlot) || !valid(m_nSlotInHand) || m_nWeaponChange < 0 || m_nWeaponChange > 2)
        return false;
    // A weapon change under way needs the slot in hand to finish with, so a change of 1 or 2
    // together with -1 is refused.
    return m_nWeaponChange == 0 || m_nSlotInHand != -1;
}
