#pragma once

// The campaign: the strategic map and its areas, and the mission script manager (which runs no script yet).
// It may use the folders below it; today core, landscape, sky and world.

#include "core/CDynArray.h"
#include "core/CVector3.h"

#include <string>
#include <vector>

// One area of the strategic map.
//
// This form knows only what the battle world reads of an area: its name, its file, which prepares
// the world's terrain for it, and the places that the area markers show.
class CArea
{
public:
    CArea();
    ~CArea();

    const std::string& GetName() const { return m_strName; }
    // Reads "Data/Areas/<name>/<name>.are" (header "AREA PARAMETERS"): the places, and, unless
    // bHeaderOnly, the terrain's parameters and file names and the world's scenery file. A name
    // given becomes the area's name first. False, with the world untouched, for a missing file or
    // a name that is not a plain folder name.
    bool ReadAreaFile(const char* pszName, bool bHeaderOnly);

    std::string m_strName;
    bool m_bVisited;
    // Places in world units; -1 for a place the file does not give.
    float m_afTownPlace[2];
    float m_afSafePlace[2];
    float m_afStartPlace[2];
    float m_fStartDirection; // degrees
    // "StartOverTown": a new game's camera starts over TownPlace (CWorld::StartViewOverTown).
    bool m_bStartOverTown = false;
    CDynArray<CVector3> m_aMonsterEntrances;
    CDynArray<CVector3> m_aPlayerEntrances;
    CDynArray<CVector3> m_aBoundary;
    // The area's music tracks ("Music" lines, file names under "Data\Sounds\Music\"; the two
    // default tracks when the file names none) and its ambience loop ("Ambience", under
    // "Music\Ambiance\"; empty for none). Names that are not plain names are ignored.
    std::vector<std::string> m_aMusic;
    std::string m_strAmbience;

    void SetDefaultMusic();
};
