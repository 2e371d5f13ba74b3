#pragma once

#include <cstdint>

// The scales of the one current terrain, shared by every query, the files and the drawing. The
// landscape's constructor and ResetParameters set the defaults; the area file's "[LANDSCAPE]" keys
// change them; CLandscape::RecomputeParameters derives the inverses and epsilons. Main thread only.
extern int32_t g_nGridCells;    // N: cells per side as the queries know it (0 without terrain)
extern float g_fGridScale;      // metres per cell ("HScale")
extern float g_fInvGridScale;   // cells per metre
extern float g_fHeightScale;    // metres per height unit ("VScale" x 0.05)
extern float g_fInvHeightScale; // height units per metre
extern float g_fHeightEpsilon;  // g_fInvHeightScale x 0.00001: the ray test's height slack
extern float g_fGridEpsilon;    // g_fInvGridScale x 0.00001: the ray test's slack in cells
extern float g_fTolerance;      // level-of-detail tolerance in metres ("Tolerance")

// The defaults: 1 m cells, 1 cm height units, 0.011 m tolerance; inverses and epsilons to match.
void ResetTerrainParameters();
// The inverses and epsilons from the scales.
void DeriveTerrainParameters();
