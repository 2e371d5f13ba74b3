#pragma once

#include "core/CStr.h"
#include "core/CVector3.h"
#include "landscape/CHeightField.h"
#include "render/CShadowGround.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

class BitmapMorphManager;
class CBinaryFile;
class CMatrix4;
class CTerrainDrawHost;
class CTerrainLayerHost;
class IDirect3DDevice9;
class IDirect3DIndexBuffer9;
class IDirect3DTexture9;
class IDirect3DVertexBuffer9;
struct SPageSwitch;
struct STerrainMapView;
struct STileSwitch;
class CConsole;
class CLandscapeData;
class CParamFile;
class CSettings;
class IDirect3DDevice9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class MorphManager;
class MorphScheduler;
struct SLandHeader;
struct SPlane;

// What the landscape asks of the camera and the graphics wrapper, which live above it. The
// application fills these; a null link answers zoom 1 and a 90-degree view.
struct SLandscapeLinks
{
    float (*pfnGetCameraZoom)() = nullptr;
    // The wrapper's horizontal field of view in degrees.
    float (*pfnGetFieldOfView)() = nullptr;
    // The camera's position in metres and the planes of its view, normals pointing out of it, in
    // the order left, right, bottom, top, near. False (or no link) leaves the tessellation with the
    // whole map in view and the camera at the map's origin.
    bool (*pfnGetView)(SPlane* pPlanes, CVector3& vCamera) = nullptr;
    // The game time in seconds, stamped on each vertex fill.
    double (*pfnGetGameTime)() = nullptr;
    // The day time in seconds and the smoothed real frame time (seconds, before the game-speed
    // scaling) that choose and cross-fade the lightmap stages; no link: midnight, no time passing.
    double (*pfnGetDayTime)() = nullptr;
    double (*pfnGetRealFrameTime)() = nullptr;
    // The device, the view and the debug drawing the terrain is drawn with; null draws nothing.
    CTerrainDrawHost* pDrawHost = nullptr;
    // The lightmaps and morphs an area lays over its terrain; null: the terrain alone.
    CTerrainLayerHost* pLayerHost = nullptr;
};
extern SLandscapeLinks g_LandscapeLinks;

// The world's terrain object, created once by the world and kept. The terrain itself (height grid,
// pyramid, error map, scales) is program-wide state (TerrainParameters.h, CHeightField.h,
// CHeightPyramid.h, CErrorMap.h): there is one current terrain, which a world snapshot parks in a
// CLandscapeData and brings back. This object keeps the area's file names, the map size, the morph
// managers of the area and the lightmap stage choice, loads and frees the terrain and answers the
// queries every subsystem asks of it.
//
// Map coordinates: x and y in metres from 0 to N x HScale, z up. Cell (x, y) is cut by the diagonal
// from (x, y) to (x + 1, y + 1) when x + y is even, from (x + 1, y) to (x, y + 1) when odd; heights,
// normals and ray hits all follow that surface.
class CLandscape : public CShadowGround
{
public:
    CLandscape();
    virtual ~CLandscape();
    CLandscape(const CLandscape&) = delete;
    CLandscape& operator=(const CLandscape&) = delete;

    // Registers the console entries ("DrawLandscapeMesh", "DrawLandscapeTextureCache", "MorphSample",
    // "DrawLandscapeTextureLevels", "RebuildLand"); null registers nothing.
    // The settings (may be null: defaults) serve the lightmap storage and "Debug/LoadLightmaps".
    void Init(CConsole* pConsole = nullptr, CSettings* pSettings = nullptr);

    // The area reader: ResetParameters before an area file, ReadAreaParameters for each line of
    // its "[LANDSCAPE]" section ("HScale", "VScale" x 0.05 m per height unit, "Tolerance"),
    // OnParametersRead after it.
    void ResetParameters();
    void ReadAreaParameters(const CParamFile& file);
    void OnParametersRead();
    // Scales, map size, camera zoom and the split-distance table.
    void RecomputeParameters();

    // Loads the terrain of the area the area reader named: its ".land" file, or, when that is
    // missing or bRebuild asks, a rebuild from its height-map picture, which is then written as the
    // ".land" file (never while loading a saved game). False leaves no terrain loaded.
    bool LoadArea(bool bRebuild, bool bFromSavedGame);
    // Builds the terrain from an open height-map picture with the given header (its levels are
    // clamped to the grid); false with pszReason when the picture cannot be used.
    bool RebuildFromPicture(CBinaryFile& picture, SLandHeader& header, const char*& pszReason);
    // Frees the terrain; the map then has no size.
    void FreeData();
    bool IsLoaded() const { return m_bLoaded != 0; }

    // The saved-game section "Landscape": the area's name, the scales, the lightmap stages and the
    // heights changed since the terrain was loaded. Loading builds the terrain's paths from the
    // name (which must be a plain name of an existing area), loads it without writing any file, and
    // checks every stored value against the grid. After the heights come the lightmaps, the height
    // morphs, the colour and light morphs' list and the morph scheduler; the heights are saved with
    // the running height morphs taken out and put back after.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Moves the terrain and this object's area state into a snapshot and back, without copying.
    void StoreToSnapshot(CLandscapeData* pData);
    void RestoreFromSnapshot(CLandscapeData* pData);

    // Per frame: the lightmap stages for the day time; the terrain drawing, which runs the main
    // grid's ground pass through the hook the world installs.
    void UpdateLightmapStages();
    // The frame's terrain: tessellation, emission, the passes for the device's texture units and
    // the lightmap stages, then the ground pass and the debug overlays.
    void Render();
    // The frame's mesh (TerrainMesh.h): Tessellate builds the quadtree toward the camera and writes
    // its vertices; EmitMesh then writes the index buffer, the fan and switch lists and, with
    // software vertex processing, the output vertices. Both do nothing without a loaded terrain. A
    // buffer that cannot be locked leaves the frame without terrain (no fans), never half written.
    void Tessellate();
    void EmitMesh();
    void SetGroundPass(void (*pfnGroundPass)(void*), void* pUser);

    // Patches: the frame's terrain fans under a world rectangle drawn again with the caller's
    // textures and states. Bracket them with BeginPatchDrawing and EndPatchDrawing (the ground
    // pass runs inside the terrain's own bracket). Corners in metres (x and y); with bUseTiles
    // stage 0 gets the terrain's own texture tiles; a stage matrix maps a ground point (metres,
    // or grid units with its flag) to (u, v). A rectangle off the map draws the nearest border
    // strip. Draws nothing before the frame's emission or while the landscape is not drawn.
    void BeginPatchDrawing() override;
    void DrawPatch(const CVector3* pMin, const CVector3* pMax, bool bUseTiles, const CMatrix4* pMatrix0,
                   bool bGrid0, const CMatrix4* pMatrix1, bool bGrid1);
    // Puts the plain view back as the world transform.
    void EndPatchDrawing() override;
    // A model shadow's patch: no tiles, stage 0 through the matrix from metres.
    void DrawShadowPatch(const CVector3& vMin, const CVector3& vMax, const CMatrix4& mTexture) override;
    void OnDeviceLost();
    void OnDeviceReset();
    // The device the terrain's buffers are made on (not owned) and whether it was created with
    // software vertex processing; the buffers follow at the next OnDeviceReset. Null releases them.
    void SetDevice(IDirect3DDevice9* pDevice, bool bSoftwareVertexProcessing);
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

    // Terrain height at p.x, p.y in metres; -1 outside the map (its edges are inside); 0 where no
    // grid is loaded. Always inline: the hottest query in the program.
    [[gnu::always_inline]] float GetHeight(const CVector3& p) const
    {
#if defined(__SSE2__)
        // Both coordinates tested at once; "not >= 0" also refuses NaN.
        // x and y in one load, zeros above them.
        static_assert(offsetof(CVector3, y) == offsetof(CVector3, x) + sizeof(float));
        const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p.x)));
        const __m128 vOutside = _mm_or_ps(_mm_cmpnge_ps(v, _mm_setzero_ps()),
                                          _mm_cmpgt_ps(v, _mm_setr_ps(m_fWidth, m_fHeight, 0.0f, 0.0f)));
        if ((_mm_movemask_ps(vOutside) & 3) != 0)
            return -1.0f;
        if (g_pHeights == nullptr)
            return 0.0f;
        return SurfaceHeightAtCells(_mm_mul_ps(v, _mm_set1_ps(g_fInvGridScale)));
#else
        if (!(p.x >= 0.0f) || p.x > m_fWidth || !(p.y >= 0.0f) || p.y > m_fHeight)
            return -1.0f;
        if (g_pHeights == nullptr)
            return 0.0f;
        return SurfaceHeightAt(p.x * g_fInvGridScale, p.y * g_fInvGridScale);
#endif
    }
    // The unit normal of the triangle under (x, y); (0, 0, 1) outside the map.
    void GetNormal(CVector3& vOut, const CVector3& p) const;
    // The four vertex normals of the cell blended by position, normalised; (0, 0, 1) outside.
    void GetSmoothNormal(CVector3& vOut, const CVector3& p) const;
    // Lowest and highest height over the rectangle a (minimum corner) to b (maximum); both -1 when
    // it misses the map or no terrain is loaded. bExact takes exactly the rectangle's vertices;
    // otherwise whole pyramid blocks answer, which may reach a little beyond the rectangle.
    void GetHeightRange(const CVector3& a, const CVector3& b, bool bExact, float& fMin, float& fMax) const;
    // True when the segment a to b meets the terrain strictly between its ends: t of the first hit
    // (0 at a, 1 at b) and, when wanted, the hit triangle's upward unit normal. On false neither
    // output is touched. False without terrain.
    bool IntersectRay(const CVector3& a, const CVector3& b, float& t, CVector3* pNormal) const;
    // The depth k of a halving partition of the map whose leaves are about fSize metres.
    int GetGridDepth(float fSize) const;
    // 30-bit grid coordinates of a world coordinate: clamped to the map (NaN to 0), scaled to 2^30,
    // rounded to single precision and then to the nearest integer. Inline: every thing query and
    // every move in the thing grid asks for four of them.
    uint32_t WorldToGridX(float fX) const
    {
        return WorldToGrid(fX, m_fWidth, m_fInvWidth);
    }
    uint32_t WorldToGridY(float fY) const
    {
        return WorldToGrid(fY, m_fHeight, m_fInvHeight);
    }
    float GetMapSize() const
    {
        return m_fWidth;
    }

    // The console's "CheckAABBs" and "CheckVariance": the pyramid and the error map against the heights.
    bool CheckPyramid() const;
    bool CheckErrorMap() const;
    // The console's "CheckLightmap": the shown stage's lightmap against a fresh computation; true
    // while no lightmaps are loaded.
    bool CheckLightmap() const;

    MorphManager* m_pMorphManager;             // owned; null until an area is loaded
    BitmapMorphManager* m_pBitmapMorphManager; // owned
    MorphScheduler* m_pMorphScheduler;         // owned
    int32_t m_bLoaded;
    CStr m_strLandFile;      // the area's ".land" path, set by the area reader
    CStr m_strHeightMapFile; // the area's height-map picture, set by the area reader
    double m_dFillTime;      // -1 at construction and after device loss
    uint8_t m_bDrawMesh;     // console "DrawLandscapeMesh"
    uint8_t m_bDrawTextureCache;
    uint8_t m_bDrawTextureLevels;
    float m_fWidth; // N x HScale; 0 without terrain
    float m_fHeight;
    float m_fInvWidth; // 0 without terrain
    float m_fInvHeight;
    float m_fInvSize;
    float m_fInnerLimit;                          // the largest coordinate strictly inside the map
    float m_fCameraZoom;                          // the zoom the split distances were computed for
    IDirect3DVertexBuffer9* m_pPositionBuffer;    // m_nPositionCapacity XYZ positions
    int32_t m_bPositionBufferLocked;              // set while the emission holds it
    IDirect3DVertexBuffer9* m_pTransformedBuffer; // software processing only: STransformedVertex
    int32_t m_bSingleTexture;                     // the device binds fewer than 2 textures at once
    IDirect3DVertexBuffer9* m_pDiffuseBuffer;     // software processing, single texture: SDiffuseVertex
    int32_t m_bUseDiffuseBuffer;                  // decided each frame by the terrain passes
    IDirect3DIndexBuffer9* m_pIndexBuffer;        // m_nIndexCapacity 16-bit indices
    // What the buffers hold. A frame's mesh is a small part of the most the tessellation can make,
    // and a discarding lock hands the whole buffer to the device: with hardware vertex processing
    // the buffers start small and grow to what frames have needed (never shrinking).
    uint32_t m_nPositionCapacity;
    uint32_t m_nIndexCapacity;
    int32_t m_nStageA; // the lightmap stages shown now; -1 none
    int32_t m_nStageB;
    uint32_t m_dwStageBlend;
    float m_fStageBlend;
    int32_t m_nTextureLayers; // 1 when the device binds fewer than 2 textures, else 2; -1 before
    int32_t m_nTextureStages; // 3, 2 or 1 textures bound at once; -1 before the first reset
    int32_t m_nSaveCount;     // saved games written since the terrain was loaded

private:
    static uint32_t WorldToGrid(float f, float fSide, float fInvSide)
    {
        // The compares take the library's fmax(f, 0) and fmin(f, fSide) answers without calling it.
        f = f > 0.0f ? f : 0.0f;
        if (fSide < f)
            f = fSide;
        const float fGrid = f * fInvSide * GRID_SCALE;
        return static_cast<uint32_t>(std::lrint(fGrid));
    }
    static constexpr float GRID_SCALE = 1073741824.0f; // 2^30

    // The passes (CLandscape_Render.cpp).
    void DrawTerrainPasses(CTerrainDrawHost& host, IDirect3DDevice9* pDevice);
    bool TransformVertices(IDirect3DDevice9* pDevice);
    bool CopyIntoDiffuseBuffer(uint32_t dwColor);
    void WriteDiffuseColor(uint32_t dwColor);
    void UseTileCoordinates(uint32_t nStage);
    void UseLightmapCoordinates(uint32_t nStage);
    void SetPassLightmaps(int nSlot, IDirect3DTexture9* const* apPages, int32_t nCount);
    void BindLightmapPage(int nSlot, uint32_t nStage, const SPageSwitch& page);
    void BindTile(uint32_t nStage, const STileSwitch& tile);
    // Every fan of the frame in order, binding tiles to nTileStage and, when asked, the lightmap
    // pages of slots 0 and 1 to their stages where the switch lists say.
    void DrawTiledFans(uint32_t nTileStage, bool bLightmapsA, uint32_t nStageA, bool bLightmapsB,
                       uint32_t nStageB);
    // Every fan page by page with slot 0's (and 1's) lightmaps on stage 0 (and 1).
    void DrawLightmapPages(bool bLightmapsA, bool bLightmapsB);
    void DrawOverlays(CTerrainDrawHost& host);
    void DrawMeshOverlay(CTerrainDrawHost& host, const STerrainMapView& map);
    // Patches (CLandscape_Patch.cpp).
    void DrawPatchCells(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool bUseTiles,
                        const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1, bool bGrid1);
    void SetPatchStageMatrix(uint32_t nStage, const CMatrix4* pMatrix, bool bGrid);
    void SetPatchStageMatrices(const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1, bool bGrid1);
    // Software vertex processing: the given coordinate sets of every vertex of the frame.
    void WritePatchTexCoords(const CMatrix4* pMatrix0, bool bGrid0, const CMatrix4* pMatrix1, bool bGrid1);

    static void OnRebuildLand(void* pValue, void* pContext);
    static void OnMorphSample(void* pValue, void* pContext);
    // Prints to the console (when there is one) and to the debug trace.
    void Report(const char* pszFormat, ...) const __attribute__((format(printf, 2, 3)));
    // Paths of the area named for a saved game; false unless it is a plain name of an existing area.
    bool SetAreaPaths(const CStr& strArea);
    CStr GetAreaName() const;
    bool IsInside(float fX, float fY) const
    {
        return fX >= 0.0f && fY >= 0.0f && fX <= m_fWidth && fY <= m_fHeight;
    }

    // Reports the mesh limits the frame met, once per landscape.
    void ReportMeshLimits();
    // Copies a frame's staged positions or indices into the device buffer, replacing it by a
    // larger one first where they do not fit. False when there is no buffer or it cannot be
    // made or locked: the frame then goes without terrain.
    bool UploadPositions(const CVector3* pVertices, uint32_t nCount);
    bool UploadIndices(const uint16_t* pIndices, uint32_t nCount);
    // The area's lightmap file beside its landscape file, unless a saved game brings its own or
    // "Debug/LoadLightmaps" is off; true when loaded.
    bool LoadAreaLightmaps(bool bFromSavedGame);

    CConsole* m_pConsole;
    CSettings* m_pSettings;
    IDirect3DDevice9* m_pDevice;
    bool m_bMeshLimitsReported;
    void (*m_pfnGroundPass)(void*);
    void* m_pGroundPassUser;
};
