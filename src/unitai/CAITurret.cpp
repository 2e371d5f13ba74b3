#include "unitai/CAITurret.h"

#include "app/CApp.h"
#include "core/CBinaryFile.h"
#include "core/CConsole.h"
#include "core/CStr.h"
#include "effects/CFire.h"
#include "players/CAIDescriptionManager.h"
#include "unitai/CAICinematic.h"
#include "units/CEntity.h"
#include "units/SUpgradeDescription.h"
#include "world/SavedRefs.h"

#include <cmath>
#include <cstring>

namespace
{
const CAIDescriptionManager* GetAITables()
{
    return g_pApp != nullptr ? g_pApp->m_pAIDescriptions : nullptr;
}

// (max + min) / 2 over the recharge time plus the action's animation; the animation lengths come
// with the model's turret code, so 0 here. A zero period gives no figure rather than a division
// by zero.
float GetDamagePerSecond(const SForceParams& force, float fAnimationLength)
{
    const float fPeriod = force.m_fRechargeTime + fAnimationLength;
    if (!(fPeriod > 0.0f))
        return 0.0f;
    return (force.m_fPowerMax + force.m_fPowerMin) / 2.0f / fPeriod;
}

void ReportDroppedWeapon(const SAIDescription& description, int nTurret)
{
    if (g_pApp == nullptr || g_pApp->m_pConsole == nullptr)
        return;
    CStr strLine;
    strLine.Format("AIDescription: Brain \"%s\" Turret %d: a weapon names no force and is left out",
                   description.m_strName.GetString(), nTurret);
    g_pApp->m_pConsole->Print(strLine);
}

const SAIActionSlot* FindActionSlot(const SAIDescription& description, int nCode)
{
    for (const SAIActionSlot& slot : description.m_aActionSlots)
        if (slot.m_nSlot == nCode)
            return &slot;
    return nullptr;
}
} // namespace

CAITurret::CAITurret(CAICinematic* pAI) : m_pAI(pAI) {}

CAITurret::~CAITurret()
{
    FreeReferences();
}

const SAIDescription* CAITurret::GetDescription() const
{
    return m_pAI != nullptr ? m_pAI->GetAIDescription() : nullptr;
}

void CAITurret::CountPower(const SWeaponSlot& slot, float fSign)
{
    if (slot.m_fDamagePerSecond > 0.0f)
        m_fAttackPower += fSign * slot.m_fDamagePerSecond;
    else
        m_fHealPower -= fSign * slot.m_fDamagePerSecond;
}

bool CAITurret::InsertByPower(const SWeaponSlot& slot)
{
    int nAt = 0;
    while (nAt < m_aWeaponSlots.GetSize() && m_aWeaponSlots[nAt].m_fDamagePerSecond > slot.m_fDamagePerSecond)
        ++nAt;
    return m_aWeaponSlots.InsertAt(nAt, slot) >= 0;
}

float CAITurret::Init(int nIndex)
{
    const SAIDescription* pDescription = GetDescription();
    const CAIDescriptionManager* pTables = GetAITables();
    m_nTurretIndex = nIndex;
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
    bool bReported = false;
    for (int nCode : info.m_aActionSlots)
    {
        const SAIActionSlot* pActionSlot = FindActionSlot(*pDescription, nCode);
        if (pActionSlot == nullptr)
            continue;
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
            slot.m_pActionSlot = pActionSlot;
            slot.m_fDamagePerSecond = GetDamagePerSecond(*pForce, 0.0f);
            if (slot.m_Info.m_bSwitchedOn != 0)
                CountPower(slot, 1.0f);
            InsertByPower(slot);
        }
    }
    m_fHAngleMin = m_fHAngleRight;
    m_fHAngleMax = m_fHAngleLeft;
    m_fVAngleMin = m_fVAngleUp;
    m_fVAngleMax = m_fVAngleDown;
    for (const SAIGunnerInfo& gunner : info.m_aGunners)
    {
        SGunnerSlot data;
        data.m_aValues[0] = gunner.m_nBone;
        data.m_aValues[1] = gunner.m_nAnimation;
        data.m_aValues[2] = gunner.m_nShotAnimation;
        data.m_aValues[3] = gunner.m_bHidden;
        m_aGunners.AddData(data);
    }
    return m_fAttackPower;
}

float CAITurret::SwitchWeapon(int nForce, bool bOn)
{
    ResetAttack();
    const int32_t bWanted = bOn ? 1 : 0;
    for (SWeaponSlot& slot : m_aWeaponSlots)
    {
        if (slot.m_Info.m_nWeapon != nForce || slot.m_Info.m_bSwitchedOn == bWanted)
            continue;
        slot.m_Info.m_bSwitchedOn = bWanted;
        CountPower(slot, bOn ? 1.0f : -1.0f);
    }
    return m_fAttackPower;
}

void CAITurret::ApplyWeaponUpgrade(const SUpgradeEffect& upgrade)
{
    const bool bAny = std::strcmp(upgrade.m_strText.GetString(), "Any") == 0;
    const CAIDescriptionManager* pTables = GetAITables();
    const int nForce = bAny || pTables == nullptr ? -1 : pTables->FindForce(upgrade.m_strText.GetString());
    if (!bAny && nForce < 0)
        return;
    for (SWeaponSlot& slot : m_aWeaponSlots)
    {
        if (!bAny && slot.m_Info.m_nWeapon != nForce)
            continue;
        slot.m_fDistanceFactor *= upgrade.m_fDist;
        slot.m_fForceAddition += upgrade.m_fForce;
        slot.m_fRechargeFactor *= upgrade.m_fRechargeTime;
        slot.m_fFightSpeedFactor *= upgrade.m_fFightSpeed;
        slot.m_nMeshSet = upgrade.m_nWeaponMeshSet;
    }
}

void CAITurret::ResetAttack()
{
    m_bFireInProcess = 0;
    m_fStreamTime = 0.0f;
    m_nCurrentSlot = -1;
    m_nSlotInHand = -1;
    m_nWeaponChange = 0;
}

int CAITurret::GetGunnerCount() const
{
    int nCount = 0;
    for (int i = 0; i < m_aGunners.GetSize(); ++i)
        if (m_aGunners.GetEntity(i) != nullptr)
            ++nCount;
    return nCount;
}

void CAITurret::ReleaseSlots()
{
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
    m_aGunners.RemoveAll();
    for (CFire* pFire : m_aFires)
        ReleaseRef(pFire);
    m_aFires.RemoveAll();
    ReleaseSlots();
}

bool CAITurret::SaveLoad(CBinaryFile& file, bool bSave)
{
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
    float* const apFloats[] = {&m_fHAngleMin,    &m_fHAngleMax,      &m_fVAngleMin,      &m_fVAngleMax,
                               &m_fDistToTarget, &m_fVAngleOnTarget, &m_fHAngleOnTarget, &m_fVAngleBurrel,
                               &m_fSearchTime,   &m_fAttackPower,    &m_fStreamTime};
    for (float* pValue : apFloats)
        if (!file.SaveLoadValue(*pValue, bSave))
            return false;
    if (!file.SaveLoadValue(m_vCachedAngles, bSave) || !file.SaveLoadValue(m_vCachedMotion, bSave) ||
        !file.SaveLoadValue(m_vCachedTarget, bSave) || !file.SaveLoadValue(m_vCachedBarrel, bSave) ||
        !file.SaveLoadValue(m_vCachedAxis, bSave) || !file.SaveLoadInt(m_bTargetInReach, bSave) ||
        !file.SaveLoadInt(m_bTargetAttackable, bSave) || !m_aSectorTargets.SaveLoad(file, bSave) ||
        !m_aGunners.SaveLoad(file, bSave))
        return false;

    int32_t nFires = m_aFires.GetSize();
    if (!file.SaveLoadInt(nFires, bSave))
        return false;
    if (!bSave)
    {
        for (CFire* pFire : m_aFires)
            ReleaseRef(pFire);
        m_aFires.RemoveAll();
        if (nFires < 0 || nFires > CAICinematic::MAX_SAVED_TURRETS ||
            !EntityRefs::IsCountPossible(nFires, file, 4))
            return false;
    }
    for (int32_t i = 0; i < nFires; ++i)
    {
        CFire* pFire = bSave ? m_aFires[i] : nullptr;
        if (!SaveLoadRefOf(pFire, file, bSave))
            return false;
        if (!bSave && pFire != nullptr && m_aFires.Add(pFire) < 0)
        {
            ReleaseRef(pFire);
            return false;
        }
    }

    int32_t nSlots = m_aWeaponSlots.GetSize();
    if (!file.SaveLoadInt(nSlots, bSave))
        return false;
    // A slot takes at least its fixed fields, a reference and its action slot code.
    constexpr int SLOT_MIN_BYTES = 44 + 20 + 12 + 4 + 4;
    if (!bSave)
    {
        ReleaseSlots();
        if (nSlots < 0 || nSlots > CAICinematic::MAX_SAVED_TURRETS ||
            !EntityRefs::IsCountPossible(nSlots, file, SLOT_MIN_BYTES))
            return false;
    }
    const SAIDescription* pDescription = GetDescription();
    for (int32_t i = 0; i < nSlots; ++i)
    {
        SWeaponSlot slot = bSave ? m_aWeaponSlots[i] : SWeaponSlot{};
        int32_t nActionSlot = slot.m_pActionSlot != nullptr ? slot.m_pActionSlot->m_nSlot : 0;
        if (!bSave)
            slot.m_pWeaponEntity = nullptr;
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
        slot.m_pActionSlot = pDescription != nullptr ? FindActionSlot(*pDescription, nActionSlot) : nullptr;
        if (!bDone || m_aWeaponSlots.Add(slot) < 0)
        {
            ReleaseRef(slot.m_pWeaponEntity);
            return false;
        }
    }
    return file.SaveLoadMarker("CAITurret", bSave);
}
