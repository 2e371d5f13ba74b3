#pragma once

// Sample models and clips made from short text descriptions (text trees), written as geometry pack
// entries (datatool/GeometryWriter.h). World axes: x forward, y left, z up; triangles wind
// counter-clockwise seen from outside.
//
// (A word value runs to the end of its line: one attribute per line, except after a quoted value.)
//
// A mesh:
//
//     Kind = Mesh
//     BaseOffset = 0                      # optional
//     Node { Name = "Bip01" }             # the root
//     Node
//     {
//         Name = "Weapon"
//         Parent = 0                       # 0 when missing (-1 for the first node)
//         Position = 0; 0; 1               # relative to the parent
//     }
//     Part
//     {
//         Texture = "default.tga"
//         Flags = 0                        # 1 alpha-tested, 2 team colour
//         Palette = 0, 1                   # node indices; with two, weights are graded along z
//         Shape = cylinder                 # box: Center, Size (half extents)
//         Center = 0; 0; 0                 # cylinder: centre of its base
//         Radius = 0.3
//         TopRadius = 0.1                  # optional: a cone cut flat (0: pointed)
//         Height = 2
//         Sides = 8
//         Rings = 4
//         Caps = 1                         # optional: closes the base and the top
//         Turn = 0; 30; 0                  # optional, any shape: degrees about x, y, z in turn,
//     }                                    # round the Center
//
// A roof (Shape = roof) is a gable over a rectangle: Center the middle of its eaves, Size the half
// extents of the rectangle (z unused), Height the ridge's height above the eaves; the ridge runs
// along x.
//     Footprint { Polygon { Point = "-1; -1", "1; -1", "1; 1", "-1; 1" } }
//     Contour                              # an outer contour, walkable at Height
//     {
//         Outline = "-2; -2", "2; -2", "2; 2; 4", "-2; 2; 4"   # "x; y; z": a point's own height
//         Height = 3
//     }
//     Contour                              # an inner contour of the outer record 0
//     {
//         Inside = 0
//         Outline = "-0.5; -0.5", "-0.5; 0.5", "0.5; 0.5", "0.5; -0.5"
//     }
//     Marked = 0, 3                        # indices into all contours' outline points
//
// The first bone of a vertex is palette entry 0 with weight 1 - t, the second palette entry 1 (t
// runs from 0 at the bottom of the part to 1 at its top); one palette entry makes a rigid part.
// The header's box, radius and centre follow from the vertices.
//
// A clip:
//
//     Kind = Clip
//     Length = 1
//     Track
//     {
//         Node = "Bip01"
//         Layer = 0                        # 0..3
//         Keys = 8                         # default: the most values given below
//         Translation = "0; 0; 0", "1.2; 0; 0"
//         Axis = 0; 0; 1                   # rotation axis (z when missing)
//         Angle = 0, 90                    # degrees
//     }
//
// A value list of one value sets every key; two values run evenly from the first key to the last;
// as many values as keys set one key each.

#include "datatool/GeometryWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class CTextTreeNode;

namespace DataTool
{

bool BuildMesh(const CTextTreeNode& description, SMeshBuild& mesh, std::string& sError);
bool BuildClip(const CTextTreeNode& description, SClipBuild& clip, std::string& sError);

// A mesh description file's build (refused when the file describes a clip).
bool ReadMeshFile(const std::string& sPath, SMeshBuild& mesh, std::string& sError);
// The pack entry of a description file: a mesh or a clip by its Kind.
bool MakeGeometryEntry(const std::string& sPath, std::vector<uint8_t>& entry, std::string& sError);

// The box of a mesh build in its bind pose: every vertex's position (the box the game computes for
// a clip that leaves every node at its bind pose).
void GetBindPoseBox(const SMeshBuild& mesh, float afBox[6]);

} // namespace DataTool
