#pragma once

#include "units/CEntityVector.h"

class CBinaryFile;
class CEntity;

// The units under review: every unit with a unit AI, watched so the computer players can ask for
// the nearest enemy. This form keeps the watched list and its count; the review groups come with
// the generals' threat search. Main thread only.
class CAIReviewManager
{
public:
    // A unit with a unit AI joins once (by counted reference).
    void AddEntity(CEntity* pEntity);
    // Drops the dead and dying units.
    void Update(float fGameDt);
    // Lets go of every watched unit.
    void Clear() { m_vecWatched.RemoveAll(); }
    int GetWatchedCount() const { return m_vecWatched.GetSize(); }
    const CEntityVector& GetWatched() const { return m_vecWatched; }

    // Its section of a saved game: markers only. The watched units join again as they load.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    CEntityVector m_vecWatched;
};
