#pragma once

// The upgrade table ("UpgradeDescription.dat"): the pictures of the upgrade buttons, and per unit
// type the upgrades it offers (buttons with their costs) and what each upgrade changes (results,
// a list of effects that the unit's upgrade code applies in order). Upgrades are numbered by the
// position of their names in the manager's upgrade-name table.

#include "core/CStr.h"
#include "units/SRequirements.h"
#include "units/SUnitDescription.h"

#include <cstdint>
#include <vector>

// A button picture by name, at the widths 800, 1024, 1280 and 1600 (the "1024" one is always the
// "800" one).
struct SUpgradeButtonImage
{
    CStr m_strName;
    SIconDescription m_aSizes[SIconSet::SIZE_COUNT];
};

// One button of a type's upgrade set: which upgrade it starts and what that costs.
struct SUpgradeButton
{
    int32_t m_nUpgrade = -1;
    uint8_t m_bGlobal = 0;          // started only by a unit of its player's nation
    uint8_t m_bHideUnavailable = 0; // shown only when the upgrade can start now
    int32_t m_nButtonImage = 0;     // position in the button-image table
    SRequirements m_Requirements;
};

// Kinds of upgrade effects.
enum EUpgradeEffectKind : int32_t
{
    ueADD_MAX_HP = 1,         // "AddMaxHP": text
    ueSET_BODY_UPGRADE = 2,   // "SetBodyUpgrade": text
    ueADD_CRADLE_PRODUCT = 3, // "AddCradleProduct": text, a type name
    ueWEAPON_UPGRADE = 4,     // "WeaponUpgrade": text = weapon, the weapon numbers
    ueARMOR_UPGRADE = 5,      // "ArmorUpgrade": the armour numbers
    ueSWITCH_ON_WEAPON = 6,   // text
    ueSWITCH_OFF_WEAPON = 7,  // text
    ueSPEED = 8,              // text = "Speed", second text = "TurnSpeed"
    ueRUSH = 9,               // the rush numbers
    ueADD_PASSENGER = 10,     // "AddPassanger": text
    ueDETACH = 11,            // text: the attached object
    ueATTACH = 12,            // text: the object, second text: the bone code ("%i")
    ueRESOURCE = 13,          // resource code and addition
    ueCHANGE_UNIT_TYPE = 14,  // text, a type name
};

// One change an upgrade makes. Fields that the kind does not use are 0 (or empty).
struct SUpgradeEffect
{
    int32_t m_nKind = 0;
    CStr m_strText;
    CStr m_strText2;
    float m_fDist = 0.0f;
    float m_fForce = 0.0f;
    float m_fRechargeTime = 0.0f;
    float m_fFightSpeed = 0.0f;
    int32_t m_nWeaponMeshSet = 0;
    SArmorDescription m_Armor{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float m_fRushAddForce = 0.0f;
    float m_fRushLossValue = 0.0f;
    int32_t m_nResource = 0;
    int32_t m_nResourceAddition = 0;
};

// What one upgrade changes, in order.
struct SUpgradeResult
{
    int32_t m_nUpgrade = -1;
    std::vector<SUpgradeEffect> m_aEffects;
};

// A unit type's upgrades.
struct SUpgradeSet
{
    CStr m_strName; // "Type": the unit type name the set belongs to (the table's key)
    std::vector<SUpgradeButton> m_aButtons;
    std::vector<SUpgradeResult> m_aResults;

    // The first button of that upgrade; null when none.
    const SUpgradeButton* FindUpgrade(int nUpgrade) const;
};
