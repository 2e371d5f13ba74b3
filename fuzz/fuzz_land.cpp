// A landscape file (".land") as an area's folder may hold it: header, height grid, pyramid and error
// map in any of the format's variants. What loads is queried as the game would: heights, normals,
// ranges and segment hits all over the map, and the frame's terrain mesh is built and emitted over
// it (whole map in view, buffers on the null device).

#include "FuzzSupport.h"
#include "core/CBinaryFile.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/LandFile.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"

#include <cstring>

#include <string>
#include <vector>

namespace
{
// The file the game writes for a small picture terrain: a grey ramp with a bump, 17 x 17 pixels.
std::string MakeSeed()
{
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 3;
    tga[12] = tga[14] = 17;
    tga[16] = 8;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x)
            tga.push_back(static_cast<uint8_t>(100 + 3 * x + (x == 8 && y == 8 ? 40 : 0)));
    const std::string sPicture = Fuzz::WriteFile("seed-HM.tga", tga.data(), tga.size());
    CLandscape landscape;
    CBinaryFile picture(sPicture.c_str(), CBinaryFile::OPEN_READ);
    SLandHeader header;
    const char* pszReason = nullptr;
    if (!landscape.RebuildFromPicture(picture, header, pszReason))
        return std::string();
    g_LandHeader = header;
    const std::string sLand = Fuzz::Folder() + "/seed.land";
    const bool bWritten = WriteLandFile(sLand.c_str());
    landscape.FreeData();
    return bWritten ? Fuzz::ReadFile(sLand) : std::string();
}

// A null device for the mesh's buffers, made once; false when it cannot be made.
bool SetMeshDevice(CLandscape& landscape)
{
    static IDirect3D9* s_pD3D = nullptr;
    static IDirect3DDevice9* s_pDevice = nullptr;
    if (s_pDevice == nullptr &&
        Support::CreateNullDevice(64, 64, &s_pD3D, &s_pDevice, D3DCREATE_SOFTWARE_VERTEXPROCESSING))
    {
        landscape.SetDevice(s_pDevice, true);
        landscape.OnDeviceReset();
    }
    return s_pDevice != nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::AddSeed("picture-terrain", MakeSeed());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static CLandscape s_Landscape;
    const std::string sPath = Fuzz::WriteFile("input.land", pData, nSize);
    CBinaryFile file(sPath.c_str(), CBinaryFile::OPEN_READ);
    const char* pszReason = nullptr;
    // A file without the page level keeps the one in memory: every input starts from the default,
    // so that a finding repeats on its own.
    g_LandHeader = SLandHeader();
    if (ReadLandFile(file, pszReason))
    {
        s_Landscape.RecomputeParameters();
        const float fSize = s_Landscape.GetMapSize();
        float t = 0.0f, fMin = 0.0f, fMax = 0.0f;
        CVector3 n;
        for (int i = 0; i <= 8; ++i)
        {
            const float f = fSize * static_cast<float>(i) / 8.0f;
            const CVector3 p(f, fSize - f, 0.0f);
            s_Landscape.GetHeight(p);
            s_Landscape.GetNormal(n, p);
            s_Landscape.GetSmoothNormal(n, p);
            s_Landscape.GetHeightRange(CVector3(f - 3.0f, f - 3.0f, 0), CVector3(f + 5.0f, f + 9.0f, 0),
                                       i % 2 == 0, fMin, fMax);
            s_Landscape.IntersectRay(CVector3(f, 0.0f, 400.0f), CVector3(fSize - f, fSize, -400.0f), t, &n);
        }
        g_HeightPyramid.CheckConsistency();
        g_ErrorMap.Check(g_LandHeader.m_nPageLevel);
        if (SetMeshDevice(s_Landscape))
        {
            s_Landscape.m_bLoaded = 1;
            s_Landscape.Tessellate();
            s_Landscape.EmitMesh();
        }
        s_Landscape.FreeData();
    }
    return 0;
}
