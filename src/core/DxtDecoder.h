#pragma once

// Decompression of the block formats DXT1 to DXT5 to 0xAARRGGBB pixels, for the readers that
// convert a compressed picture (an image file read as A8R8G8B8, a compressed cube face copied into
// an uncompressed cube texture). DXT2 and DXT4 store colours premultiplied by alpha; they are
// decoded like DXT3 and DXT5, colours as stored.

#include "platform/d3d9/D3D9Types.h"

#include <cstddef>
#include <cstdint>

// Decodes one level of nWidth x nHeight pixels from its blocks (rows of 4x4 blocks, nBlockPitch
// bytes apart) into pPixels (nWidth per row, top row first). False for a format that is not a
// block format.
bool DecodeDxtLevel(D3DFORMAT format, const uint8_t* pBlocks, size_t nBlockPitch, uint32_t nWidth,
                    uint32_t nHeight, uint32_t* pPixels);

// One 4x4 block: 16 pixels, row by row.
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* pBlock, uint32_t* pPixels);
