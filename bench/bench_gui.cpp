// The interface toolkit on the null device: text runs, measuring, wrapping, the pixel test of
// sprites and loading the six fonts.

#include "support/GuiTestBed.h"

#include "platform/d3d9/D3D9.h"
#include "render/D3DWrapper.h"
#include "ui/CSprite.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// 80 characters of ordinary interface text.
const std::u16string s_strLine80 =
    u"Send six carts of stone and two of wood to the northern gate before the night.  ";

// About 1,000 characters: sentences with punctuation, one colour block and a line break.
std::u16string Paragraph1000()
{
    std::u16string s;
    while (s.size() < 1000)
        s += u"The garrison holds the \x01"
             u"255,200,80\x01"
             u"northern gate\x01\x01, and the masons "
             u"rebuild the wall; send word when the carts arrive.\n";
    s.resize(1000);
    return s;
}

class CGuiBench
{
public:
    CGuiBench()
    {
        m_Bed.Settings().SetString("Language", "English");
        m_Bed.Manager().Init();
        m_Bed.Manager().SetDrawObserver(nullptr);
    }
    CGUIManager& Manager() { return m_Bed.Manager(); }
    const CGUIFont& Font() { return m_Bed.Manager().GetFont(CGUIManager::gfUI); }

    CGuiTestBed m_Bed;
};
} // namespace

static void BM_DrawTextLine(benchmark::State& state)
{
    CGuiBench bench;
    IDirect3DDevice9* pDevice = bench.m_Bed.Wrapper()->m_pDevice;
    pDevice->BeginScene();
    bench.Manager().Begin2D();
    for (auto _ : state)
        bench.Manager().DrawTextLine(10, 10, s_strLine80, bench.Font(), 0xFFFFFFFF);
    bench.Manager().End2D();
    pDevice->EndScene();
}
BENCHMARK(BM_DrawTextLine);

static void BM_MeasureText(benchmark::State& state)
{
    CGuiBench bench;
    const CGUIFont& font = bench.Font();
    for (auto _ : state)
        benchmark::DoNotOptimize(font.MeasureText(s_strLine80));
}
BENCHMARK(BM_MeasureText);

// The layout of a paragraph (lines broken and measured, nothing drawn).
static void BM_WrapParagraph(benchmark::State& state)
{
    CGuiBench bench;
    const std::u16string strText = Paragraph1000();
    int32_t nHeight = 0;
    for (auto _ : state)
    {
        bench.Manager().DrawWrappedText({0, 0, 400, 0}, strText, bench.Font(), 0xFFFFFFFF, gtmJUSTIFY,
                                        &nHeight);
        benchmark::DoNotOptimize(nHeight);
    }
}
BENCHMARK(BM_WrapParagraph);

// One texel of a 64 x 64 sprite: range(0) 0 for A8R8G8B8, 1 for DXT5.
static void BM_IsOpaqueAt(benchmark::State& state)
{
    CGuiBench bench;
    const bool bDxt5 = state.range(0) == 1;
    const std::vector<uint8_t> aLevel0(bDxt5 ? 16 * 16 * 16 : 64 * 64 * 4, 0x80);
    IDirect3DTexture9* pTexture =
        bench.m_Bed.MakeTexture(64, 64, bDxt5 ? D3DFMT_DXT5 : D3DFMT_A8R8G8B8, aLevel0);
    CSprite sprite;
    sprite.Load(pTexture, 0, 0, 64, 64);
    int32_t n = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(sprite.IsOpaqueAt(n & 63, (n >> 6) & 63));
        ++n;
    }
    sprite.Release();
    pTexture->Release();
}
BENCHMARK(BM_IsOpaqueAt)->Arg(0)->Arg(1);

static void BM_FontsInit(benchmark::State& state)
{
    CGuiBench bench;
    for (auto _ : state)
        bench.Manager().Init();
}
BENCHMARK(BM_FontsInit)->Unit(benchmark::kMillisecond);
