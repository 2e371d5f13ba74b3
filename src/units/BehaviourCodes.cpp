/*
 * Answers fixed questions about behaviour codes: what kind of target a code takes, its name, and
 * how it relates to being inside a host. Target and name come from a table indexed by the code,
 * the rest from switches over the codes. The switches belong together: a code for going in and its
 * partner for coming out mostly lead to the same inside state and share one pair of door letters.
 * Nothing here holds state, so the answers depend on the code alone.
 */
#include "units/BehaviourCodes.h"

namespace
{
struct SCodeRow
{
    const char* m_pszName;
    EBehaviourTarget m_Target;
};

// The code itself is the index, so the rows must stand in the order of the code enumeration. A row
// put in the wrong place shifts the names and targets after it without any compile error, and a
// missing one leaves a null name at the end.
constexpr SCodeRow CODES[tubCOUNT] = {
    {"tubAPPROACH_TO_TARGET", btINTERNAL},
    {"tubWORK_IN_HOUSE", btINTERNAL},
    {"tubWORK_IN_FACTORY", btINTERNAL},
    {"tubDRIVE", btINTERNAL},
    {"tubGUNNER_PASSIVE", btINTERNAL},
    {"tubGUNNER_ACTIVE", btINTERNAL},
    {"tubPASSENGER", btINTERNAL},
    {"tubLANDINGSHIP_PASSENGER", btINTERNAL},
    {"tubLOAD_SUBJECT", btENTITY},
    {"tubUNLOAD_SUBJECT", btENTITY},
    {"tubUNLOAD_PASSENGER", btPLACE},
    {"tubESCAPE", btINTERNAL},
    {"tubESCAPE_ENTITY", btINTERNAL},
    {"tubESCAPE_POINT", btINTERNAL},
    {"tubGO_TO_POINT", btINTERNAL},
    {"tubAPPROACH_FOR_CURE", btINTERNAL},
    {"tubPATROL_STAY", btNONE},
    {"tubSIMPLE_STAY", btNONE},
    {"tubPATROL_TO_POINT", btPLACE},
    {"tubKILL_HIM", btENTITY},
    {"tubCURE_HIM", btENTITY},
    {"tubSELECT_WEAPON_ENTITY", btENTITY},
    {"tubSELECT_WEAPON_POINT", btPLACE},
    {"tubFIRE_ON_POINT", btPLACE},
    {"tubASSAULT", btPLACE},
    {"tubASSAULT_CURE", btPLACE},
    {"tubPATROL_PPM", btPLACE},
    {"tubHARVEST", btENTITY},
    {"tubREPAIR", btENTITY},
    {"tubBUILD", btENTITY},
    {"tubTAKE_AMMO", btENTITY},
    {"tubTRACK_ENTITY", btENTITY},
    {"tubPLAY_ANIMATION_ENTITY", btENTITY},
    {"tubPLAY_ANIMATION_POINT", btPLACE},
    {"tubIN_WORKHOUSE", btENTITY},
    {"tubOUT_WORKHOUSE", btENTITY},
    {"tubIN_FACTORY", btENTITY},
    {"tubOUT_FACTORY", btENTITY},
    {"tubOUT_BIRTHHOUSE", btENTITY},
    {"tubFLY_OUT_FROM_ANGAR", btENTITY},
    {"tubIN_DRIVE_PLACE", btENTITY},
    {"tubOUT_DRIVE_PLACE", btENTITY},
    {"tubCHANGE_PROFESSION", btENTITY},
    {"tubTAKE_EXPLOSION", btENTITY},
    {"tubEXPLODE_ENTITY", btENTITY},
    {"tubEXPLODE_POINT", btPLACE},
    {"tubIN_GUNNER_PASSIVE", btENTITY},
    {"tubOUT_GUNNER_PASSIVE", btENTITY},
    {"tubIN_GUNNER_ACTIVE", btINTERNAL},
    {"tubOUT_GUNNER_ACTIVE", btINTERNAL},
    {"tubIN_PASSENGER", btENTITY},
    {"tubOUT_PASSENGER", btENTITY},
    {"tubIN_LANDINGSHIP", btENTITY},
    {"tubOUT_LANDINGSHIP", btENTITY},
    {"tubIN_BERTH", btENTITY},
    {"tubEJECT_TROOPS", btPLACE},
    {"tubUNLOAD_ON_WALL", btENTITY},
    {"tubOUT_BERTH", btNONE},
    {"tubDISEMBARK", btNONE},
    {"tubTAKE_LADDER", btENTITY},
    {"tubLADDER_ON_WALL", btENTITY},
    {"tubRETRIEVE_TO_BASE_POINT", btINTERNAL},
};
} // namespace

namespace Behaviours
{
// An unknown code gets the same answer as the internal ones, so btINTERNAL does not prove that the
// code exists.
EBehaviourTarget GetTarget(int nCode)
{
    return IsValid(nCode) ? CODES[nCode].m_Target : btINTERNAL;
}

const char* GetName(int nCode)
{
    return IsValid(nCode) ? CODES[nCode].m_pszName : "tubUNKNOWN";
}

// True for the six states that GetEnteredState can return, and for tubDISEMBARK. tubGUNNER_ACTIVE
// is not among them, unlike tubGUNNER_PASSIVE.
bool IsInHost(int nCode)
{
    switch (nCode)
    {
    case tubWORK_IN_HOUSE:
    case tubWORK_IN_FACTORY:
    case tubDRIVE:
    case tubGUNNER_PASSIVE:
    case tubPASSENGER:
    case tubLANDINGSHIP_PASSENGER:
    case tubDISEMBARK:
        return true;
    default:
        return false;
    }
}

// The codes listed all take an entity as target. False is also the answer for codes aimed at a
// place, such as tubFIRE_ON_POINT, so it says something about enemies only when the target is an
// entity.
bool IsAllowedOnEnemy(int nCode)
{
    switch (nCode)
    {
    case tubKILL_HIM:
    case tubSELECT_WEAPON_ENTITY:
    case tubTAKE_AMMO:
    case tubTRACK_ENTITY:
    case tubPLAY_ANIMATION_ENTITY:
    case tubEXPLODE_ENTITY:
    case tubUNLOAD_ON_WALL:
    case tubLADDER_ON_WALL:
        return true;
    default:
        return false;
    }
}

// Maps an entering code to the state that follows it: tubIN_DRIVE_PLACE gives tubDRIVE. -1 means
// that no such state is known here, which is also the answer for tubIN_GUNNER_ACTIVE and
// tubIN_BERTH.
int GetEnteredState(int nCode)
{
    switch (nCode)
    {
    case tubIN_WORKHOUSE:
        return tubWORK_IN_HOUSE;
    case tubIN_FACTORY:
        return tubWORK_IN_FACTORY;
    case tubIN_DRIVE_PLACE:
        return tubDRIVE;
    case tubIN_GUNNER_PASSIVE:
        return tubGUNNER_PASSIVE;
    case tubIN_PASSENGER:
        return tubPASSENGER;
    case tubIN_LANDINGSHIP:
        return tubLANDINGSHIP_PASSENGER;
    default:
        return -1;
    }
}

// Both directions through a door share one pair, so tubIN_FACTORY and tubOUT_FACTORY give the same
// letters. Codes without a door get a default pair, which callers must expect.
SDoorLetters GetDoorLetters(int nCode)
{
    switch (nCode)
    {
    case tubHARVEST:
    case tubCHANGE_PROFESSION:
    case tubTAKE_EXPLOSION:
    case tubTAKE_LADDER:
        return {'J', 'I'};
    case tubIN_WORKHOUSE:
    case tubOUT_WORKHOUSE:
    case tubIN_FACTORY:
    case tubOUT_FACTORY:
        return {'H', 'G'};
    case tubOUT_BIRTHHOUSE:
        return {'{', 'z'};
    case tubIN_DRIVE_PLACE:
    case tubOUT_DRIVE_PLACE:
        return {'O', 'N'};
    case tubIN_GUNNER_PASSIVE:
    case tubOUT_GUNNER_PASSIVE:
        // Here and in the passenger pair the first letter is the lower one, while in the other
        // pairs it is the higher. Neither letter can therefore be derived from the other, and
        // their order must be kept.
        return {'P', 'Q'};
    case tubIN_PASSENGER:
    case tubOUT_PASSENGER:
    case tubIN_LANDINGSHIP:
    case tubOUT_LANDINGSHIP:
        return {'e', 'f'};
    default:
        return {};
    }
}

// The counterpart of GetEnteredState for the way out: tubOUT_DRIVE_PLACE gives tubDRIVE, the state
// tubIN_DRIVE_PLACE led to. tubOUT_BIRTHHOUSE has door letters but no state to leave, so it gives
// -1.
int GetLeftState(int nCode)
{
    switch (nCode)
    {
    case tubOUT_WORKHOUSE:
        return tubWORK_IN_HOUSE;
    case tubOUT_FACTORY:
        return tubWORK_IN_FACTORY;
    case tubOUT_DRIVE_PLACE:
        return tubDRIVE;
    case tubOUT_GUNNER_PASSIVE:
        return tubGUNNER_PASSIVE;
    case tubOUT_PASSENGER:
        return tubPASSENGER;
    case tubOUT_LANDINGSHIP:
        return tubLANDINGSHIP_PASSENGER;
    case tubOUT_BERTH:
        // The exception among the pairs: a berth has no separate inside state, so the entering
        // code itself is the one left.
        return tubIN_BERTH;
    default:
        return -1;
    }
}
} // namespace Behaviours
