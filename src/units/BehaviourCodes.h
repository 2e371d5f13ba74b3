#pragma once

// The behaviour codes of the unit AI: every order a unit carries out and every state its AI runs
// is one of these 62 numbers. The same numbers travel in client commands, script callbacks, saved
// orders and the computer players' orders, so they are fixed; never renumber them.

#include <cstdint>

enum ETypeUnitBehaviour : int32_t
{
    tubAPPROACH_TO_TARGET = 0,
    tubWORK_IN_HOUSE = 1,
    tubWORK_IN_FACTORY = 2,
    tubDRIVE = 3,
    tubGUNNER_PASSIVE = 4,
    tubGUNNER_ACTIVE = 5,
    tubPASSENGER = 6,
    tubLANDINGSHIP_PASSENGER = 7,
    tubLOAD_SUBJECT = 8,
    tubUNLOAD_SUBJECT = 9,
    tubUNLOAD_PASSENGER = 10,
    tubESCAPE = 11,
    tubESCAPE_ENTITY = 12,
    tubESCAPE_POINT = 13,
    tubGO_TO_POINT = 14,
    tubAPPROACH_FOR_CURE = 15,
    tubPATROL_STAY = 16,
    tubSIMPLE_STAY = 17,
    tubPATROL_TO_POINT = 18,
    tubKILL_HIM = 19,
    tubCURE_HIM = 20,
    tubSELECT_WEAPON_ENTITY = 21,
    tubSELECT_WEAPON_POINT = 22,
    tubFIRE_ON_POINT = 23,
    tubASSAULT = 24,
    tubASSAULT_CURE = 25,
    tubPATROL_PPM = 26,
    tubHARVEST = 27,
    tubREPAIR = 28,
    tubBUILD = 29,
    tubTAKE_AMMO = 30,
    tubTRACK_ENTITY = 31,
    tubPLAY_ANIMATION_ENTITY = 32,
    tubPLAY_ANIMATION_POINT = 33,
    tubIN_WORKHOUSE = 34,
    tubOUT_WORKHOUSE = 35,
    tubIN_FACTORY = 36,
    tubOUT_FACTORY = 37,
    tubOUT_BIRTHHOUSE = 38,
    tubFLY_OUT_FROM_ANGAR = 39,
    tubIN_DRIVE_PLACE = 40,
    tubOUT_DRIVE_PLACE = 41,
    tubCHANGE_PROFESSION = 42,
    tubTAKE_EXPLOSION = 43,
    tubEXPLODE_ENTITY = 44,
    tubEXPLODE_POINT = 45,
    tubIN_GUNNER_PASSIVE = 46,
    tubOUT_GUNNER_PASSIVE = 47,
    tubIN_GUNNER_ACTIVE = 48,
    tubOUT_GUNNER_ACTIVE = 49,
    tubIN_PASSENGER = 50,
    tubOUT_PASSENGER = 51,
    tubIN_LANDINGSHIP = 52,
    tubOUT_LANDINGSHIP = 53,
    tubIN_BERTH = 54,
    tubEJECT_TROOPS = 55,
    tubUNLOAD_ON_WALL = 56,
    tubOUT_BERTH = 57,
    tubDISEMBARK = 58,
    tubTAKE_LADDER = 59,
    tubLADDER_ON_WALL = 60,
    tubRETRIEVE_TO_BASE_POINT = 61,
    tubLAST = tubRETRIEVE_TO_BASE_POINT,
    tubCOUNT = 62,
};

// What an order of a code must carry; the order check enforces it.
enum EBehaviourTarget : int32_t
{
    btINTERNAL = 0, // the AI enters the code by itself; refused as an order
    btENTITY = 1,   // a live entity other than the unit itself
    btPLACE = 2,    // a navigation point
    btNONE = 3,     // nothing; always accepted
};

// Aggressive modes (m_nAggressiveMode).
enum EAggressiveMode : int32_t
{
    agHOLD_POSITION = 1,
    agAGGRESSIVE = 2,
};

// Speed modes (m_nSpeedMode), set by scripts.
enum ESpeedMode : int32_t
{
    smAUTO = 0,
    smWALK = 1,
    smRUN = 2,
    smFULL = 3,
};

// Phases of a harvest (m_HarvestPhase).
enum EHarvestPhase : int32_t
{
    hpHARVEST = 0,      // going to the source and working there
    hpACCUMULATION = 1, // carrying the load to the storage building
};

// Steps of a stay in a house (m_MovingStateInHouse).
enum EMovingStateInHouse : int32_t
{
    mshAPPROACH = 0,
    mshIN_HOUSE = 1,
    mshWAIT = 2,
    mshLEAVE = 3,
};

namespace Behaviours
{
inline bool IsValid(int nCode)
{
    return nCode >= 0 && nCode <= tubLAST;
}
// btINTERNAL for a code outside 0..61.
EBehaviourTarget GetTarget(int nCode);
// The enumerator's name ("tubPATROL_STAY"); "tubUNKNOWN" outside 0..61.
const char* GetName(int nCode);
// The unit sits inside or on its host: 1, 2, 3, 4, 6, 7, 58.
bool IsInHost(int nCode);
// An entity order of the code may name an enemy: 19, 21, 30, 31, 32, 44, 56, 60.
bool IsAllowedOnEnemy(int nCode);
// The state an entering code ends in (34 → 1, 36 → 2, 40 → 3, 46 → 4, 50 → 6, 52 → 7); -1 else.
int GetEnteredState(int nCode);
// The state a leaving code ends (35 → 1, 37 → 2, 41 → 3, 47 → 4, 51 → 6, 53 → 7, 57 → 54); -1 else.
int GetLeftState(int nCode);
// A visit to a lab or profession house: 42, 43, 59.
inline bool IsLabVisit(int nCode)
{
    return nCode == tubCHANGE_PROFESSION || nCode == tubTAKE_EXPLOSION || nCode == tubTAKE_LADDER;
}
// A walk into or out of a host's place: 34 to 38, 40, 41, 46, 47, 50 to 53.
inline bool IsHostPassage(int nCode)
{
    return (nCode >= tubIN_WORKHOUSE && nCode <= tubOUT_BIRTHHOUSE) || nCode == tubIN_DRIVE_PLACE ||
           nCode == tubOUT_DRIVE_PLACE || nCode == tubIN_GUNNER_PASSIVE || nCode == tubOUT_GUNNER_PASSIVE ||
           (nCode >= tubIN_PASSENGER && nCode <= tubOUT_LANDINGSHIP);
}
// The orders that pick the weapon the unit fires: 21, 22.
inline bool IsWeaponSelection(int nCode)
{
    return nCode == tubSELECT_WEAPON_ENTITY || nCode == tubSELECT_WEAPON_POINT;
}
// The host's door points a behaviour walks through, as the letters of the host model's points:
// the first tried first (a point's bone is its letter's code). Both 0 for a behaviour that passes
// no door.
struct SDoorLetters
{
    char m_cFirst = 0;
    char m_cSecond = 0;
};
SDoorLetters GetDoorLetters(int nCode);
} // namespace Behaviours
