/*
 * Translates names to codes and back, and answers which building trains a unit class or stores a
 * resource. The name lookups share one exact search that adds the table's first code to the
 * position found, so the order of each table is part of its meaning. The functions keep no state,
 * and unknown input gives a "none" code or the name "Default".
 */
#include "units/UnitClasses.h"

#include <cstring>

namespace
{

// Indexed by EUnitClass, so the order must follow the enum. A class added there without a name
// here would leave a null entry at the end, which the search would pass to strcmp.
constexpr const char* CLASS_NAMES[ucNONE] = {
    "Farm",
    "Worker",
    "Medic",
    "Lumbermill",
    "Stonequarry",
    "Blacksmith",
    "Ironmine",
    "Barrack_Keeper",
    "Barrack_Striker",
    "Barrack_Shooter",
    "Barrack_Mobil_Shooter",
    "LightTower",
    "HeavyTower",
    "ExplosiveLab",
    "LadderLab",
    "Factory_Artillery",
    "Factory_Ram",
    "Factory_Battleship",
    "Factory_Cruiser",
    "Factory_Trooper",
    "Factory_Landingship",
    "Keeper",
    "Striker",
    "Shooter",
    "MobilShooter",
    "Artillery",
    "StationaryArtillery",
    "Ram",
    "Cruiser",
    "BattleShip",
    "Trooper",
    "LandingShip",
    "WallLight",
    "WallWalk",
    "WallRamp",
    "WallTower",
    "Gate",
};

// The position of pName in a table plus nFirst; nNone when it is not there.
template <int N>
int FindExact(const char* const (&apNames)[N], const char* pName, int nFirst, int nNone)
{
    if (pName == nullptr)
        return nNone;
    for (int i = 0; i < N; ++i)
        if (std::strcmp(apNames[i], pName) == 0)
            return nFirst + i;
    return nNone;
}

} // namespace

const char* GetUnitClassName(int nClass)
{
    return nClass >= 0 && nClass < ucNONE ? CLASS_NAMES[nClass] : "Default";
}

int GetUnitClassByName(const char* pName)
{
    return FindExact(CLASS_NAMES, pName, 0, ucNONE);
}

int GetTrainingBuildingClass(int nUnitClass)
{
    // Spelled out because no fixed offset links the two groups: the cruiser is 28 and its factory
    // 18, but the battleship is 29 and its factory 17.
    switch (nUnitClass)
    {
    case ucKEEPER:
        return ucBARRACK_KEEPER;
    case ucSTRIKER:
        return ucBARRACK_STRIKER;
    case ucSHOOTER:
        return ucBARRACK_SHOOTER;
    case ucMOBILSHOOTER:
        return ucBARRACK_MOBIL_SHOOTER;
    case ucARTILLERY:
        return ucFACTORY_ARTILLERY;
    case ucRAM:
        return ucFACTORY_RAM;
    case ucCRUISER:
        return ucFACTORY_CRUISER;
    case ucBATTLESHIP:
        return ucFACTORY_BATTLESHIP;
    case ucTROOPER:
        return ucFACTORY_TROOPER;
    case ucLANDINGSHIP:
        return ucFACTORY_LANDINGSHIP;
    default:
        return ucNONE;
    }
}

int GetStorageClassOfResource(int nResource)
{
    switch (nResource)
    {
    case rtWOOD:
        return ucLUMBERMILL;
    case rtSTONE:
        return ucSTONEQUARRY;
    case rtIRON:
        return ucBLACKSMITH;
    default:
        return ucNONE;
    }
}

int GetResourceTypeByName(const char* pName)
{
    // Codes start at 1 because 0 means none: "Stone" at position 1 gives 1 + 1 = 2.
    static const char* const s_apNames[] = {"Wood", "Stone", "Iron"};
    return FindExact(s_apNames, pName, 1, rtNONE);
}

int GetNationByName(const char* pName)
{
    static const char* const s_apNames[] = {"Aldor", "Tesmar", "Barbarian"};
    return FindExact(s_apNames, pName, 1, 0);
}

int GetHeroPropertyByName(const char* pName)
{
    static const char* const s_apNames[] = {"Power", "Aim", "Life", "Armor", "Regeneration"};
    return FindExact(s_apNames, pName, 0, 5);
}

bool IsBuildingClass(int nClass)
{
    // The stationary artillery is listed by itself because its code, 26, lies among the machine
    // classes.
    return nClass == ucFARM || (nClass >= ucLUMBERMILL && nClass <= ucFACTORY_LANDINGSHIP) ||
           nClass == ucSTATIONARYARTILLERY || (nClass >= ucWALLLIGHT && nClass <= ucGATE);
}
