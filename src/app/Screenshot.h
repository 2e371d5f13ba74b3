#pragma once

// The picture and video files of the "Screenshots" folder: the account name as a file-name part,
// the first free number, and back-buffer pixels as a 24-bit TGA picture.

#include <cstdint>
#include <string>
#include <vector>

// Pixel formats of the back buffer, numbered as the graphics device numbers them.
constexpr uint32_t SCREENSHOT_A8R8G8B8 = 21;
constexpr uint32_t SCREENSHOT_X8R8G8B8 = 22;
constexpr uint32_t SCREENSHOT_R5G6B5 = 23;
constexpr uint32_t SCREENSHOT_X1R5G5B5 = 24;
constexpr uint32_t SCREENSHOT_A1R5G5B5 = 25;

// The account name as part of a file name: path separators, ':' and control characters become '_',
// at most 64 bytes; "Player" for an empty name.
std::string MakeFileNamePart(const std::string& sUserName);

// "<folder>\<name>NNNN.<extension>" with the first number 0000..9999 whose file does not exist;
// 9999 when all do.
std::string FindFreeNumberedName(const std::string& sFolder, const std::string& sName,
                                 const char* pszExtension);

// The 18-byte header of an uncompressed 24-bit true-colour TGA picture.
void MakeTgaHeader(int nWidth, int nHeight, uint8_t aHeader[18]);

// Converts back-buffer pixels (rows top first, nPitch bytes apart) to 24-bit blue-green-red rows
// from the bottom row up; false (nothing written) for a format other than the five above.
bool ConvertToBottomUpBgr(uint32_t nFormat, int nWidth, int nHeight, int32_t nPitch, const uint8_t* pBits,
                          std::vector<uint8_t>& aPixels);
// The same into nWidth * nHeight * 3 bytes at pOut.
bool ConvertToBottomUpBgr(uint32_t nFormat, int nWidth, int nHeight, int32_t nPitch, const uint8_t* pBits,
                          uint8_t* pOut);

// Writes header and pixels as a new file (replacing one of the name); false on any failure.
bool WriteTgaFile(const std::string& sPath, int nWidth, int nHeight, const std::vector<uint8_t>& aPixels);
