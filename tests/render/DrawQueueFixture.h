#pragma once

// Models for the draw queue tests, on the null device or on OpenGL (a 128 x 96 back buffer): a
// model manager reading a private geometry folder, a grey texture that the texture stage's
// doubling shows as the lighting itself, a clock so that levels of detail are chosen, a camera
// on the -y side looking along +y, and meshes made to order on the two-bone skeleton ("Bip01" at
// the origin, "Weapon" one unit above it) with the "bend" clip, whose second second turns
// "Weapon" 90 degrees about y.

#include "ModelTestFixture.h"

#include "app/CAppState.h"
#include "platform/d3d9/D3D9.h"
#include "render/CModelDrawQueue.h"
#include "render/CModelLightTable.h"
#include "render/D3DWrapper.h"

#include <deque>
#include <string>
#include <vector>

// One part of a mesh made to order.
struct SPartSpec
{
    uint32_t m_dwFlags = 0;
    std::vector<uint16_t> m_anPalette;
    std::vector<GeometryFormat::SMeshVertex> m_aVertices;
    std::vector<uint16_t> m_anIndices; // local to the part
    std::string m_sTexture = "midgrey.tga";
};

// A mesh entry of the given parts on the two-bone skeleton.
std::string MakeMeshEntry(const std::vector<SPartSpec>& aParts);
// A strip one unit wide (x -0.5..0.5) from z 0 to 2 in the plane y = 0, facing -y, in nRows
// rows of two triangles. Its vertices lean on bone byte 0 below z 1 and on byte 1 above it (the
// middle row half and half), with normals tilted so that every vertex is lit differently.
SPartSpec MakeStripPart(int nRows, const std::vector<uint16_t>& anPalette);

// A light table of one ambient colour and the lights given, the same for every owner.
class CTestLightTable : public CModelLightTable
{
public:
    int GetLightsForOwner(const CModelOwner*, CVector3& vAmbient, int32_t* pnLights, int nMax) const override;
    const SModelLight* GetLight(int32_t nIndex) const override;

    CVector3 m_vAmbient = CVector3(0.25f, 0.3f, 0.35f);
    std::vector<SModelLight> m_aLights;
};

class CDrawQueueFixture : public ::testing::Test
{
protected:
    static constexpr int BACK_BUFFER_WIDTH = 128;
    static constexpr int BACK_BUFFER_HEIGHT = 96;

    explicit CDrawQueueFixture(bool bNullDevice);
    ~CDrawQueueFixture() override;

    // Writes an entry of the geometry folder.
    void WriteEntry(const std::string& sName, const std::string& sData);
    // A model of the mesh entry sMesh (written beforehand) with the fixture's bend clip.
    CModel* Create(const std::string& sMesh, CModelOwner* pOwner = nullptr);
    // Poses "Weapon" turned by 90 degrees.
    void Bend(CModel* pModel);
    // The camera at vEye looking along +y; 90 degrees across.
    void LookAlongY(const CVector3& vEye, float fNear, float fFar);
    // Draws the queue in one scene on a cleared back buffer.
    void DrawFrame(CModelDrawQueue& queue, D3DCOLOR dwClear = 0xFF000000);
    // The back buffer, top row first.
    std::vector<D3DCOLOR> ReadBackBuffer();

    class CClockState : public CAppState
    {
    public:
        CClockState() : CAppState(true) {}
        void Update() override {}
        void Render() override {}
    };

    CRenderTestApp m_App;
    CTempFolder m_Geometry;
    CTempFolder m_Textures;
    CClockState m_State;
    D3DWrapper* m_pWrapper = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    CModelManager* m_pManager = nullptr; // the application's
    CTestModelOwner m_Owner;
    CTestLightTable m_Lights;
    std::deque<SModelDescription> m_aDescriptions;
};
