#pragma once

// One weapon mount of a unit: the weapons its description's action slots give it (weapon slots,
// strongest first), its gunner places and the state of its aim and fire. The unit AI owns one per
// "Turret" block of its description, in description order. This form builds the slots and gunner
// places, keeps the attack and heal power the unit AI orders its turrets by, switches forces,
// applies weapon upgrades and saves the whole record; aiming, target choice and firing come with
// the turret behaviour.
//
// References: m_pTarget, every fire of m_aFires, every slot's weapon entity and every gunner are
// counted; FreeReferences lets them go. m_pAI (the owner) is not counted.

#include "core/CDynArray.h"
#include "core/CMatrix3.h"
#include "core/CVector3.h"
#include "players/CAIDescriptionManager.h"
#include "units/CEntityVector.h"

#include <cstdint>

class CAICinematic;
class CBinaryFile;
class CEntity;
class CFire;
struct SUpgradeEffect;

static_assert(sizeof(SAIWeaponInfo) == 44, "a slot saves the weapon info as its 44 bytes");

struct SWeaponSlot
{
    SAIWeaponInfo m_Info; // the description's weapon, copied (saved as its 44 bytes)
    float m_fDistanceFactor = 1.0f;
    float m_fForceAddition = 0.0f;
    float m_fRechargeFactor = 1.0f;
    float m_fFightSpeedFactor = 1.0f;
    int32_t m_nMeshSet = -1;
    const SAIActionSlot* m_pActionSlot = nullptr; // the description's; not owned
    float m_fDamagePerSecond = 0.0f;              // negative for healing forces
    float m_fReloadTimer = 0.0f;
    CEntity* m_pWeaponEntity = nullptr; // counted
    int32_t m_nLoadedAmmo = 0;
};

class CAITurret
{
public:
    explicit CAITurret(CAICinematic* pAI);
    ~CAITurret();
    CAITurret(const CAITurret&) = delete;
    CAITurret& operator=(const CAITurret&) = delete;

    // Builds the turret from Turret block nIndex of the owner's description; returns the attack
    // power. A weapon naming no force is left out, with one console line.
    float Init(int nIndex);
    // Switches every slot of the force on or off; returns the attack power.
    float SwitchWeapon(int nForce, bool bOn);
    // Multiplies or adds the upgrade's weapon figures into the slots it names ("Any": every slot).
    void ApplyWeaponUpgrade(const SUpgradeEffect& upgrade);
    // Ends any attack: no slot chosen, none in hand.
    void ResetAttack();
    void FreeReferences();
    bool SaveLoad(CBinaryFile& file, bool bSave);

    // The power the unit AI orders its turrets by.
    float GetPower() const { return m_fAttackPower; }
    float GetHealPower() const { return m_fHealPower; }
    int GetSlotCount() const { return m_aWeaponSlots.GetSize(); }
    const SWeaponSlot& GetSlot(int nIndex) const { return m_aWeaponSlots[nIndex]; }
    int GetGunnerPlaceCount() const { return m_aGunners.GetSize(); }
    int GetGunnerCount() const;
    // The gunner of place i; null when free.
    CEntity* GetGunner(int nIndex) const { return m_aGunners.GetEntity(nIndex); }

    int32_t m_nAimController = 0;
    int32_t m_nBarrelBone = 0;
    int32_t m_bAimWhileMoving = 0;
    float m_fVAngleUp = -180.0f;
    float m_fVAngleDown = 180.0f;
    float m_fHAngleLeft = 180.0f;
    float m_fHAngleRight = -180.0f;
    int32_t m_bDriverNeed = 0;
    CDynArray<SWeaponSlot> m_aWeaponSlots{1};
    CAICinematic* m_pAI;
    CEntity* m_pTarget = nullptr;   // counted
    CDynArray<CFire*> m_aFires{10}; // counted
    CMatrix3 m_mBarrelRest;
    int32_t m_nWeaponChange = 0;
    CDataEntityVector<SGunnerSlot> m_aGunners;
    CDynArray<uint32_t> m_aSectorTargets{10};
    int32_t m_bTargetUnderSight = 0;
    int32_t m_bShotLineFree = 0;
    int32_t m_bHAngleFromController = 0;
    int32_t m_bVAngleFromController = 0;
    int32_t m_bFireInProcess = 0;
    int32_t m_bFireEventSeen = 0;
    uint8_t m_bFiredOnMove = 0;
    int32_t m_bTargetAttackable = 1;
    int32_t m_bTargetInReach = 1;
    int32_t m_nCurrentSlot = -1;
    int32_t m_nSlotInHand = -1;
    int32_t m_nTurretIndex = -1;
    float m_fHAngleMin = -180.0f;
    float m_fHAngleMax = 180.0f;
    float m_fVAngleMin = -180.0f;
    float m_fVAngleMax = 180.0f;
    float m_fDistToTarget = 0.0f;
    float m_fVAngleOnTarget = 0.0f;
    float m_fHAngleOnTarget = 0.0f;
    float m_fVAngleBurrel = 0.0f;
    float m_fSearchTime = 0.0f;
    float m_fAttackPower = 0.0f;
    float m_fHealPower = 0.0f;
    float m_fStreamTime = 0.0f;
    CVector3 m_vCachedBarrel{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedTarget{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedMotion{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedAngles{0.0f, 0.0f, 0.0f};
    CVector3 m_vCachedAxis{0.0f, 0.0f, 0.0f};

private:
    // Adds (or with fSign -1 takes away) a switched-on slot's damage to the attack or heal power.
    void CountPower(const SWeaponSlot& slot, float fSign);
    // Puts the slot before the first slot of no greater damage per second.
    bool InsertByPower(const SWeaponSlot& slot);
    const SAIDescription* GetDescription() const;
    void ReleaseSlots();
};
