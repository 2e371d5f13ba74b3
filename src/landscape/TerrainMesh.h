#pragma once

// The frame's terrain mesh. Every frame CLandscape::Tessellate builds a quadtree of square nodes over
// the map, refined toward the camera, and writes the grid vertices it uses; CLandscape::EmitMesh then
// walks the finished tree and writes the index buffer as triangle fans around the node centres, with
// the lists of where the lightmap page and the texture tile change. The terrain passes and the patch
// drawing read what both leave here until the next frame rebuilds it.
//
// Grid space: x and y in cells, heights in height units. A node of level l is a square of 2^l cells;
// the root (record ROOT_NODE) has level n and covers the whole map. Quadrants and children are
// numbered 0 (min x, min y), 1 (max x, min y), 2 (min x, max y), 3 (max x, max y); edges 0 (min x),
// 1 (max x), 2 (min y), 3 (max y).
//
// Everything here is program-wide, fixed-size and main thread only; nothing is allocated per frame.

#include "core/CVector3.h"
#include "core/SPlane.h"

#include <cstdint>

// Capacities. The index buffer holds three indices per possible triangle; a frame never writes more
// than these: the tessellation stops refining before the mesh could outgrow them, and the emission
// checks its room before every node's fans.
constexpr int32_t TERRAIN_NODE_CAPACITY = 65536;   // node records, 0 ... 3 unused (they are child codes)
constexpr int32_t TERRAIN_VERTEX_CAPACITY = 65536; // tessellation vertices
constexpr int32_t TERRAIN_OUTPUT_VERTEX_CAPACITY = 65535; // output vertices (software vertex processing)
constexpr int32_t TERRAIN_FAN_CAPACITY = 65535;           // fans; g_aFanStart has one entry more
constexpr int32_t TERRAIN_INDEX_CAPACITY = 196605;        // 16-bit indices in the index buffer
constexpr int32_t TERRAIN_SWITCH_CAPACITY = 511;          // records of each switch list (+1 closing)

// Device buffers of the terrain (CLandscape creates them at device reset).
constexpr uint32_t TERRAIN_POSITION_BUFFER_BYTES = 786432;     // 65,536 x 12-byte positions (XYZ)
constexpr uint32_t TERRAIN_INDEX_BUFFER_BYTES = 393210;        // 196,605 16-bit indices
constexpr uint32_t TERRAIN_TRANSFORMED_BUFFER_BYTES = 2097152; // 65,536 x STransformedVertex
constexpr uint32_t TERRAIN_DIFFUSE_BUFFER_BYTES = 2359296;     // 65,536 x SDiffuseVertex
// The first sizes of the position and index buffers with hardware vertex processing (they grow in
// doublings up to the capacities above): what a usual view needs, in well under 128 KB each.
constexpr uint32_t TERRAIN_INITIAL_VERTICES = 8192;
constexpr uint32_t TERRAIN_INITIAL_INDICES = 32768;
// Where a frame's mesh is written before it goes to the device buffers: TERRAIN_VERTEX_CAPACITY
// positions and TERRAIN_INDEX_CAPACITY indices, kept for the program's life.
CVector3* GetTerrainStagingVertices();
uint16_t* GetTerrainStagingIndices();

// Child codes of a quadrant (STerrainNode::m_awChild). A code of FIRST_NODE_RECORD or more is the
// index of the child's node record: the quadrant is split.
enum : uint16_t
{
    CHILD_UNTESTED = 0, // not classified against the view (or in view and not recorded)
    CHILD_INSIDE = 1,   // wholly inside the view
    CHILD_CROSSING = 2, // crosses a view plane
    CHILD_OUTSIDE = 3,  // wholly outside the view: never split, never drawn
    FIRST_NODE_RECORD = 4,
    ROOT_NODE = 4,
};

// One node of the frame's quadtree. Corners are not stored: a walk hands them down from the root,
// whose corners are vertices 1 to 4.
struct STerrainNode
{
    uint16_t m_awChild[4];      // child codes in quadrant order
    uint16_t m_awEdgeVertex[4]; // midpoint vertex of each edge; 0 none (vertex 0 is never a midpoint)
    // The node across each edge: of the same level (whose entry for the opposite edge names this
    // node) or the one-level-coarser node holding the square of this node's size there; 0 at the
    // map border or where that square is outside the view.
    uint16_t m_awNeighbour[4];
    uint16_t m_wCentreVertex;
    uint8_t m_byQuadrant;  // the parent's quadrant this node is
    uint8_t m_byViewClass; // CHILD_INSIDE or CHILD_CROSSING (also: not tested)
    // Bit k: refine bit of child k (a finer texture-tile level covers some of it); bit 4 + k:
    // tile-start bit (child k begins a texture tile of its own level). Valid only in the nodes the
    // tile pass visited this frame, which are the nodes the emission reads them from.
    uint16_t m_wTileFlags;
};

extern STerrainNode g_aTerrainNodes[TERRAIN_NODE_CAPACITY];
extern int32_t g_nNextNode; // the next free record; 5 after the frame's reset

// Vertices: x and y in cells, the height in height units; the layout of the position buffer. The
// first five of every frame are the root centre (N/2, N/2) and the corners (0, 0), (N, 0), (N, N),
// (0, N). With software vertex processing the tessellation writes g_pSourceVertices and the emission
// copies them per lightmap page and texture tile into the position buffer; otherwise the tessellation
// writes the position buffer itself.
extern CVector3* g_pVertexWrite; // the array being written; null outside the tessellation and emission
extern int32_t g_nVertexCount;   // vertices the fans refer to (output vertices after a software emission)
extern int32_t g_nTessellationVertexCount; // the tessellation's own vertex count
extern CVector3* g_pSourceVertices; // TERRAIN_VERTEX_CAPACITY entries; null without software processing
extern int32_t g_bSoftwareVertexProcessing;

// View data of the frame, in grid space: a point (x, y, h) is outside plane i when
// n.x x + n.y y + n.z h > d. The planes are the left, right, bottom, top and near planes of the view
// (no far plane: the terrain reaches the horizon).
constexpr int TERRAIN_VIEW_PLANES = 5;
extern SPlane g_aViewPlanes[TERRAIN_VIEW_PLANES];
// Per plane, the corner of a box nearest the inside: x = centre + g_anNearCornerX x half side (y
// likewise); the height is the box's maximum when g_anNearHeightSelect is 1, else its minimum.
extern int32_t g_anNearCornerX[TERRAIN_VIEW_PLANES];
extern int32_t g_anNearCornerY[TERRAIN_VIEW_PLANES];
extern int32_t g_anNearHeightSelect[TERRAIN_VIEW_PLANES];
// The camera's ground position in whole cells, clamped so the split test's products fit 31 bits.
extern int32_t g_nCameraCellX;
extern int32_t g_nCameraCellY;

// The frame's draw lists. Fan f occupies indices g_aFanStart[f] up to g_aFanStart[f + 1] of the
// index buffer and is drawn as an indexed triangle fan of g_aFanStart[f + 1] - g_aFanStart[f] - 2
// triangles over g_nVertexCount vertices.
extern int32_t g_nIndexCount;
extern int32_t g_nFanCount;
extern int32_t g_aFanStart[TERRAIN_FAN_CAPACITY + 1];

// For a node that wrote fans of its own: its first fan in the low bits, NODE_TWO_FANS when it wrote
// two (the second is the next fan). Read only for a node with a quadrant coded below CHILD_OUTSIDE;
// other entries hold old values. Wide enough for every fan of a frame.
constexpr uint32_t NODE_TWO_FANS = 0x80000000u;
constexpr uint32_t NODE_FIRST_FAN_MASK = 0x7FFFFFFFu;
extern uint32_t g_aNodeFirstFan[TERRAIN_NODE_CAPACITY];
inline int32_t GetNodeFirstFan(uint16_t wNode)
{
    return static_cast<int32_t>(g_aNodeFirstFan[wNode] & NODE_FIRST_FAN_MASK);
}
inline int32_t GetNodeFanCount(uint16_t wNode)
{
    return (g_aNodeFirstFan[wNode] & NODE_TWO_FANS) != 0 ? 2 : 1;
}

// From fan m_nFan on, the lightmap page at page position (x, y) applies. Pages are the nodes of
// level g_wPageLevel.
struct SPageSwitch
{
    int32_t m_nX;
    int32_t m_nY;
    int32_t m_nFan;
};
// From fan m_wFan on, texture tile (level, x, y) of the tile cache applies.
struct STileSwitch
{
    uint16_t m_wX;
    uint16_t m_wY;
    uint16_t m_wLevel;
    uint16_t m_wFan;
};
// In each list the fans strictly increase; behind the last counted record stands a closing record
// whose fan is g_nFanCount (its other fields are not set).
extern SPageSwitch g_aPageSwitches[TERRAIN_SWITCH_CAPACITY + 1];
extern int32_t g_nPageSwitchCount;
extern STileSwitch g_aTileSwitches[TERRAIN_SWITCH_CAPACITY + 1];
extern int32_t g_nTileSwitchCount;
extern uint16_t g_wPageLevel; // P: the lightmap page level, 1 ... n

// Software vertex processing: which output vertex a tessellation vertex has in the current page and
// tile. Every byte is 0xFF outside the emission, so no stamp matches the first use in a frame.
struct SVertexRemap
{
    uint32_t m_dwPageStamp; // (page x << 16) + page y
    uint32_t m_dwTileStamp; // (tile x << 16) + tile y
    uint16_t m_wTileLevel;
    uint16_t m_wOutputVertex;
};
static_assert(sizeof(SVertexRemap) == 12, "remap records are 12 bytes");
extern SVertexRemap* g_pVertexRemap; // TERRAIN_VERTEX_CAPACITY records; null without software processing
extern uint16_t g_wOutputVertexCount;

// A vertex of the transformed buffer: the position that the device's ProcessVertices writes
// (pixels, depth, 1/w), then texture set 1 (the tile) and set 2 (the lightmap page) that the
// emission writes.
struct STransformedVertex
{
    float m_fX;
    float m_fY;
    float m_fZ;
    float m_fRhw;
    float m_fU1;
    float m_fV1;
    float m_fU2;
    float m_fV2;
};
static_assert(sizeof(STransformedVertex) == 32, "transformed vertices are 32 bytes");

// A vertex of the diffuse buffer (single-texture devices with software processing).
struct SDiffuseVertex
{
    float m_fX;
    float m_fY;
    float m_fZ;
    float m_fRhw;
    uint32_t m_dwDiffuse;
    float m_fU1;
    float m_fV1;
    float m_fU2;
    float m_fV2;
};
static_assert(sizeof(SDiffuseVertex) == 36, "diffuse vertices are 36 bytes");

// The camera cell clamp: the camera's cells (x or y) are rounded half up (truncated toward zero
// after adding 0.5) and kept within -K ... N + K, K = GetCameraClampMargin(N).
int32_t GetCameraClampMargin(int32_t N);
int32_t ClampCameraCell(float fCells, int32_t N, int32_t K);

// The fans of one node: the vertices that the node's own fans put for the mask of left-out quadrants
// (bit k: quadrant k is split or outside the view). Each fan starts at the centre and turns about it
// through c0, m2, c1, m1, c2, m3, c3, m0 (corners 0 (min x, min y), 1 (max x, min y), 2 (max x,
// max y), 3 (min x, max y); midpoints in edge order). A midpoint between two covered quadrants is
// put only when it exists (non-zero), closing the crack against a finer neighbour; one bordering a
// left-out quadrant always exists in a finished tree (should one be missing, it is left out and a
// fan left without a triangle is dropped). Returns the number of fans (0 for mask 15, 2 for masks 6
// and 9, else 1); anLength[i] is the vertex count of fan i; at most 10 vertices go to pOut.
int BuildNodeFans(uint32_t nMask, uint16_t wCentre, const uint16_t awCorner[4], const uint16_t awMidpoint[4],
                  uint16_t* pOut, int anLength[2]);

// Limits met by the frame's mesh (tessellation: the node or vertex budget stopped a refinement;
// emission: no room for a node's fans or a switch record). Reset by every tessellation; the
// landscape reports the first frame that meets one.
enum : uint32_t
{
    MESH_LIMIT_NODES = 1,
    MESH_LIMIT_VERTICES = 2,
    MESH_LIMIT_EMISSION = 4,
};
extern uint32_t g_dwMeshLimits;
// The node budget of the tessellation: a refinement that could take the tree past it is not made.
// A node writes at most 2 fans and 10 indices, so the default keeps every frame's fans and indices
// within the emission's capacities (19,600 x 10 <= 196,605); tests lower it.
constexpr int32_t TERRAIN_NODE_BUDGET = 19600;
extern int32_t g_nTerrainNodeBudget;
