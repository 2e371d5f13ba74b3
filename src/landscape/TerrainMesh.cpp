/*
 * Defines the storage behind the frame's terrain mesh: fixed arrays for nodes, fans and switch
 * lists, with the counters that tell how much of each is in use. Buffer pointers start null, and
 * nothing here allocates them.
 */
#include "landscape/TerrainMesh.h"

STerrainNode g_aTerrainNodes[TERRAIN_NODE_CAPACITY];
int32_t g_nNextNode = 0;

CVector3* g_pVertexWrite = nullptr;
int32_t g_nVertexCount = 0;
int32_t g_nTessellationVertexCount = 0;
CVector3* g_pSourceVertices = nullptr;
int32_t g_bSoftwareVertexProcessing = 0;

SPlane g_aViewPlanes[TERRAIN_VIEW_PLANES];
int32_t g_anNearCornerX[TERRAIN_VIEW_PLANES];
int32_t g_anNearCornerY[TERRAIN_VIEW_PLANES];
int32_t g_anNearHeightSelect[TERRAIN_VIEW_PLANES];
int32_t g_nCameraCellX = 0;
int32_t g_nCameraCellY = 0;

int32_t g_nIndexCount = 0;
int32_t g_nFanCount = 0;
// The extra entry holds the end of the last fan, since a fan's length is the next start minus its
// own.
int32_t g_aFanStart[TERRAIN_FAN_CAPACITY + 1];
uint32_t g_aNodeFirstFan[TERRAIN_NODE_CAPACITY];

SPageSwitch g_aPageSwitches[TERRAIN_SWITCH_CAPACITY + 1];
int32_t g_nPageSwitchCount = 0;
STileSwitch g_aTileSwitches[TERRAIN_SWITCH_CAPACITY + 1];
int32_t g_nTileSwitchCount = 0;
uint16_t g_wPageLevel = 0;

SVertexRemap* g_pVertexRemap = nullptr;
uint16_t g_wOutputVertexCount = 0;

uint32_t g_dwMeshLimits = 0;
int32_t g_nTerrainNodeBudget = TERRAIN_NODE_BUDGET;
