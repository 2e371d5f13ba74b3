#pragma once

// Pixel transfers between decoded pictures (0xAARRGGBB, top row first) and device surfaces: a
// surface is read in any colour or block format the device knows and written in the uncompressed
// colour formats. The texture readers copy cube faces and fill mip chains through these.

#include "core/CImageRGBA.h"
#include "platform/d3d9/D3D9.h"

#include <memory>

// The whole surface as a picture; null for a format that cannot be read or a failed lock.
std::unique_ptr<CImageRGBA> ReadSurfacePixels(IDirect3DSurface9* pSurface);

// Writes a picture of exactly the surface's size into it. D3DERR_INVALIDCALL for another size or
// a format that cannot be written (block formats included).
HRESULT WriteSurfacePixels(IDirect3DSurface9* pSurface, const CImageRGBA& image);

// Copies one whole surface into another, converting the format and resampling when the sizes
// differ.
HRESULT LoadSurfaceFromSurface(IDirect3DSurface9* pTarget, IDirect3DSurface9* pSource);

// Writes levels nFirstLevel and below of a texture from the picture of its level 0, each level
// the box-filtered half of the one above. Stops at the first failure and returns its code.
HRESULT WriteMipChain(IDirect3DTexture9* pTexture, const CImageRGBA& level0, uint32_t nFirstLevel);

// Fills every level below 0 from level 0.
HRESULT FilterTextureLevels(IDirect3DTexture9* pTexture);
