#pragma once

// The pictures of a saved game's header block (core/SavedGameHeader.h) in the save and load
// screens: a private copy of a mask picture takes the red, green and blue of the saved picture and
// keeps the mask's alpha, which gives the shape.

#include "ui/SRect.h"

#include <cstddef>
#include <cstdint>

class IDirect3DTexture9;

// A copy of the named picture's level 0 as an A8R8G8B8 texture of its own, shared with nobody by
// name and held by no texture hold: the caller owns the one reference. Null without a device, or
// when the picture cannot be read back.
IDirect3DTexture9* CopyPictureTexture(const char* pszPicture);

// Writes the thumbnail (bLarge false) or the large picture of the header block into the rectangle
// of the texture's level 0, each pixel taken from the picture's pixel at the same place scaled to
// the rectangle. Nothing unless level 0 is A8R8G8B8; the rectangle is cut to the texture. The block
// must hold nHeaderBytes bytes: at least SavedGameHeader::PREVIEW_SIZE for the thumbnail and
// SavedGameHeader::SIZE for the large picture, else nothing is written.
void CopyPictureToTexture(IDirect3DTexture9* pTexture, const SRect& rc, bool bLarge, const uint8_t* pHeader,
                          size_t nHeaderBytes);
