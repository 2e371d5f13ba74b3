#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

class CBinaryFile;
class CEntity;

// The units under review: every unit with a unit AI, watched so the computer players can ask for
// the nearest enemy. This form keeps the watched list and its count; the review groups come with
// the generals' threat search. Main thread only.
//
// Units are held by thing id, not by reference: the list is not saved, and a loaded unit joins
// again as it loads, so holding no references keeps a saved game's counts the same however the
// list stood at the save.
class CAIReviewManager
{
public:
    // A unit with a unit AI joins once, in the order units join.
    void AddEntity(CEntity* pEntity);
    // Drops the units that are dead, dying or gone.
    void Update(float fGameDt);
    void Clear();
    int GetWatchedCount() const { return static_cast<int>(m_aWatched.size()); }
    const std::vector<uint32_t>& GetWatched() const { return m_aWatched; }

    // Its section of a saved game: markers only.
    bool SaveLoad(CBinaryFile& file, bool bSave);

private:
    std::vector<uint32_t> m_aWatched;
    // Membership only: never walked, so its order does not matter.
    std::unordered_set<uint32_t> m_Members;
};
