/*
 * Holds the terrain scales and derives their inverses and epsilons, which stay stale after a scale
 * changes until DeriveTerrainParameters runs. The scales must not be zero, and a reset leaves
 * g_nGridCells as it was.
 */
#include "landscape/TerrainParameters.h"

int32_t g_nGridCells = 0;
float g_fGridScale = 1.0f;
float g_fInvGridScale = 1.0f;
float g_fHeightScale = 0.01f;
float g_fInvHeightScale = 100.0f;
float g_fHeightEpsilon = 0.001f;
float g_fGridEpsilon = 0.00001f;
float g_fTolerance = 0.011f;

void ResetTerrainParameters()
{
    g_fGridScale = 1.0f;
    g_fHeightScale = 0.01f;
    g_fTolerance = 0.011f;
    DeriveTerrainParameters();
}

void DeriveTerrainParameters()
{
    g_fInvGridScale = 1.0f / g_fGridScale;
    g_fInvHeightScale = 1.0f / g_fHeightScale;
    g_fHeightEpsilon = g_fInvHeightScale * 0.00001f;
    g_fGridEpsilon = g_fInvGridScale * 0.00001f;
}
