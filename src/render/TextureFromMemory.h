#pragma once

// A texture made from a whole image file held in memory: the file is decoded
// (render/ImageDecoder.h), its size rounded up to powers of two (and halved while it exceeds the
// device's maximum), resampled, the colour key applied, and the full mip chain box-filtered, in the
// managed pool. Every texture reader that converts a file goes through here.

#include "platform/d3d9/D3D9.h"

#include <cstddef>
#include <cstdint>

struct SImageInfo;

// format: the texture's format (an uncompressed colour format). dwColorKey: a 0xAARRGGBB colour
// that becomes transparent black, 0 for none. pInfo (may be null) receives the file's own size
// and format. E_FAIL when the data is no image that the decoders read.
HRESULT CreateTextureFromFileInMemory(IDirect3DDevice9* pDevice, const uint8_t* pData, size_t nSize,
                                      D3DFORMAT format, uint32_t dwColorKey, SImageInfo* pInfo,
                                      IDirect3DTexture9** ppTexture);
