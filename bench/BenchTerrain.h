#pragma once

// A terrain made in memory for the benchmarks: (2^nLevels + 1)^2 heights of rolling hills from a
// grey picture (128 + 100 sin(0.05 x) cos(0.07 y)), 1 m cells, the pyramid and the error map built
// as a load would. False when it cannot be made.

#include "core/CTgaImage.h"
#include "landscape/CErrorMap.h"
#include "landscape/CHeightField.h"
#include "landscape/CHeightPyramid.h"
#include "landscape/LandFile.h"
#include "landscape/TerrainParameters.h"

#include <cmath>
#include <cstdint>
#include <vector>

inline bool MakeBenchTerrain(int nLevels, float fHeightScale)
{
    const int nSide = (1 << nLevels) + 1;
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 3;
    tga[12] = static_cast<uint8_t>(nSide & 0xFF);
    tga[13] = static_cast<uint8_t>(nSide >> 8);
    tga[14] = static_cast<uint8_t>(nSide & 0xFF);
    tga[15] = static_cast<uint8_t>(nSide >> 8);
    tga[16] = 8;
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
            tga.push_back(static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07)));
    CTgaImage picture;
    if (picture.LoadFromMemory(tga.data(), tga.size()) != tgaLOADED ||
        !g_HeightField.CreateFromPicture(nLevels, picture, false))
        return false;
    g_nGridCells = 1 << nLevels;
    g_fGridScale = 1.0f;
    g_fInvGridScale = 1.0f;
    g_fHeightScale = fHeightScale;
    g_LandHeader = SLandHeader();
    g_LandHeader.m_nBaseLevel = 4;
    g_LandHeader.m_nPageLevel = 6;
    return g_HeightPyramid.Build(4, nLevels) && g_ErrorMap.Build();
}
