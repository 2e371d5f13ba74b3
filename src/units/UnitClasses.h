#pragma once

// The unit classes and the small name tables of the unit and upgrade tables: resources, nations and
// hero properties. Every name is compared exactly (case matters); a name that matches none gives
// the table's "none" code.

#include <cstdint>

// A type's unit class: what the computer players and the interface take it for. Buildings that
// produce or store, soldiers by weapon, machines and the wall family's pieces.
enum EUnitClass : int32_t
{
    ucFARM = 0,
    ucWORKER = 1,
    ucMEDIC = 2,
    ucLUMBERMILL = 3,
    ucSTONEQUARRY = 4,
    ucBLACKSMITH = 5,
    ucIRONMINE = 6,
    ucBARRACK_KEEPER = 7,
    ucBARRACK_STRIKER = 8,
    ucBARRACK_SHOOTER = 9,
    ucBARRACK_MOBIL_SHOOTER = 10,
    ucLIGHTTOWER = 11,
    ucHEAVYTOWER = 12,
    ucEXPLOSIVELAB = 13,
    ucLADDERLAB = 14,
    ucFACTORY_ARTILLERY = 15,
    ucFACTORY_RAM = 16,
    ucFACTORY_BATTLESHIP = 17,
    ucFACTORY_CRUISER = 18,
    ucFACTORY_TROOPER = 19,
    ucFACTORY_LANDINGSHIP = 20,
    ucKEEPER = 21,
    ucSTRIKER = 22,
    ucSHOOTER = 23,
    ucMOBILSHOOTER = 24,
    ucARTILLERY = 25,
    ucSTATIONARYARTILLERY = 26,
    ucRAM = 27,
    ucCRUISER = 28,
    ucBATTLESHIP = 29,
    ucTROOPER = 30,
    ucLANDINGSHIP = 31,
    ucWALLLIGHT = 32,
    ucWALLWALK = 33,
    ucWALLRAMP = 34,
    ucWALLTOWER = 35,
    ucGATE = 36,
    ucNONE = 37, // no class; its name is "Default"
};

// Resource codes: "Wood" 1, "Stone" 2, "Iron" 3; 0 none.
enum EResourceType : int32_t
{
    rtNONE = 0,
    rtWOOD = 1,
    rtSTONE = 2,
    rtIRON = 3,
};

// Buildings: the producing, storing and defending classes and the wall family (0, 3 to 20, 26,
// 32 to 36).
bool IsBuildingClass(int nClass);

// The class name of a code; "Default" for 37 and any code outside 0 to 36.
const char* GetUnitClassName(int nClass);
// The code of a class name; 37 for a null or unknown name.
int GetUnitClassByName(const char* pName);
// The class of the building that trains a class: the barracks (7 to 10) of a soldier class (21 to
// 24), the factory (15 to 20) of a machine class (25, 27 to 31); 37 for any other class.
int GetTrainingBuildingClass(int nUnitClass);
// The class of the building that stores a resource (Lumbermill, Stonequarry, Blacksmith); 37 else.
int GetStorageClassOfResource(int nResource);
// "Wood" 1, "Stone" 2, "Iron" 3; 0 else.
int GetResourceTypeByName(const char* pName);
// "Aldor" 1, "Tesmar" 2, "Barbarian" 3; 0 else.
int GetNationByName(const char* pName);
// "Power" 0, "Aim" 1, "Life" 2, "Armor" 3, "Regeneration" 4; 5 else.
int GetHeroPropertyByName(const char* pName);
