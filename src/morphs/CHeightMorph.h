#pragma once

#include "core/SIntRect.h"

#include <cstdint>
#include <vector>

class CBinaryFile;
class CLocalVariance;
class CThing;
class CThingLink;

// Vertices along one side of the height grid (cells + 1), and the conversions between world metres
// and grid vertices.
int32_t GetGridVertexCount();
void WorldToGrid(float& fOutX, float& fOutY, float fX, float fY);
void GridToWorld(float& fOutX, float& fOutY, int32_t nX, int32_t nY);

// The game time the morphs run on: the application state's game time once the application hangs it
// in (app/EnvironmentLinks.h), before that MorphClockAbsent's 0. Tests and tools without an
// application swap the source.
extern double (*g_pfnMorphClock)();
double MorphClockAbsent();

// One running height morph: a stored per-vertex delta that a rectangle of the grid takes on over a
// span of game time. The heights hold m_fApplied of the delta; the morph manager (MorphManager) keeps
// the morphs in creation order and finishes them oldest first.
class CHeightMorph
{
public:
    // A morph for loading: every field unset.
    CHeightMorph();
    // Drops the references to its things and nothing more: a morph deleted before it ends goes with
    // its world, whose things and lightmaps go too.
    virtual ~CHeightMorph();
    CHeightMorph(const CHeightMorph&) = delete;
    CHeightMorph& operator=(const CHeightMorph&) = delete;

    // Over the overlap of rcQ and the morph's rectangle, moves the heights (pHeights at rcQ's first
    // vertex, nPitch bytes a row) from holding fFrom of the delta to holding fTo of it. 0 to 1 and
    // 1 to 0 move the exact low 16 bits; other fractions round each partial delta separately, so a
    // chain of steps always ends on the exact delta. Sums wrap in 16 bits.
    void ApplyDelta(const SIntRect& rcQ, int16_t* pHeights, int32_t nPitch, float fFrom, float fTo) const;
    // Advances the heights to the fraction of the span that now reaches (fraction may pass 1).
    void Update(double dNow);
    // Brings the heights to the whole delta and records the rectangle as changed heights.
    void Finish();
    // Keeps a shadow-casting thing moved by the morph until the morph ends.
    void AddThing(CThing* pThing);
    // Drops things taken out of the world and a link to one; ReleaseThings drops them all, the
    // link's thing too, each thing's shadow going back to the lightmaps.
    void DropRemovedThings();
    void ReleaseThings();
    int32_t GetThingCount() const { return static_cast<int32_t>(m_Things.size()); }
    const std::vector<CThing*>& GetThings() const { return m_Things; }

    // The saved-game record. Loading checks the rectangles against the grid, the sizes against the
    // bytes left and the fraction and times for sanity before anything is used. The loaded things
    // are taken as they were held: their records, read later, bring the moving count this morph
    // holds.
    bool SaveLoad(CBinaryFile& file, bool bSave);

    CHeightMorph* m_pPrev;
    CHeightMorph* m_pNext;
    SIntRect m_rcGrid; // x1, y1 exclusive
    double m_dEndTime;
    double m_dStartTime;
    float m_fApplied;
    int32_t* m_pData;            // owned (std::malloc); w x h deltas
    int32_t m_nPitch;            // bytes a delta row: w x 4
    CLocalVariance* m_pVariance; // owned
    SIntRect m_rcObstacles;      // empty: no navigation rebuild
    CThingLink* m_pLink;         // owned; null when none: whoever damages the ground's entities
    int32_t m_nMaxDelta;

private:
    // Moves the whole rectangle to fraction f on the grid, with things following.
    void MoveTo(float f, bool bRecord);

    std::vector<CThing*> m_Things; // counted; shadow casters only, each once, each with a moving
                                   // reference of this morph's
};
