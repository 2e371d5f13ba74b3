#pragma once

#include "core/CStr.h"
#include "core/CVector3.h"
#include "landscape/CHeightField.h"

#include <cstdint>

class BitmapMorphManager;
class CBinaryFile;
class CConsole;
class CLandscapeData;
class CParamFile;
class MorphManager;
class MorphScheduler;
struct SLandHeader;

// What the landscape asks of the camera and the graphics wrapper, which live above it. The
// application fills these; a null link answers zoom 1 and a 90-degree view.
struct SLandscapeLinks
{
    float (*pfnGetCameraZoom)() = nullptr;
    // The wrapper's horizontal field of view in degrees.
    float (*pfnGetFieldOfView)() = nullptr;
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
class CLandscape
{
public:
    CLandscape();
    virtual ~CLandscape();
    CLandscape(const CLandscape&) = delete;
    CLandscape& operator=(const CLandscape&) = delete;

    // Registers the console entries ("DrawLandscapeMesh", "DrawLandscapeTextureCache", "MorphSample",
    // "DrawLandscapeTextureLevels", "RebuildLand"); null registers nothing.
    void Init(CConsole* pConsole = nullptr);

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
    // checks every stored value against the grid.
    bool SaveLoad(CBinaryFile& file, bool bSave);
    // Moves the terrain and this object's area state into a snapshot and back, without copying.
    void StoreToSnapshot(CLandscapeData* pData);
    void RestoreFromSnapshot(CLandscapeData* pData);

    // Per frame: the lightmap stages for the day time; the terrain drawing, which runs the main
    // grid's ground pass through the hook the world installs.
    void UpdateLightmapStages();
    void Render();
    void SetGroundPass(void (*pfnGroundPass)(void*), void* pUser);
    // Ends a run of terrain patches drawn over the terrain.
    void EndPatchDrawing();
    void OnDeviceLost();
    void OnDeviceReset();

    // Terrain height at p.x, p.y in metres; -1 outside the map (its edges are inside); 0 where no
    // grid is loaded. Inline: the hottest query in the program.
    float GetHeight(const CVector3& p) const
    {
        if (!(p.x >= 0.0f) || p.x > m_fWidth || !(p.y >= 0.0f) || p.y > m_fHeight)
            return -1.0f;
        if (g_pHeights == nullptr)
            return 0.0f;
        return SurfaceHeightAt(p.x * g_fInvGridScale, p.y * g_fInvGridScale);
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
    // 30-bit grid coordinates of a world coordinate: clamped to the map, scaled to 2^30, rounded
    // to single precision and then to the nearest integer.
    uint32_t WorldToGridX(float fX) const;
    uint32_t WorldToGridY(float fY) const;
    float GetMapSize() const { return m_fWidth; }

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
    float m_fInnerLimit; // the largest coordinate strictly inside the map
    float m_fCameraZoom; // the zoom the split distances were computed for
    int32_t m_nStageA;   // the lightmap stages shown now; -1 none
    int32_t m_nStageB;
    uint32_t m_dwStageBlend;
    float m_fStageBlend;
    int32_t m_nSaveCount; // saved games written since the terrain was loaded

private:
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

    CConsole* m_pConsole;
    void (*m_pfnGroundPass)(void*);
    void* m_pGroundPassUser;
};

// World units per step of the height-field grid, and per height unit; set by the area's landscape.
// The graphics wrapper scales the landscape view matrix by them.
extern float g_fLandscapeHScale;
extern float g_fLandscapeVScale;
