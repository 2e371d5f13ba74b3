/*
 * Draws the things of a grid in two stages and can lay debug output over the result.
 * RenderGroundParts empties the ground heap around the terrain morphs, collects the visible lights
 * and sets m_bGroundPassDone. RenderPass, which runs after it and clears that flag at its end,
 * walks the visible list, draws unsorted things at once and moves depth-sorted ones into
 * m_aDepthHeap, which it then empties from far to near. Entities are queued as models while other
 * things draw themselves, so the queue has to be flushed wherever the two kinds meet in depth
 * order.
 */
#include "things/CThingGrid.h"

#include "things/CScheduleRing.h"
#include "things/CThing.h"
#include "things/CUpdateManager.h"
#include "things/IThingWorld.h"
#include "things/Prefetch.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr float GROUND_KEY_LIMIT = 9.999e19f;
constexpr float GRID_UNITS = 1073741824.0f; // 2^30
// How far ahead of the drawing the visible things' records are fetched, per step.
constexpr int RENDER_AHEAD = 2;

constexpr uint32_t DEBUG_GRID_LINE_COLOR = 0x40FFFF00;
constexpr uint32_t DEBUG_CELL_FLOOR_COLOR = 0x3000FF00;
constexpr uint32_t DEBUG_CELL_TOP_COLOR = 0x30FF0000;
constexpr uint32_t DEBUG_ENTRY_COLOR = 0xFFFFFFFF;
constexpr uint32_t DEBUG_RUN_LINE_COLOR = 0xFF00FFFF;
constexpr uint32_t STATISTICS_COLOR = 0xFFFFFFFF;

void DrawMorphs(IThingWorld* pWorld)
{
    if (pWorld != nullptr)
        pWorld->DrawGroundMorphs();
}
} // namespace

// The heap's root is at index 1, so a size of 1 means it is empty. Things come off by sort key,
// largest first, which is why a single switch from "under the morphs" to "over the morphs" is
// enough.
void CThingGrid::RenderGroundParts()
{
    m_bCollecting = false;
    m_bGroundPassDone = true;
    // Keys at or above the limit go under the terrain's colour and light morphs, the rest over.
    bool bMorphsDrawn = false;
    while (m_aGroundHeap.GetSize() > 1)
    {
        CThing* pThing = m_aGroundHeap[1]->m_pThing;
        // The first key below the limit marks the switch. With keys 1e20, 9.999e19 and 5, the
        // first two things are drawn, then the morphs, then the third thing.
        if (!bMorphsDrawn && pThing->m_fSortKey < GROUND_KEY_LIMIT)
        {
            DrawMorphs(m_pWorld);
            bMorphsDrawn = true;
        }
        // The thing leaves the heap before it draws, so the root is already the next thing while
        // Render runs; pThing was read beforehand because this call changes the root.
        RemoveHeapAt(1);
        pThing->Render();
        ++m_nRendered;
    }
    // Reached without a switch when the heap was empty or held only keys at or above the limit;
    // the morphs are still drawn exactly once.
    if (!bMorphsDrawn)
        DrawMorphs(m_pWorld);
    if (m_pWorld != nullptr)
    {
        m_pWorld->CollectVisibleLights(10.0f, this, m_aPlanes);
        m_pWorld->EndTerrainPatches();
    }
}

// Lights are selected before the thing is drawn or queued. An entity only raises nQueuedModels
// here; the caller must flush the model queue later, or the entity is never drawn.
void CThingGrid::DrawThingForPass(CThing* pThing, int& nQueuedModels)
{
    IThingWorld* pWorld = m_pWorld;
    if (pWorld != nullptr)
        pWorld->SelectLightsForThing(pThing);
    ++m_nRendered;
    if (pThing->HasClassBits(cbENTITY))
    {
        // Entities are drawn through their models, in the model manager's sorted queue.
        if (pWorld != nullptr)
            pWorld->QueueEntityModel(pThing);
        ++nQueuedModels;
    }
    else
        pThing->Render();
}

void CThingGrid::RenderPass()
{
    if (!IsMainGrid())
        return;
    IThingWorld* pWorld = m_pWorld;
    if (!m_bGroundPassDone)
    {
        // The terrain was not drawn: what its ground pass would have started with.
        m_bCollecting = false;
        DropGroundHeap();
        if (pWorld != nullptr)
            pWorld->CollectVisibleLights(10.0f, this, m_aPlanes);
    }

    // With this "less than", the standard heap functions keep the largest depth at the front, so
    // depths 5, 12 and 8 come out as 12, 8, 5.
    auto isNearer = [](const SDepthRecord& a, const SDepthRecord& b) { return a.m_fDepth < b.m_fDepth; };
    int nQueuedModels = 0;
    m_aDepthHeap.RemoveAll();
    for (int i = 0; i < m_aVisible.GetSize(); ++i)
    {
        // The visible list jumps around memory: as in the scheduler, each thing and then the
        // records it leads to (an entity's model) are asked for a few places ahead. Drawing may
        // add to the list, so its size is read again in every turn.
        const int nVisible = m_aVisible.GetSize();
        // With RENDER_AHEAD at 2, turn 0 fetches thing 6 itself, then the records of thing 4 and
        // the further ones of thing 2. A thing thus passes through the stages six, four and two
        // turns before it is drawn, each stage reading what the one before brought in.
        if (i + 3 * RENDER_AHEAD < nVisible && m_aVisible[i + 3 * RENDER_AHEAD] != nullptr)
            Prefetch<THING_PREFETCH_BYTES>(m_aVisible[i + 3 * RENDER_AHEAD]);
        if (i + 2 * RENDER_AHEAD < nVisible && m_aVisible[i + 2 * RENDER_AHEAD] != nullptr)
            m_aVisible[i + 2 * RENDER_AHEAD]->PrefetchForUpdate(0);
        if (i + RENDER_AHEAD < nVisible && m_aVisible[i + RENDER_AHEAD] != nullptr)
            m_aVisible[i + RENDER_AHEAD]->PrefetchForUpdate(1);
        CThing* pThing = m_aVisible[i];
        if (pThing == nullptr)
            continue;
        // Reset before any of the skips below, so ground and depth-sorted things also lose their
        // place in a list that is emptied at the end of the pass.
        pThing->m_pGridEntry->m_nVisibleIndex = -1;
        if (pThing->m_dwFlags & tfGROUND_HEAP)
            continue;
        if (pThing->m_dwFlags & tfDEPTH_SORTED)
        {
            // Depth is the distance along the view direction plus the thing's own bias. The camera
            // position is left out because it would shift every depth by the same amount and not
            // change the order. A negative result from Add means nothing was appended, and
            // push_heap must then not run, since it treats the last element as the new one.
            if (m_aDepthHeap.Add({m_vViewDir.Dot(pThing->m_vPosition) + pThing->m_fSortKey, pThing}) >= 0)
                std::push_heap(m_aDepthHeap.begin(), m_aDepthHeap.end(), isNearer);
            continue;
        }
        DrawThingForPass(pThing, nQueuedModels);
    }
    if (pWorld != nullptr)
        pWorld->DrawModelShadows();

    // Far to near; a thing that draws itself goes over every model queued before it.
    while (m_aDepthHeap.GetSize() > 0)
    {
        // pop_heap only moves the farthest record to the end of the array; RemoveAt then takes it
        // out.
        std::pop_heap(m_aDepthHeap.begin(), m_aDepthHeap.end(), isNearer);
        CThing* pThing = m_aDepthHeap.RemoveAt(m_aDepthHeap.GetSize() - 1).m_pThing;
        if (pThing == nullptr)
            continue; // unregistered (perhaps destroyed) while the pass drew
        if (pThing->HasClassBits(cbENTITY))
        {
            DrawThingForPass(pThing, nQueuedModels);
            continue;
        }
        // Models queued so far lie farther away or are unsorted, so they must reach the screen
        // first. For entity A, entity B, sprite C, entity D from far to near, C flushes A and B,
        // and D waits for the flush after the loop.
        if (nQueuedModels > 0 && pWorld != nullptr)
            pWorld->DrawModelQueue();
        nQueuedModels = 0;
        if (pWorld != nullptr)
        {
            pWorld->SelectLightsForThing(pThing);
            pWorld->ApplyThingLights(pThing);
        }
        ++m_nRendered;
        pThing->Render();
    }
    if (nQueuedModels > 0 && pWorld != nullptr)
        pWorld->DrawModelQueue();

    if (pWorld != nullptr)
        pWorld->PrintModelStatistics();
    m_aVisible.RemoveAll();
    if (pWorld != nullptr)
        pWorld->EndLightFrame();

    const int nDrawnLevel = m_pWorld != nullptr ? m_pWorld->GetDrawnGridLevel() : -1;
    // The tree has two levels per step of m_nDepth, and a negative level means no grid is drawn.
    if (nDrawnLevel >= 0 && nDrawnLevel <= 2 * m_nDepth)
        DrawDebugGrid(nDrawnLevel);
    if (m_pWorld != nullptr && m_pWorld->ShowsGridStatistics())
        DrawStatistics();
    // Cleared only after the statistics are drawn, which show both counters.
    m_nReregistered = 0;
    g_nThingQueryCount = 0;
    m_bGroundPassDone = false;
}

// Blanks the thing's record so that RenderPass skips it instead of using a pointer that may no
// longer be valid. It can be called while the heap is being filled or emptied.
void CThingGrid::DropDepthRecord(const CThing* pThing)
{
    // The record stays where it is, so the heap keeps its order.
    for (SDepthRecord& record : m_aDepthHeap)
        if (record.m_pThing == pThing)
            record.m_pThing = nullptr;
}

// Needs a world, which the caller ensures by asking it for the level. The size test comes before
// BeginDebugDraw so that each begin keeps its matching end.
void CThingGrid::DrawDebugGrid(int nLevel)
{
    IThingWorld* pWorld = m_pWorld;
    const float fSize = m_pWorld->GetTerrainSize();
    if (fSize <= 0.0f)
        return;
    pWorld->BeginDebugDraw();
    // The cell boundaries of the level as walls from height 20 to 50.
    const int nColumns = 1 << ((nLevel + 1) / 2);
    // Levels halve X and Y in turn, X first. Level 3 gives 4 columns and 2 rows, 8 cells in all;
    // the loops include the far edge, so they draw 5 and 3 walls.
    const int nRows = 1 << (nLevel / 2);
    for (int i = 0; i <= nColumns; ++i)
    {
        const float fX = fSize * static_cast<float>(i) / static_cast<float>(nColumns);
        pWorld->DrawDebugQuad(CVector3(fX, 0.0f, 20.0f), CVector3(fX, fSize, 20.0f),
                              CVector3(fX, fSize, 50.0f), CVector3(fX, 0.0f, 50.0f), DEBUG_GRID_LINE_COLOR);
    }
    for (int i = 0; i <= nRows; ++i)
    {
        const float fY = fSize * static_cast<float>(i) / static_cast<float>(nRows);
        pWorld->DrawDebugQuad(CVector3(0.0f, fY, 20.0f), CVector3(fSize, fY, 20.0f),
                              CVector3(fSize, fY, 50.0f), CVector3(0.0f, fY, 50.0f), DEBUG_GRID_LINE_COLOR);
    }
    m_Tree.WalkLevel(nLevel, DrawDebugRun, this);
    pWorld->EndDebugDraw();
}

// Callback for WalkLevel, which hands back the grid through pUser. It draws the node's floor and
// top, then a box for each thing in the run and a line from each thing to the next.
void CThingGrid::DrawDebugRun(const SGridRun& run, void* pUser)
{
    CThingGrid* pGrid = static_cast<CThingGrid*>(pUser);
    IThingWorld* pWorld = pGrid->m_pWorld;
    // Node rectangles are in grid units, 2^30 across the whole terrain. On a terrain 1024 wide, a
    // node edge at 2^29 lands at 512.
    const float fScale = pGrid->m_pWorld->GetTerrainSize() / GRID_UNITS;
    const SGridRect rect = CGridTree::GetNodeRect(run.m_pNode);
    const float fX0 = static_cast<float>(rect.m_nX0) * fScale, fX1 = static_cast<float>(rect.m_nX1) * fScale;
    const float fY0 = static_cast<float>(rect.m_nY0) * fScale, fY1 = static_cast<float>(rect.m_nY1) * fScale;
    // Node heights are integers in tenths of a world unit, so 250 becomes 25.0.
    const float afZ[2] = {run.m_pNode->m_nMinZ * 0.1f, run.m_pNode->m_nMaxZ * 0.1f};
    const uint32_t adwColors[2] = {DEBUG_CELL_FLOOR_COLOR, DEBUG_CELL_TOP_COLOR};
    for (int i = 0; i < 2; ++i)
        pWorld->DrawDebugQuad(CVector3(fX0, fY0, afZ[i]), CVector3(fX1, fY0, afZ[i]),
                              CVector3(fX1, fY1, afZ[i]), CVector3(fX0, fY1, afZ[i]), adwColors[i]);
    const CThing* pPrevious = nullptr;
    for (SGridRef* pRef = run.m_pFirst; pRef != nullptr; pRef = run.Next(pRef))
    {
        const CThing* pThing = pRef->m_pEntry->m_pThing;
        const CMatrix3& m = pThing->m_mOrientation;
        pWorld->DrawDebugOrientedBox(pThing->m_vPosition, CVector3(m.m00, m.m01, m.m02),
                                     CVector3(m.m10, m.m11, m.m12), pThing->m_vExtents, DEBUG_ENTRY_COLOR);
        if (pPrevious != nullptr)
            pWorld->DrawDebugLine(pPrevious->m_vPosition, pThing->m_vPosition, DEBUG_RUN_LINE_COLOR);
        pPrevious = pThing;
    }
}

// Needs a world, but not a scheduler: without one, the scheduler's counters are shown as 0.
void CThingGrid::DrawStatistics()
{
    IThingWorld* pWorld = m_pWorld;
    const CUpdateManager* pScheduler = m_pWorld->GetUpdateManager();
    auto count = [pScheduler](int (CUpdateManager::*pfnGet)() const)
    { return pScheduler != nullptr ? (pScheduler->*pfnGet)() : 0; };
    struct SLine
    {
        const char* m_pszFormat;
        int m_nValue;
    };
    // Each format must take exactly one int, because the loop below passes m_nValue and nothing
    // else.
    const SLine aLines[] = {
        {"Rendered        %8i", m_nRendered},
        {"Total Agents    %8i", count(&CUpdateManager::GetAgentCount)},
        {"  Entities      %8i", count(&CUpdateManager::GetEntityCount)},
        {"    AI Objects  %8i", count(&CUpdateManager::GetAIObjectCount)},
        {"    Missiles    %8i", count(&CUpdateManager::GetMissileCount)},
        {"  Fires         %8i", count(&CUpdateManager::GetFireCount)},
        {"  Shadows       %8i", count(&CUpdateManager::GetShadowCount)},
        {"  Bitmap Morphs %8i", count(&CUpdateManager::GetBitmapMorphCount)},
        {"    Color       %8i", count(&CUpdateManager::GetColorMorphCount)},
        {"    Light       %8i", count(&CUpdateManager::GetLightMorphCount)},
        {"  Grid Tests    %8i", count(&CUpdateManager::GetGridTestCount)},
        {"Things in Grid  %8i", m_nThings},
        {"  Re-registered %8i", m_nReregistered},
        {"  Selections    %8i", g_nThingQueryCount},
        {"Updated Things  %8i", count(&CUpdateManager::GetUpdatedCount)},
        {"Light Sources   %8i", pWorld->GetLightCount()},
        {"  Visible       %8i", pWorld->GetVisibleLightCount()},
        {"Sound Sources   %8i", pWorld->GetSoundEmitterCount()},
    };
    char szLine[128];
    int nY = 140;
    for (const SLine& line : aLines)
    {
        std::snprintf(szLine, sizeof(szLine), line.m_pszFormat, line.m_nValue);
        pWorld->DrawDebugText(45, nY, STATISTICS_COLOR, szLine);
        nY += 12;
    }
    // The 18 lines above start at 140 and are 12 apart, so this heading lands at 356 and the first
    // period row at 368.
    pWorld->DrawDebugText(45, nY, STATISTICS_COLOR, "MaxUpdatePeriods");
    nY += 12;
    for (int nRow = 0; nRow < CScheduleRing::ROW_COUNT; ++nRow)
    {
        std::snprintf(szLine, sizeof(szLine), "            %6gs%5i",
                      static_cast<double>(CScheduleRing::s_aPeriods[nRow]),
                      pScheduler != nullptr ? pScheduler->GetRowEntryCount(nRow) : 0);
        pWorld->DrawDebugText(45, nY, STATISTICS_COLOR, szLine);
        nY += 12;
    }
}
