#pragma once

// The start-up logo: a turning emblem drawn by code, one run-length encoded 24-bit TGA a frame
// (256 x 128), written as loose textures. 24 bits, because the texture code reads a 32-bit TGA only
// uncompressed; so the emblem stands on the main menu background's dusk where the logo lies.
//
//     Logo
//     {
//         Target = "Textures/Overhead/logoAni800"   # the folder: Logo_00000.tga, Logo_00001.tga, ...
//         Frames = 330                               # one whole turn over all of them
//     }

#include <cstdint>
#include <string>

namespace DataTool
{

struct STgaPicture;

constexpr int32_t LOGO_WIDTH = 256;
constexpr int32_t LOGO_HEIGHT = 128;
constexpr int32_t MAX_LOGO_FRAMES = 1000;

// Frame nFrame of nFrames: the emblem turned by nFrame / nFrames of a whole turn about its upright
// axis, its face lit by how squarely it faces the viewer.
void DrawLogoFrame(int32_t nFrame, int32_t nFrames, STgaPicture& picture);

// The ground of row y (red, green, blue).
void LogoGround(int32_t y, float afColor[3]);

// The step: every frame into the target folder; false for a frame count outside 1 to
// MAX_LOGO_FRAMES or a file that cannot be written.
bool MakeLogoFrames(int32_t nFrames, const std::string& sTargetFolder, std::string& sError);

} // namespace DataTool
