#include "players/AIDebugText.h"

#include "render/D3DWrapper.h"

#include <algorithm>

namespace AIDebugText
{
namespace
{
// Below this brightness (0 to 255, the eye's weights) a colour is lifted.
constexpr uint32_t MIN_BRIGHTNESS = 110;
constexpr uint32_t SHADOW = 0xFF000000u;
constexpr int FIRST_COLUMN_X = 300;
} // namespace

uint32_t GetTextColour(uint32_t dwPlayerColour)
{
    const uint32_t r = (dwPlayerColour >> 16) & 0xFF, g = (dwPlayerColour >> 8) & 0xFF,
                   b = dwPlayerColour & 0xFF;
    // Reds and oranges stand out from the sky by their hue, whatever their brightness.
    if ((r * 299 + g * 587 + b * 114) / 1000 >= MIN_BRIGHTNESS || b < r)
        return dwPlayerColour;
    const auto lift = [](uint32_t c) { return c + (255 - c) / 2; };
    return (dwPlayerColour & 0xFF000000u) | (lift(r) << 16) | (lift(g) << 8) | lift(b);
}

void (*g_pfnLineDrawn)(int x, int y, uint32_t dwColour, const char* pszText) = nullptr;

void Draw(D3DWrapper& wrapper, int x, int y, uint32_t dwPlayerColour, const char* pszText)
{
    if (g_pfnLineDrawn != nullptr)
        g_pfnLineDrawn(x, y, GetTextColour(dwPlayerColour), pszText);
    wrapper.DrawDebugText(x + 1, y + 1, SHADOW, pszText);
    wrapper.DrawDebugText(x, y, GetTextColour(dwPlayerColour), pszText);
}

int GetColumnX(int nIndex, int nGenerals, int nScreenWidth)
{
    const int nRoom = nScreenWidth - nGenerals * COLUMN_WIDTH;
    const int nFirst = std::max(0, std::min(FIRST_COLUMN_X, nRoom));
    return nFirst + nIndex * COLUMN_WIDTH;
}
} // namespace AIDebugText
