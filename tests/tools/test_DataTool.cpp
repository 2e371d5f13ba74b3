// The data tool's writers, checked by reading what they write with the game's own readers.

#include "core/CBinaryFile.h"
#include "core/CResourcePack.h"
#include "core/CTextTree.h"
#include "core/CTgaImage.h"
#include "datatool/DataBuilder.h"
#include "datatool/PackWriter.h"
#include "datatool/Scrambler.h"
#include "datatool/TgaWriter.h"
#include "datatool/ToolFiles.h"
#include "platform/FileSystem.h"
#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The vector holds just the characters, without a closing zero, so the sizes compared in the tests
// are those of the text itself.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The picture of a description text; empty with the error when refused.
std::vector<uint8_t> Picture(const std::string& description, std::string& sError)
{
    // Both steps go through real files, because MakeTga takes the path of a description and the
    // image reader takes an open file.
    CTempFolder temp;
    temp.Write("p.txt", description);
    std::vector<uint8_t> tga;
    // MakeTga fills sError itself when it refuses. An accepted picture here has at least one
    // pixel, so an empty vector is enough to tell the callers of a failure.
    if (!DataTool::MakeTga(temp / "p.txt", tga, sError))
        return {};
    temp.Write("p.tga", std::string(tga.begin(), tga.end()));
    CBinaryFile file((temp / "p.tga").c_str(), CBinaryFile::OPEN_READ);
    CTgaImage image;
    if (image.Load(file) != tgaLOADED)
    {
        // The writer accepted the description but the game's reader did not take the result. This
        // text matches none of the reasons the refusal cases look for, so such a failure cannot
        // pass as an expected refusal.
        sError = "unreadable";
        return {};
    }
    // The pixels are copied out because the image ends with this function. They keep the stored
    // order, which is why the expected values below have the bottom row first and blue before red.
    return std::vector<uint8_t>(image.GetPixels(), image.GetPixels() + image.GetPixelBytes());
}
} // namespace

TEST(DataTool, PlainRelativePaths)
{
    // Either slash may part the folders, and a dot inside a name is no step to another folder.
    for (const char* pPath : {"a", "Misc/Strings.dat", "Units\\Knight.tga", "a.b/c"})
        EXPECT_TRUE(DataTool::IsSafeRelativePath(pPath)) << pPath;
    // Refused are the empty path, a leading slash of either kind, any step up even in the middle,
    // empty parts as in "a//b" and "a/", the "." step and a drive prefix.
    for (const char* pPath : {"", "/etc/passwd", "\\x", "../x", "a/../../b", "a//b", "a/", "./a", "C:x"})
        EXPECT_FALSE(DataTool::IsSafeRelativePath(pPath)) << pPath;
}

TEST(DataTool, PackReadsBackThroughTheGamesReader)
{
    // The third entry has no bytes: it must still be counted and found, with size 0, rather than
    // reported as missing.
    const std::vector<DataTool::SPackInput> entries = {
        {"default.tga", Bytes("0123")}, {"Units/Knight.tga", Bytes("knight")}, {"empty.bin", {}}};
    std::vector<uint8_t> pack;
    std::string sError;
    ASSERT_TRUE(DataTool::BuildPack(entries, pack, sError)) << sError;

    CTempFolder temp;
    temp.Write("t.res", std::string(pack.begin(), pack.end()));
    CResourcePack reader;
    ASSERT_TRUE(reader.Open((temp / "t.res").c_str(), nullptr, nullptr));
    EXPECT_EQ(reader.GetEntryCount(), 3);
    // Four lookups meet three entries: "units\knight.TGA" and "Units/Knight.tga" must lead to the
    // same one, since the reader ignores case and the kind of slash.
    for (const auto& [pName, expected] :
         std::vector<std::pair<const char*, std::string>>{{"default.tga", "0123"},
                                                          {"units\\knight.TGA", "knight"},
                                                          {"Units/Knight.tga", "knight"},
                                                          {"empty.bin", ""}})
    {
        const uint8_t* pData = nullptr;
        uint32_t nSize = 0;
        ASSERT_TRUE(reader.FindEntry(pName, pData, nSize)) << pName;
        // The length is passed along because the entry's bytes lie in the pack without a closing
        // zero to stop at.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(pData), nSize), expected) << pName;
    }

    // Names the reader would confuse, or that are no plain relative paths, are refused.
    for (const std::vector<DataTool::SPackInput>& bad : std::vector<std::vector<DataTool::SPackInput>>{
             {{"A.tga", {}}, {"a.TGA", {}}}, {{"a/b", {}}, {"A\\B", {}}}, {{"../x", {}}}, {{"", {}}}})
        EXPECT_FALSE(DataTool::BuildPack(bad, pack, sError)) << bad[0].m_sName;
}

TEST(DataTool, PicturesFromDescriptions)
{
    // In the 2 by 2 picture the lower row ".." gives the first six zeros. The upper row "X."
    // follows, with X = 10; 20; 30 stored as 30, 20, 10, because a TGA keeps blue first.
    std::string sError;
    // rows: top row first in the description, bottom row first in the file.
    EXPECT_EQ(Picture("Width = 2\nHeight = 2\nBits = 24\nPattern = rows\n"
                      "Palette { . = \"0; 0; 0\"\nX = \"10; 20; 30\" }\nRow = \"X.\", \"..\"\n",
                      sError),
              std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 30, 20, 10, 0, 0, 0}))
        << sError;
    // The three pixels run evenly from 0 to 255, so the middle one is 127.5 and is rounded up to
    // 128.
    EXPECT_EQ(Picture("Width = 3\nHeight = 1\nBits = 8\nPattern = gradient\nColors = 0, 255\n", sError),
              std::vector<uint8_t>({0, 128, 255}))
        << sError;
    // Without a Pattern the single colour fills the picture. Three numbers leave out the alpha,
    // which becomes 255, and the stored order is blue, green, red, alpha.
    EXPECT_EQ(Picture("Width = 1\nHeight = 1\nBits = 32\nColors = \"1; 2; 3\"\n", sError),
              std::vector<uint8_t>({3, 2, 1, 255}))
        << sError;
    // A one-line frame layer with its numbers quoted: the border is Cell pixels thick.
    EXPECT_EQ(Picture("Width = 5\nHeight = 1\nBits = 8\nColors = 0\n"
                      "Layer { Area = \"0; 0; 5; 1\"  Pattern = \"frame\"  Colors = \"10\", \"20\", \"30\"  "
                      "Inset = \"0\"  "
                      "Cell = 2 }\n",
                      sError),
              std::vector<uint8_t>({20, 20, 20, 20, 20}))
        << sError;
    // The column is one pixel wide, so each pixel lies within the Inset of 1 from a side edge and
    // takes the first colour, 10. The border's 20 finds no room.
    EXPECT_EQ(Picture("Width = 1\nHeight = 7\nBits = 8\nColors = 0\n"
                      "Layer { Area = \"0; 0; 1; 7\"  Pattern = \"frame\"  Colors = \"10\", \"20\", \"30\"  "
                      "Inset = \"1\"  "
                      "Cell = \"1\" }\n",
                      sError),
              std::vector<uint8_t>({10, 10, 10, 10, 10, 10, 10}))
        << sError;

    // Each description is paired with a piece of the message it must cause. Only that piece is
    // looked for, so the rest of the wording may change without breaking the test.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Width = 0\nHeight = 1\nColors = 0", "Width and Height"},
        {"Width = 1\nHeight = 1\nBits = 16\nColors = 0", "Bits"},
        {"Width = 1\nHeight = 1\nPattern = plasma\nColors = 0", "unknown Pattern"},
        {"Width = 1\nHeight = 1\nPattern = checker\nColors = 0", "needs 2 Colors"},
        {"Width = 2\nHeight = 1\nPattern = rows\nPalette { a = 0 }\nRow = \"a\"", "not Width characters"},
        {"Width = 1\nHeight = 1\nPattern = rows\nPalette { a = 0 }\nRow = \"b\"", "not in the Palette"},
        {"Width = 1\nHeight = 1\nColors = red", "not a colour"},
        {"Width = 1 {", "block not closed"},
        // Without quotes Inset's value would swallow Cell, and the border come out 1 pixel thin.
        {"Width = 4\nHeight = 4\nColors = 0\n"
         "Layer { Area = \"0; 0; 4; 4\"  Pattern = \"frame\"  Colors = \"0\", \"1\", \"2\"  Inset = 0  Cell "
         "= 2 }",
         "line 4: the value \"0  Cell\" runs on into the next key"},
    };
    for (const auto& [description, reason] : refused)
    {
        // A message left over from the case before could otherwise satisfy the search for this
        // one's reason.
        sError.clear();
        EXPECT_TRUE(Picture(description, sError).empty()) << description;
        EXPECT_NE(sError.find(reason), std::string::npos) << sError;
    }
}

TEST(DataTool, ScramblingRoundTrips)
{
    const std::vector<uint8_t> text = Bytes("A = 1\r\nB { C = \"two\" }\n");
    std::vector<uint8_t> scrambled, back;
    std::string sError;
    ASSERT_TRUE(DataTool::ScrambleText(text, scrambled, sError));
    EXPECT_EQ(scrambled.size(), text.size() + 2);
    // The two added bytes in front are skipped, so this shows that the text itself was changed and
    // not merely given a header.
    EXPECT_NE(std::vector<uint8_t>(scrambled.begin() + 2, scrambled.end()), text);
    ASSERT_TRUE(DataTool::UnscrambleText(scrambled, back, sError));
    EXPECT_EQ(back, text);
    // Scrambling twice would not read back; a plain file has nothing to unscramble.
    EXPECT_FALSE(DataTool::ScrambleText(scrambled, back, sError));
    EXPECT_FALSE(DataTool::UnscrambleText(text, back, sError));
}

TEST(DataTool, BuildStaysInsideTheDataFolder)
{
    // Source and target folder lie side by side in the temporary folder, so a target of
    // "../escaped.dat" would land directly in it, where the last check looks.
    CTempFolder temp;
    temp.Write("src/Misc/A.dat", "X = 1\n");
    temp.Write("src/CMakeLists.txt", "# not data\n");
    temp.Write("src/Sources/Images/p.txt", "Width = 1\nHeight = 1\nColors = 0\n");
    // The manifest does not name Misc/A.dat as an output, yet it is expected in the result: plain
    // data files are copied as they are, while the CMake file, the manifest and the Sources folder
    // stay behind.
    temp.Write("src/Manifest.txt",
               "Scramble { Source = \"Misc/A.dat\"\nTarget = \"Misc/B.dat\" }\n"
               "Pack { Target = \"T.res\"\nEntry { Name = \"p.tga\"\nImage = \"Sources/Images/p.txt\" } }\n");
    std::string sError;
    ASSERT_TRUE(DataTool::BuildDataFolder(temp / "src", temp / "Data", sError)) << sError;
    std::vector<std::string> files;
    ASSERT_TRUE(DataTool::ListFilesBelow(temp / "Data", files, sError));
    // The comparison includes the order, so ListFilesBelow has to return its paths sorted and with
    // forward slashes.
    EXPECT_EQ(files, (std::vector<std::string>{"Misc/A.dat", "Misc/B.dat", "T.res"}));
    // The game's text reader opens the scrambled copy directly, without a call to UnscrambleText
    // first.
    EXPECT_TRUE(CTextTree((temp / "Data/Misc/B.dat").c_str(), CTextTree::ttREAD).IsOpen());

    for (const char* pManifest :
         {"Scramble { Source = \"Misc/A.dat\"\nTarget = \"../escaped.dat\" }\n",
          "Image { Source = \"/etc/hostname\"\nTarget = \"x.tga\" }\n",
          "Pack { Target = \"x.res\"\nFolder = \"..\" }\n", "Unknown { }\n", "Scramble {\n"})
    {
        // Only the manifest is replaced. The rest of the source folder built without error above,
        // so a refusal can come from nothing but the new manifest.
        temp.Write("src/Manifest.txt", pManifest);
        EXPECT_FALSE(DataTool::BuildDataFolder(temp / "src", temp / "Data", sError)) << pManifest;
        EXPECT_FALSE(sError.empty());
    }
    EXPECT_FALSE(Platform::FileExists(temp / "escaped.dat"));
}

TEST(DataTool, AreaCopyGivesAFinishedAreaAnotherName)
{
    CTempFolder temp;
    temp.Write("src/Areas/Hills/Hills.are", "AREA PARAMETERS\n");
    temp.Write("src/Areas/Hills/Hills-HM.tga", "height picture");
    // This file lies in the area's folder but its name does not begin with "Hills", so it must not
    // be copied.
    temp.Write("src/Areas/Hills/Notes.txt", "not the area's");
    // The last part of Target is also the new area's name: it replaces "Hills" at the front of
    // each file name, so Hills-HM.tga becomes Valley-HM.tga.
    temp.Write("src/Manifest.txt", "AreaCopy { Area = \"Hills\"  Target = \"Areas/Valley\" }\n");
    std::string sError;
    ASSERT_TRUE(DataTool::BuildDataFolder(temp / "src", temp / "Data", sError)) << sError;
    std::vector<std::string> files;
    ASSERT_TRUE(DataTool::ListFilesBelow(temp / "Data/Areas/Valley", files, sError));
    EXPECT_EQ(files, (std::vector<std::string>{"Valley-HM.tga", "Valley.are"}));
    std::vector<uint8_t> data;
    ASSERT_TRUE(DataTool::ReadWholeFile(temp / "Data/Areas/Valley/Valley-HM.tga", data, sError));
    // The source is no real picture, so equal text shows that the bytes are copied without being
    // read as an image.
    EXPECT_EQ(std::string(data.begin(), data.end()), "height picture");

    // Area must be the plain name of an existing area folder: a missing one, a path upwards, a
    // nested path and an empty name are all refused.
    for (const char* pArea : {"Missing", "../Hills", "Hills/Hills", ""})
    {
        temp.Write("src/Manifest.txt",
                   std::string("AreaCopy { Area = \"") + pArea + "\"  Target = \"Areas/Other\" }\n");
        EXPECT_FALSE(DataTool::BuildDataFolder(temp / "src", temp / "Data", sError)) << pArea;
        EXPECT_NE(sError.find("AreaCopy"), std::string::npos) << sError;
    }
}

// Under Make nothing makes the Data folder before the tool runs, while the build tree already holds
// its own "data" folder: the tool must make "Data" beside it, not fill the build tree's folder.
TEST(DataTool, BuildMakesItsFolderBesideTheBuildTreesFolderOfAnotherCase)
{
    CTempFolder temp;
    temp.Write("src/Misc/A.dat", "X = 1\n");
    temp.Write("src/Manifest.txt", "Scramble { Source = \"Misc/A.dat\"\nTarget = \"Misc/B.dat\" }\n");
    // This file stands for what the build system already keeps in the lower-case folder.
    temp.Write("build/data/CMakeFiles/progress.marks", "0\n");
    std::string sError;
    ASSERT_TRUE(DataTool::BuildDataFolder(temp / "src", temp / "build/Data", sError)) << sError;
    EXPECT_TRUE(Platform::FileExists(temp / "build/Data/Misc/A.dat"));
    EXPECT_TRUE(Platform::FileExists(temp / "build/Data/Misc/B.dat"));
    std::vector<std::string> files;
    ASSERT_TRUE(DataTool::ListFilesBelow(temp / "build/data", files, sError));
    // This list decides the test: had the tool filled the folder named "data", A.dat and B.dat
    // would appear here beside progress.marks.
    EXPECT_EQ(files, std::vector<std::string>{"CMakeFiles/progress.marks"});
}
