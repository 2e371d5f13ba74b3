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

private:
    void Begin(const SBoundingBox& box, CThingGrid* pGrid);
    static CThing* NextSlow(uint32_t dwClassMask, const CThing* pSubject, const CAgent* pSubjectRoot);
};
