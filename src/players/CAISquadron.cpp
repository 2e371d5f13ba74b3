/*
 * Saves or loads a squad's unit list between two equal markers, each step running only if the one
 * before it succeeded.
 */
#include "players/CAISquadron.h"

#include "core/CBinaryFile.h"
#include "players/CAIMilitaryLeader.h"

bool CAISquadron::SaveLoad(CBinaryFile& file, bool bSave, int nMaxUnits)
{
    if (bSave)
        return file.WriteMarker("CAISquadron") && m_vecUnits.SaveLoad(file, true) &&
               file.WriteMarker("CAISquadron");
    const bool bLoaded = file.CheckMarker("CAISquadron") &&
                         CAIMilitaryLeader::LoadUnitList(m_vecUnits, file, nMaxUnits) &&
                         file.CheckMarker("CAISquadron");
    // If the closing marker fails, units have already been read.
    if (!bLoaded)
        m_vecUnits.RemoveAll();
    return bLoaded;
}
