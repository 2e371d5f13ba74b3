#pragma once

// The header block at the start of a saved game, the part the save and load screens read without
// loading the game: after the version word and the "CApp1" marker, the magic word, 4 bytes of
// nothing, the game time (a double), a 64 x 64 thumbnail and a 320 x 240 picture, both 32-bit pixels
// (blue, green, red, alpha) row by row with row 0 at the top. The application writes it; the menus
// list and preview saved games from it.

#include <cstddef>
#include <cstdint>

namespace SavedGameHeader
{
constexpr uint32_t MAGIC = 0x20030926;
constexpr size_t GAME_TIME = 8;
constexpr size_t SMALL_PICTURE = 16;
constexpr int SMALL_PICTURE_SIDE = 64;
constexpr size_t LARGE_PICTURE = 16400;
constexpr int LARGE_PICTURE_WIDTH = 320;
constexpr int LARGE_PICTURE_HEIGHT = 240;
// The whole block, and the block up to the large picture (what a list of thumbnails reads).
constexpr size_t SIZE = 323600;
constexpr size_t PREVIEW_SIZE = LARGE_PICTURE;
static_assert(SMALL_PICTURE + 4 * SMALL_PICTURE_SIDE * SMALL_PICTURE_SIDE == LARGE_PICTURE);
static_assert(LARGE_PICTURE + 4 * LARGE_PICTURE_WIDTH * LARGE_PICTURE_HEIGHT == SIZE);

// Reads the block of the file into pBuffer: SIZE bytes with the large picture, else PREVIEW_SIZE.
// False when the file cannot be opened, its marker is wrong, it ends early or the magic word is not
// there. The version word read is returned through pnVersion when it is given.
bool Read(const char* pszFile, bool bWithLargePicture, uint8_t* pBuffer, int32_t* pnVersion = nullptr);
} // namespace SavedGameHeader
