// Textures and debug text on the null device: 512 glyphs of debug text printed and flushed (the
// target is under 100 us), and loading one 1024 x 1024 texture from a DXT1 DDS, a 32-bit TGA and a
// 24-bit TGA (reported), each a fresh load past the cache.

#include "app/CApp.h"
#include "platform/SystemInfo.h"
#include "render/CDebugText.h"
#include "render/D3DWrapper.h"
#include "support/RenderTestApp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t SIDE = 1024;

void AppendU32(std::vector<uint8_t>& out, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
}

// A DXT1 file with its full chain, every block a grey-green ramp of its own.
std::vector<uint8_t> MakeDxt1File()
{
    std::vector<uint8_t> file;
    const uint32_t aHeader[32] = {0x20534444, 124, 0xA1007, SIDE, SIDE, SIDE * SIDE / 2, 0, 11};
    for (uint32_t n : aHeader)
        AppendU32(file, n);
    std::memcpy(file.data() + 76, "\x20\0\0\0\x04\0\0\0DXT1", 12);
    for (uint32_t nSide = SIDE; nSide >= 1; nSide /= 2)
        for (uint32_t i = 0; i < std::max(1u, nSide / 4) * std::max(1u, nSide / 4); ++i)
        {
            AppendU32(file, 0x07E0F800u ^ i);
            AppendU32(file, 0xE4E4E4E4u);
        }
    return file;
}

// An uncompressed TGA of nBits, rows bottom-up, a colour pattern in every byte.
std::vector<uint8_t> MakeTgaFile(uint32_t nBits)
{
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = file[14] = 0;
    file[13] = file[15] = SIDE >> 8;
    file[16] = static_cast<uint8_t>(nBits);
    file[17] = nBits == 32 ? 8 : 0;
    for (uint32_t i = 0; i < SIDE * SIDE * (nBits / 8); ++i)
        file.push_back(static_cast<uint8_t>(i * 7 + (i >> 12)));
    return file;
}

// The graphics tests' application on the null device, with the loose texture folder in the run's
// own folder.
class CTextureBench : public CRenderTestApp
{
public:
    CTextureBench()
    {
        Write("Big.dds", MakeDxt1File());
        Write("Big32.tga", MakeTgaFile(32));
        Write("Big24.tga", MakeTgaFile(24));
        // The debug font comes from the sample pack beside the build's bench folder; without it the
        // text is drawn with this default texture, which costs the same.
        Write("default.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 0xFF, 0xFF, 0xFF, 0xFF});
        Settings().SetBool("Debug/DrawDebug", true);
        CreateWrapper()->OpenTexturePack((GetGameFolder() + "/Data/Textures.res").c_str(),
                                         (m_Folder / "Textures").c_str());
    }
    D3DWrapper* Wrapper() const { return m_pApp->m_pD3DWrapper; }

private:
    void Write(const char* pszName, const std::vector<uint8_t>& data)
    {
        m_Folder.Write(std::string("Textures/") + pszName, std::string(data.begin(), data.end()));
    }
};

void BM_DebugText512Glyphs(benchmark::State& state)
{
    CTextureBench bench;
    D3DWrapper* w = bench.Wrapper();
    // 512 glyphs in 16 lines of 32 printable characters.
    std::string text;
    for (int i = 0; i < 512; ++i)
        text += std::string(1, char(33 + i % 94)) + (i % 32 == 31 ? "\n" : "");
    w->BeginFrame();
    for (auto _ : state)
    {
        w->DrawDebugText(0, 0, 0xFFFFFFFFu, text.c_str());
        w->m_pDebugText->FlushText();
    }
    w->EndFrame(false);
    state.counters["glyphs"] = 512;
}
BENCHMARK(BM_DebugText512Glyphs)->Unit(benchmark::kMicrosecond);

void BM_LoadTexture1024(benchmark::State& state)
{
    static const char* const s_aNames[3] = {"Big.dds", "Big32.tga", "Big24.tga"};
    CTextureBench bench;
    D3DWrapper* w = bench.Wrapper();
    const char* pszName = s_aNames[state.range(0)];
    state.SetLabel(pszName);
    for (auto _ : state)
    {
        IDirect3DTexture9* pTexture = w->LoadTexture(pszName, true, true);
        if (pTexture == nullptr)
        {
            state.SkipWithError("the texture did not load");
            break;
        }
        pTexture->Release();
    }
}
BENCHMARK(BM_LoadTexture1024)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
} // namespace
