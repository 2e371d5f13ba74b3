#pragma once

// A squad of a military leader: one list of units. The leaders purge, empty and save their squads;
// squads come into being only when a saved game holds them.
//
// Main thread only.

#include "units/CEntityVector.h"

class CBinaryFile;

class CAISquadron
{
public:
    // Marker "CAISquadron", the units' list, marker "CAISquadron". A load takes at most
    // nMaxUnits units (also bounded by the bytes left); false at the first failure, with the list
    // left empty.
    bool SaveLoad(CBinaryFile& file, bool bSave, int nMaxUnits);

    CEntityVector m_vecUnits;
};
