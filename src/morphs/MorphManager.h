#pragma once

#include "core/SIntRect.h"

#include <cstdint>

class CBinaryFile;
class CHeightMorph;
class CThingLink;

// The landscape's running height morphs, oldest first. Morphs finish strictly in creation order: a
// newer morph whose end has passed keeps being advanced (its fraction above 1) until every older one
// has finished. The error map is raised with each morph's precomputed local variance while it runs,
// never recomputed from the heights.
class MorphManager
{
public:
    MorphManager();
    virtual ~MorphManager();
    MorphManager(const MorphManager&) = delete;
    MorphManager& operator=(const MorphManager&) = delete;

    // A new newest morph over rc (vertices, x1 and y1 exclusive, inside the grid), complete at
    // dEndTime. With bCopy the deltas are copied, else the manager takes pData (std::malloc'd). The
    // grid's heights are left exactly as they were; the error map is raised for the final shape. The
    // morph keeps its own copy of pLink (a further reference on its thing).
    CHeightMorph* AddMorph(const SIntRect& rc, double dEndTime, int32_t* pData, int32_t nPitch, bool bCopy,
                           const SIntRect& rcObstacles, int32_t nMaxDelta, const CThingLink* pLink = nullptr);
    // Per frame: finishes the morphs whose time has come (oldest first) and advances the rest.
    void Update();
    // End time of the newest morph; -1e10 when none.
    double GetLastEndTime() const;
    // Every morph's remaining delta onto the grid (oldest first), and back (newest first); nothing is
    // recorded or followed.
    void CompleteAll();
    void RestoreAll();
    // The remaining deltas of every morph over rc into the given heights (at rc's first vertex,
    // nPitch bytes a row); the grid is not touched.
    void AddRemainingDeltas(const SIntRect& rc, int16_t* pHeights, int32_t nPitch) const;
    // Around a save: the running morphs come out of the heights and the error map, then go back.
    void RemoveAllForSave();
    void ReapplyAfterSave();
    // After a load: as ReapplyAfterSave, and the pyramid over each morph.
    void ReapplyAfterLoad();
    void ReleaseThings();
    // "MorphManager1", per morph 123 and its record, 231, "MorphManager3". A failed load leaves the list
    // empty.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Once a saved game's things are loaded too: false when a morph holds a thing that casts no
    // shadow, or when more morphs hold a thing than its moving count has room for (a damaged file;
    // releasing those holds would upset the lightmaps' moving count).
    bool CheckLoadedThings() const;

    CHeightMorph* GetFirst() const { return m_pFirst; }
    int32_t GetCount() const;

private:
    void Append(CHeightMorph* pMorph);
    void Unlink(CHeightMorph* pMorph);
    void DeleteAll();

    CHeightMorph* m_pFirst; // oldest
    CHeightMorph* m_pLast;  // newest
};
