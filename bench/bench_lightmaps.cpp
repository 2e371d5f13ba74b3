// Lightmap texture upkeep on the null device, over a lightmap of one 256 x 256 tile (side 258)
// whose lighting lies in 64 x 64 JPEG blocks, as the sample area's file has it:
//   BM_UploadChangedTile        the whole tile changed: its lighting read from the compressed
//                               store (every block decoded), times the base colour, into the
//                               A8R8G8B8 texture
//   BM_UploadChangedTile565     the same into an R5G6B5 texture (a device without 32-bit formats)
//   BM_UploadWrittenTile        the whole tile changed by a write that is not committed yet: the
//                               lighting comes straight from the written region
//   BM_UploadSmallChange        a 16 x 16 lumel change in the middle of the tile
//   BM_ComputeTile              the lighting of one 256 x 256 lumel tile computed at quality 1
//                               (2 x 2 samples a lumel) over rolling hills of 256 cells of 4 m, on
//                               the blended vertex normals, lit by a morning sun whose shadow rays
//                               run through the terrain, and the sky (no things stand on it)

#include "core/CTgaImage.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/CLandscape.h"
#include "landscape/CLandscapeRect.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"
#include "lightmaps/CLightmapStage.h"
#include "lightmaps/LightFileWriter.h"
#include "lightmaps/LightingLinks.h"
#include "lightmaps/LightmapsStorage.h"
#include "platform/d3d9/D3D9.h"
#include "support/NullDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Feeds the benchmarks a real lightmap without shipped data: the constructor makes a null device,
// encodes a two-stage light file in memory, writes it to a private temporary folder and loads it
// into the storage. Construction happens before any timed loop, so none of it is measured. Check
// IsReady before using m_Storage.
class CBenchLightmaps
{
public:
    explicit CBenchLightmaps(bool b16Bit)
    {
        SAdapterDescription desc = Platform::MakeNullAdapterDescription();
        // With both 32-bit formats struck from the adapter's list, the storage must settle for a
        // 16-bit texture. The list has to be changed before the device is created from it.
        if (b16Bit)
        {
            std::erase(desc.m_aTextureFormats, D3DFMT_A8R8G8B8);
            std::erase(desc.m_aTextureFormats, D3DFMT_X8R8G8B8);
        }
        Support::CreateNullDevice(320, 240, &m_pD3D, &m_pDevice, D3DCREATE_HARDWARE_VERTEXPROCESSING, desc);
        m_Storage.SetDevice(m_pDevice);

        SLightFileContent content;
        // A side of 258 with one tile gives a resolution of 256, the side less 2, which is why the
        // benchmarks' rectangles stop at 256.
        content.m_nTileSide = 258;
        content.m_nTiles = 1;
        content.m_nTileQuality = 90;
        content.m_nBaseQuality = 90;
        content.m_nBlockQuality = 90;
        content.m_nBlockWidth = 64;
        content.m_nBlockHeight = 64;
        content.m_aStages = {{6.0, 6.0}, {18.0, 18.0}};
        const int32_t R = content.GetResolution();
        for (int s = 0; s < 2; ++s)
        {
            std::vector<uint8_t> aLight(size_t(R) * R * 3);
            // The pattern varies from lumel to lumel so that the JPEG blocks are not flat. Its
            // largest value is 40 + 50 + 96 + 18 = 204, so the byte never wraps. For example,
            // stage 1 at x = 10, y = 50, channel 2 gives 40 + 50 + 110 % 97 + 18 = 121.
            for (int32_t y = 0; y < R; ++y)
                for (int32_t x = 0; x < R; ++x)
                    for (int c = 0; c < 3; ++c)
                        aLight[(size_t(y) * R + x) * 3 + c] = uint8_t(40 + s * 50 + (x + 2 * y) % 97 + c * 9);
            content.m_aaLighting.push_back(std::move(aLight));
        }
        content.m_aBase.assign(size_t(R) * R * 3, 128);
        std::vector<uint8_t> aFile;
        std::string sError;
        EncodeLightFile(content, aFile, sError);
        // mkdtemp writes the folder's final name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char szTemplate[] = "/tmp/castelon-bench-lightmaps-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr)
            m_Folder = szTemplate;
        m_sPath = (m_Folder / "Bench.light").string();
        if (FILE* pFile = std::fopen(m_sPath.c_str(), "wb"))
        {
            std::fwrite(aFile.data(), 1, aFile.size(), pFile);
            std::fclose(pFile);
        }
        m_bLoaded = m_Storage.LoadFile(m_sPath.c_str());
    }

    ~CBenchLightmaps()
    {
        // The storage was given the device, so it is reset while the device still exists; its own
        // destructor runs only after this body, when the device has been released.
        m_Storage.Reset(true);
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        if (m_pD3D != nullptr)
            m_pD3D->Release();
        // The error_code overload reports a failure here instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_Folder, ec);
    }

    bool IsReady() const { return m_bLoaded && m_pDevice != nullptr; }

    LightmapsStorage m_Storage;

private:
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    std::filesystem::path m_Folder;
    std::string m_sPath;
    bool m_bLoaded = false;
};

// Marks the rectangle pending on stage 0 and flushes it in each iteration. The marking belongs
// inside the loop: it gives every flush the same work to do again.
void RunUpload(benchmark::State& state, bool b16Bit, const SIntRect& changed)
{
    CBenchLightmaps bench(b16Bit);
    if (!bench.IsReady())
    {
        // SkipWithError only records the error and does not leave the function, hence the return.
        state.SkipWithError("the lightmap file could not be loaded");
        return;
    }
    for (auto _ : state)
    {
        bench.m_Storage.SetRectPending(changed, 0);
        benchmark::DoNotOptimize(bench.m_Storage.FlushStageChanges(0));
    }
}

void BM_UploadChangedTile(benchmark::State& state)
{
    RunUpload(state, false, {0, 0, 256, 256});
}

void BM_UploadChangedTile565(benchmark::State& state)
{
    RunUpload(state, true, {0, 0, 256, 256});
}

void BM_UploadSmallChange(benchmark::State& state)
{
    // Right and bottom edges are exclusive: 136 - 120 = 16 lumels a side, centred on 128.
    RunUpload(state, false, {120, 120, 136, 136});
}

void BM_UploadWrittenTile(benchmark::State& state)
{
    CBenchLightmaps bench(false);
    if (!bench.IsReady())
    {
        state.SkipWithError("the lightmap file could not be loaded");
        return;
    }
    // This must be the stage that the loop flushes, stage 0, or the written region would play no
    // part in the timing.
    CLightmapStage& stage = *bench.m_Storage.GetStage(0);
    SRasterRegion region;
    if (!stage.BeginWrite({0, 0, 256, 256}, true, region))
    {
        state.SkipWithError("no region to write");
        return;
    }
    // Rows are stepped by the region's own pitch, while only 256 lumels of 3 bytes are filled. Row
    // values run from 100 to 149.
    for (int y = 0; y < 256; ++y)
        std::memset(region.m_pPixels + y * region.m_nPitch, 100 + y % 50, 256 * 3);
    stage.EndWrite(region);
    for (auto _ : state)
    {
        bench.m_Storage.SetRectPending({0, 0, 256, 256}, 0);
        benchmark::DoNotOptimize(bench.m_Storage.FlushStageChanges(0));
    }
}

// The lighting callbacks capture nothing, so they reach the terrain through this pointer. It is
// valid only while BM_ComputeTile's landscape lives.
CLandscape* g_pBenchLandscape = nullptr;

// 256 x 256 cells of 4 m with hills up to about 30 m, loaded as the game's terrain.
bool MakeHills(CLandscape& landscape)
{
    constexpr int nLevels = 8, N = 256;
    g_fGridScale = 4.0f;
    g_fHeightScale = 0.025f;
    // A minimal TGA: an 18-byte header, type 3 for uncompressed grey, 8 bits a pixel, and width
    // and height stored low byte first. 257 is 0x0101, so both of its bytes are 1. The flat grey
    // picture only sizes the height field.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 3;
    tga[12] = uint8_t((N + 1) & 0xFF);
    tga[13] = uint8_t((N + 1) >> 8);
    tga[14] = tga[12];
    tga[15] = tga[13];
    tga[16] = 8;
    tga.resize(tga.size() + size_t(N + 1) * size_t(N + 1), 128);
    CTgaImage picture;
    if (picture.LoadFromMemory(tga.data(), tga.size()) != tgaLOADED ||
        !g_HeightField.CreateFromPicture(nLevels, picture, false))
        return false;
    // 256 cells need 257 heights a side, hence the inclusive bounds. Values stay within 600 + 300
    // = 900 either way, well inside int16_t. The hills must be in place before the pyramid and the
    // error map are built below.
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x)
            g_pHeights[y * g_nHeightSide + x] =
                int16_t(600.0 * std::sin(x * 0.07) * std::cos(y * 0.05) + 300.0 * std::sin((x + y) * 0.13));
    g_nGridCells = N;
    g_LandHeader = SLandHeader();
    g_LandHeader.m_nBaseLevel = 4;
    g_LandHeader.m_nPageLevel = nLevels;
    if (!g_HeightPyramid.Build(4, nLevels) || !g_ErrorMap.Build())
        return false;
    landscape.RecomputeParameters();
    return true;
}

void BM_ComputeTile(benchmark::State& state)
{
    CBenchLightmaps bench(false);
    CLandscape landscape;
    if (!bench.IsReady() || !MakeHills(landscape))
    {
        state.SkipWithError("no lightmap or terrain");
        return;
    }
    g_pBenchLandscape = &landscape;
    g_LightingLinks.pfnGetExtent = [](float& w, float& h) { w = h = g_pBenchLandscape->GetMapSize(); };
    g_LightingLinks.pfnGetHeight = [](float x, float y)
    { return g_pBenchLandscape->GetHeight(CVector3(x, y, 0.0f)); };
    g_LightingLinks.pfnGetNormal = [](float x, float y, CVector3& n)
    { g_pBenchLandscape->GetNormal(n, CVector3(x, y, 0.0f)); };
    // A ray without flag bit 0 is reported as unblocked, with no terrain test and t left
    // untouched.
    g_LightingLinks.pfnCastShadowRay = [](const CVector3& a, const CVector3& b, uint32_t dwFlags, float& t)
    { return (dwFlags & 1) != 0 && g_pBenchLandscape->IntersectRay(a, b, t, nullptr); };
    g_LightingLinks.pfnGetBodyLight = [](int nBody, double, CVector3& d, uint32_t& c)
    {
        // Already unit length: 0.64 + 0.04 + 0.32 = 1. The direction rises about 34 degrees above
        // the horizontal. Only body 0 gives light; any other is black.
        d = CVector3(0.8f, -0.2f, 0.5657f);
        c = nBody == 0 ? 0xC0B8A0u : 0u;
        return true;
    };
    g_LightingLinks.pfnGetSkyColor = [](double) { return 0x6080C0u; };
    bench.m_Storage.SetDefaultAreaParameters();
    bench.m_Storage.SetShadowQuality(1);
    const float fSize = landscape.GetMapSize();
    const CLandscapeRect normals(CVector3(0.0f, 0.0f, 0.0f), CVector3(fSize, fSize, 0.0f));
    std::vector<uint32_t> aLumels(size_t(256) * 256);
    for (auto _ : state)
    {
        // The start is reset for each iteration, so one call covers all 65,536 lumels. The output
        // rows are 256 * 4 = 1024 bytes apart.
        int32_t nNext = 0;
        bench.m_Storage.ComputeLumels(8.0, {0, 0, 256, 256}, aLumels.data(), 256 * 4, 0, 256 * 256, &nNext,
                                      true, nullptr, nullptr, &normals);
        benchmark::DoNotOptimize(aLumels.data());
    }
    // This counter type multiplies by the iterations and divides by the time: 10 iterations in 2
    // seconds would show 327,680 lumels a second.
    state.counters["lumels/s"] =
        benchmark::Counter(double(256 * 256), benchmark::Counter::kIsIterationInvariantRate);
    // The links are cleared before the terrain is freed, so no callback can reach a landscape that
    // is gone.
    g_LightingLinks = SLightingLinks();
    landscape.FreeData();
    g_pBenchLandscape = nullptr;
}

} // namespace

BENCHMARK(BM_UploadChangedTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadChangedTile565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadWrittenTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadSmallChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeTile)->Unit(benchmark::kMillisecond);
