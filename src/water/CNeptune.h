#pragma once

// The water: the area's water bodies, their waves, shallows and reflection, and their drawing. It may use
// core, render, landscape, sky and lights.

#include "core/CDynArray.h"
#include "core/CStr.h"
#include "water/CWater.h"

// The water level where there is no water.
constexpr float NO_WATER_LEVEL = -1.0e20f;
// The wave top reported where no body covers a point.
constexpr float NO_WAVE_TOP = -1.0e10f;

class CBinaryFile;
class CLandscape;
class CLightManager;
class IDirect3DCubeTexture9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;

// The water of the loaded area: its bodies, and the level queries unit movement and the world ask.
class CNeptune
{
public:
    CNeptune();
    virtual ~CNeptune();
    CNeptune(const CNeptune&) = delete;
    CNeptune& operator=(const CNeptune&) = delete;

    // Builds the ripple table, and with a device the grid buffers and the reflection's cube map.
    void Prepare();
    // The terrain under the water (its depth and the view rays) and the lights the surface is lit
    // by; either may be null.
    void SetWorldLinks(const CLandscape* pLandscape, CLightManager* pLightManager)
    {
        m_pLandscape = pLandscape;
        m_pLightManager = pLightManager;
    }
    // Reads the water description next to the area's landscape file (its extension "water"); a
    // missing or refused file leaves the area without water (a refused one says why on stderr).
    void LoadWater(const char* pszLandFile);
    // The same from a given file; false with the reason when the file is there but refused.
    bool LoadWaterFile(const char* pszPath, CStr& sError);
    // Each does nothing unless the world's water switch is on.
    void Update(bool bDrawWater);
    void Render(bool bDrawWater);
    // The grid's device buffers: made after a device reset (the index buffer filled again),
    // released before one. The cube map and surface textures are managed and stay.
    void CreateGridBuffers();
    void ReleaseGridBuffers();
    // The states every body is drawn with, and the ones left behind for the drawing after it.
    void BeginRenderStates();
    void EndRenderStates();
    // Bodies drawn by the last Render.
    int GetBodiesDrawn() const { return m_nBodiesDrawn; }
    IDirect3DVertexBuffer9* GetGridVertices() const { return m_pGridVertices; }
    IDirect3DIndexBuffer9* GetGridIndices() const { return m_pGridIndices; }
    IDirect3DCubeTexture9* GetReflection() const { return m_pReflection; }
    // Replaces the reflected cube map by the one of that name (tests look at a marked cube).
    void LoadReflection(const char* pszName);
    // The grid's triangles: for each row r and column c below the last, v = 40r + c gives
    // (v, v + 40, v + 1) and (v + 1, v + 40, v + 41).
    static void FillGridIndices(uint16_t* pIndices);

    // The highest level among the bodies holding the point, NO_WATER_LEVEL where none does.
    float GetWaterLevel(float fX, float fY) const;
    // Whether the point lies below the highest still level (the bodies' base levels, waves left
    // out) among the bodies holding its x and y; that level, NO_WATER_LEVEL where none does, goes
    // to pLevel when given. Navigation and unit movement ask it: the waves follow the camera and the
    // clock of the view, which the simulation must not depend on.
    bool IsUnderWater(const CVector3& p, float* pLevel = nullptr) const;
    // 1 when z is below the highest wave top over the point; the top (NO_WAVE_TOP where no body
    // holds the point) goes to pTop, which stays untouched when there are no bodies at all.
    int IsUnderWaveTop(float fX, float fY, float fZ, float* pTop = nullptr) const;
    bool GetMaxWaveLevel(float fX, float fY, float* pTop = nullptr) const;

    bool SaveLoad(CBinaryFile& file, bool bSave);
    // int32 count, then count 32-byte ripple records; the camera's section stores ripples this way.
    static bool SaveRecordArray32(CBinaryFile& file, const CDynArray<SWaterRipple>& aRecords);
    static bool LoadRecordArray32(CBinaryFile& file, CDynArray<SWaterRipple>& aRecords);

    int GetBodyCount() const { return m_aBodies.GetSize(); }
    CWater* GetBody(int i) const { return m_aBodies[i]; }
    // Takes ownership.
    bool AddBody(CWater* pWater);
    void DeleteBodies() { m_aBodies.DeleteAll(); }
    // The bodies moved out as a whole (the array returned owns them), and moved back in place of
    // those present: a saved game's load sets the running water aside and gives it back when it
    // fails.
    CDynArray<CWater*> TakeBodies() { return std::move(m_aBodies); }
    void GiveBodies(CDynArray<CWater*>&& aBodies) { m_aBodies = std::move(aBodies); }
    const float* GetRippleTable() const { return m_aRippleTable; }
    // The moment and camera the levels are computed for; Update takes them from the running program.
    const SWaterView& GetView() const { return m_View; }
    void SetView(double dTime, float fCameraX, float fCameraY, float fInvFar);

private:
    void BuildRippleTable();

    float m_aRippleTable[RIPPLE_ROWS * RIPPLE_COLUMNS];
    IDirect3DVertexBuffer9* m_pGridVertices;
    IDirect3DIndexBuffer9* m_pGridIndices;
    IDirect3DCubeTexture9* m_pReflection;
    CDynArray<CWater*> m_aBodies;
    SWaterView m_View;
    const CLandscape* m_pLandscape;
    CLightManager* m_pLightManager;
    int m_nBodiesDrawn;
};
