#pragma once

// Reads every pixel of a decoded picture, so that a block shorter than its size shows under the
// sanitizer where it was made, not later in a texture upload.

#include "core/CImageRGBA.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline void TouchPixels(const std::unique_ptr<CImageRGBA>& pImage)
{
    if (!pImage || pImage->GetPixels() == nullptr)
        return;
    const uint32_t* pPixels = pImage->GetPixels();
    const size_t nPixels = size_t(pImage->GetWidth()) * size_t(pImage->GetHeight());
    volatile uint32_t nSum = 0;
    for (size_t i = 0; i < nPixels; ++i)
        nSum = nSum ^ pPixels[i];
}

// Small pictures in the two forms the sample data lacks, made with the libraries the decoders use:
// a gradient with an alpha ramp (PNG) and a gradient (baseline JPEG, or progressive).
std::string MakePngSeed(uint32_t nWidth, uint32_t nHeight);
std::string MakeJpegSeed(uint32_t nWidth, uint32_t nHeight, bool bProgressive);
