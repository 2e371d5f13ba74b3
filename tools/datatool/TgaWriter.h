#pragma once

// "castelon-data tga <description> <out.tga>": uncompressed TGA pictures made from a small text
// description, a text tree such as
//
//     Width = 8
//     Height = 8
//     Bits = 32                  # 8 (grey), 24 or 32
//     RunLength = 1              # run-length encoded rows (24 bits only: what the texture code reads)
//     Pattern = checker          # fill, checker, gradient, frame, radial, vertical, noise, skycube,
//                                # rows, text, icon (IconPainter.h) or terrain (HeightMapWriter.h)
//     Colors = "255; 0; 255; 255", "0; 0; 0; 255"
//     Cell = 2                   # checker: side of a square in pixels
//
// Colours are "red; green; blue" with an optional "; alpha" (255 when missing); an 8-bit picture
// takes the first number as its grey. fill paints the first colour; checker alternates the two,
// the first at the top left; frame paints three colours by the distance from the nearest edge: the
// first within Inset pixels, the second for the next Cell pixels, the third inside; gradient runs from the
// first colour at the left column to the second at the right; radial runs through two or more Colors from the
// centre to the middle of the nearer edge (Tiles = n: an n x n sheet of such blobs, each a little smaller
// than the last), vertical from the top row to the bottom row; noise is tiling cloud noise through the Colors
// (Cell = its coarsest lattice step in pixels, default 16; Seed; Band = 1 fades the alpha towards the top and
// bottom rows); skycube is one face of a sky cube map (Face = pos_x, neg_x, pos_y, neg_y, pos_z or neg_z)
// coloured by the direction through each texel along the Colors from the zenith (+z) over the horizon to the
// nadir; rows draws the picture from text, top row first:
//
//     Pattern = rows
//     Palette { . = "0; 0; 0"  X = "255; 255; 255" }
//     Row = "X..X", ".XX.", ".XX.", "X..X"
//
// text (32 bits only) sets one line centred on a clear ground in the first colour, with a shadow in
// the second when given: Text = "UTF-8 words", Face = "DejaVuSans-Bold.ttf" (the DejaVu folder),
// Size = the pixel size. Layer blocks, drawn after the picture in order, paint any pattern (with
// its own Colors and other values) into a part of it and lay it over what is there by its alpha
// (Blend = 0 replaces the pixels):
//
//     Layer { Area = "8; 8; 40; 24"  Pattern = "frame"  Colors = "...", "...", "..."  Cell = "2" }

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

struct STgaPicture
{
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nBits = 32; // 8 (grey), 24 or 32
    // Top row first; each pixel's bytes as a TGA holds them: blue, green, red (and alpha), or grey.
    std::vector<uint8_t> m_aPixels;
};

// Sides are kept to this in descriptions: the pictures are samples and fixtures.
constexpr int32_t MAX_PICTURE_SIDE = 4096;

// The file: an 18-byte header without ID or colour map (type 2, or 3 for grey), then the rows
// bottom-up (origin at the lower left, as the texture code expects); 32 bits declare 8 alpha bits.
// Run-length encoded (types 10 and 11) when asked: packets never cross a row.
bool EncodeTga(const STgaPicture& picture, std::vector<uint8_t>& tga, std::string& sError,
               bool bRunLength = false);

// The picture a description asks for; false with sError at the first thing it cannot use.
bool DescribePicture(const CTextTreeNode& description, STgaPicture& picture, std::string& sError);

// The TGA of a description file.
bool MakeTga(const std::string& sDescriptionPath, std::vector<uint8_t>& tga, std::string& sError);

// The command.
bool WriteTgaFile(const std::string& sDescriptionPath, const std::string& sTgaPath, std::string& sError);

} // namespace DataTool
