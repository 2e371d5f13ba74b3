// Lightmap texture upkeep on the null device, over a lightmap of one 256 x 256 tile (side 258)
// whose lighting lies in 64 x 64 JPEG blocks, as the sample area's file has it:
//   BM_UploadChangedTile        the whole tile changed: its lighting read from the compressed
//                               store (every block decoded), times the base colour, into the
//                               A8R8G8B8 texture
//   BM_UploadChangedTile565     the same into an R5G6B5 texture (a device without 32-bit formats)
//   BM_UploadWrittenTile        the whole tile changed by a write that is not committed yet: the
//                               lighting comes straight from the written region
//   BM_UploadSmallChange        a 16 x 16 lumel change in the middle of the tile

#include "environment/CLightmapStage.h"
#include "environment/LightFileWriter.h"
#include "environment/LightmapsStorage.h"
#include "platform/d3d9/D3D9.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

class CBenchLightmaps
{
public:
    explicit CBenchLightmaps(bool b16Bit)
    {
        SAdapterDescription desc = Platform::MakeNullAdapterDescription();
        if (b16Bit)
        {
            std::erase(desc.m_aTextureFormats, D3DFMT_A8R8G8B8);
            std::erase(desc.m_aTextureFormats, D3DFMT_X8R8G8B8);
        }
        m_pD3D = Platform::Direct3DCreate9Null(D3D_SDK_VERSION, desc);
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof(params));
        params.BackBufferWidth = 320;
        params.BackBufferHeight = 240;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = true;
        if (m_pD3D != nullptr)
            m_pD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                 &m_pDevice);
        m_Storage.SetDevice(m_pDevice);

        SLightFileContent content;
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
        m_Storage.Reset(true);
        if (m_pDevice != nullptr)
            m_pDevice->Release();
        if (m_pD3D != nullptr)
            m_pD3D->Release();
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

void RunUpload(benchmark::State& state, bool b16Bit, const SIntRect& changed)
{
    CBenchLightmaps bench(b16Bit);
    if (!bench.IsReady())
    {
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
    CLightmapStage& stage = *bench.m_Storage.GetStage(0);
    SRasterRegion region;
    if (!stage.BeginWrite({0, 0, 256, 256}, true, region))
    {
        state.SkipWithError("no region to write");
        return;
    }
    for (int y = 0; y < 256; ++y)
        std::memset(region.m_pPixels + y * region.m_nPitch, 100 + y % 50, 256 * 3);
    stage.EndWrite(region);
    for (auto _ : state)
    {
        bench.m_Storage.SetRectPending({0, 0, 256, 256}, 0);
        benchmark::DoNotOptimize(bench.m_Storage.FlushStageChanges(0));
    }
}

} // namespace

BENCHMARK(BM_UploadChangedTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadChangedTile565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadWrittenTile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadSmallChange)->Unit(benchmark::kMicrosecond);
