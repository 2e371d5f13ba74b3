#pragma once

// The parts of the saved-game file that need no application: its constants, the class table of
// its objects, the header pictures, the file names of the rotating saves, the newest save, and the
// writing through a temporary file that replaces the target only when it is whole.

#include "core/SavedGameHeader.h"

#include <cstdint>
#include <string>
#include <string_view>

class CBinaryFile;
class CRefCounted;

namespace SavedGame
{
// The version word written; its bits announce fields added over time. The loaders of the classes
// concerned test bits 1, 2, 4 and 8 and read a file without them. Bit 16 announces this program's
// own additions to the records (an entity's script group number): a file without it was written
// before them, its records cannot be read, and it is refused whole before anything changes.
// Bit 32 announces a soul's last damage time; a file without it loads its souls as never hit.
constexpr int32_t VERSION_SCRIPT_GROUPS = 16;
constexpr int32_t VERSION_DAMAGE_TIME = 32;
constexpr int32_t VERSION = 1 | 2 | 4 | 8 | VERSION_SCRIPT_GROUPS | VERSION_DAMAGE_TIME;
// True for a version word whose records this program reads.
constexpr bool IsReadableVersion(int32_t nVersion)
{
    return (nVersion & VERSION_SCRIPT_GROUPS) != 0;
}
constexpr const char* FOLDER = "Saves\\";
constexpr const char* EXTENSION = ".sav";

// The header block (core/SavedGameHeader.h): magic, 4 bytes of nothing, the game time, then the
// two pictures.
constexpr size_t HEADER_SIZE = SavedGameHeader::SIZE;
constexpr uint32_t HEADER_MAGIC = SavedGameHeader::MAGIC;
constexpr size_t HEADER_GAME_TIME = SavedGameHeader::GAME_TIME;
constexpr size_t SMALL_PICTURE = SavedGameHeader::SMALL_PICTURE;
constexpr int SMALL_PICTURE_SIDE = SavedGameHeader::SMALL_PICTURE_SIDE;
constexpr size_t LARGE_PICTURE = SavedGameHeader::LARGE_PICTURE;
constexpr int LARGE_PICTURE_WIDTH = SavedGameHeader::LARGE_PICTURE_WIDTH;
constexpr int LARGE_PICTURE_HEIGHT = SavedGameHeader::LARGE_PICTURE_HEIGHT;
// The header up to the large picture: what a preview without it reads.
constexpr size_t HEADER_PREVIEW_SIZE = SavedGameHeader::PREVIEW_SIZE;

// The class ids of the object list.
enum EClassId : int32_t
{
    ciFIRE = 0x07,
    ciENTITY = 0x0B,
    ciMISSILE = 0x2B,
    ciENTITY_SHADOW = 0x43,
    ciCOLOR_MORPH = 0x183,
    ciLIGHT_MORPH = 0x283,
};

// True for an id of the table above.
bool IsClassId(int32_t nClassId);
// True for the classes CreateObject can make.
bool CanCreateObject(int32_t nClassId);
// A new empty object of the class, or null for a class this program cannot make: such a file
// cannot be loaded.
CRefCounted* CreateObject(int32_t nClassId);

// Fills both pictures of the header block from a locked screen (rows top first) by box filtering:
// the large picture first, then the small one. Formats other than the 32-bit, 5-6-5 and 5-5-5 ones
// (D3DFORMAT numbers) leave both pictures zero.
void FillPictures(uint8_t* pHeader, uint32_t dwFormat, int nWidth, int nHeight, int32_t nPitch,
                  const uint8_t* pBits);
void ClearPictures(uint8_t* pHeader);

// "Saves\<base>N.sav".
std::string RotatingName(std::string_view strBase, int n);
// The temporary file a save is written to.
std::string TemporaryName(std::string_view strTarget);
// Puts a whole temporary file in place of the target. With a rotation base (not empty) the target
// is the rotation's first file and the older files move up first: the third goes, the second
// becomes the third and the first the second. False, the temporary file removed and every old file
// back as it was, when the file cannot be put in place.
bool CommitFile(const std::string& strTemporary, const std::string& strTarget, std::string_view strRotation);

// "Saves\" + the name of the ".sav" file written last, or empty when there is none. Of equal
// times the first by name wins.
std::string FindLatest();
} // namespace SavedGame
