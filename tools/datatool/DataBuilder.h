#pragma once

// "castelon-data build <src-folder> <Data-folder>": makes the sample Data folder.
//
// Every file of the source folder is copied to the Data folder under the same path, except
// CMakeLists.txt, the manifest "Manifest.txt" and the folder "Sources", which holds what the
// manifest's steps make files from. The manifest (optional) is a text tree of steps; each reads
// only from the source folder and writes one target, so their order does not matter:
//
//     Scramble { Source = "Misc/Sample.dat"  Target = "Misc/SampleScrambled.dat" }
//     Image { Source = "Sources/Images/Sample-HM.txt"  Target = "Misc/Sample-HM.tga" }
//     Pack
//     {
//         Target = "Textures.res"
//         Folder = "Sources/Textures"            # every file below it (optional)
//         Entry { Name = "default.tga"  Image = "Sources/Images/default.txt" }
//         Entry { Name = "Units\Knight.tga"  File = "Sources/Knight.tga" }
//         Entry { Name = "Models\Box.geo"  Model = "Sources/Models/Box.txt" }
//     }
//     Bounds { Target = "Misc/Bounds.bin"  Record { ... } }      # datatool/BoundsWriter.h
//     Fires { Target = "Misc/Fires.dat" }                        # datatool/SampleFires.h
//
// Source paths are relative to the source folder, Target paths to the Data folder; both must be
// plain relative paths (no "..", nothing absolute), so a manifest cannot write outside the Data
// folder. Image sources are TGA descriptions (datatool/TgaWriter.h), Model sources mesh and clip
// descriptions (datatool/ModelSources.h).

#include <string>

namespace DataTool
{

constexpr const char* MANIFEST_NAME = "Manifest.txt";
constexpr const char* SOURCES_FOLDER = "Sources";

// False with sError at the first step that fails; what was made before it stays.
bool BuildDataFolder(const std::string& sSourceFolder, const std::string& sDataFolder, std::string& sError);

} // namespace DataTool
