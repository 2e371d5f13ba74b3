#pragma once

// Finds the things of a thing grid whose filed cells overlap a box. A superset: every thing filed
// in an overlapping cell comes, whatever its exact extent, so callers test distances themselves.
// Each thing comes once, also when it is filed in four cells.
//
// Used as a stack object. The running query lives in globals: queries do not nest (a debug build
// asserts), and a callback of a query must not start another.

#include "core/SBoundingBox.h"

#include <cstdint>

class CAgent;
class CThing;
class CThingGrid;
struct SGridRef;
struct SGridRun;

class CThingQuery
{
public:
    // The world's grid of the key (GRID_KEY_MAIN, GRID_KEY_MOBILE or a player); none is made.
    CThingQuery(const SBoundingBox& box, int32_t nGridKey);
    // The given grid; null gives an empty query.
    CThingQuery(const SBoundingBox& box, CThingGrid* pGrid);
    ~CThingQuery();
    CThingQuery(const CThingQuery&) = delete;
    CThingQuery& operator=(const CThingQuery&) = delete;

    // The next thing whose class bits meet dwClassMask and, with a subject, that is unrelated to
    // the subject (pSubjectRoot: the subject's attachment root). Null at the end.
    CThing* Next(uint32_t dwClassMask, const CThing* pSubject = nullptr,
                 const CAgent* pSubjectRoot = nullptr);
    // Calls fn(CThing*) with every thing Next(dwClassMask) would still give, in the same order.
    // An fn that answers bool stops the walk at its first true answer; the query is spent then and
    // gives nothing more. Defined in ThingQueryWalk.h: the walk through a cell's references stays
    // inline in a scan that meets a hundred things a query and keeps few of them.
    template <typename TFn>
    void ForEach(uint32_t dwClassMask, TFn&& fn);

    // Whether a query of the box over the grid takes in the grid's whole square: it then reports
    // the tree's reference list from the start, in the order GridWalkOrder works out.
    static bool CoversGrid(const SBoundingBox& box, const CThingGrid& grid);

private:
    void Begin(const SBoundingBox& box, CThingGrid* pGrid);
    // The references left to walk, the rest of the current run or else the next run, handed over
    // with the run and the query's stamp; null at the end.
    static SGridRef* TakeRun(SGridRun& run, int32_t& nStamp);
    // Ends the walk of a ForEach stopped by its callback: nothing more comes.
    static void Spend();
    static CThing* NextSlow(uint32_t dwClassMask, const CThing* pSubject, const CAgent* pSubjectRoot);
};
