#include "platform/FileMapping.h"
#include "platform/FileSystem.h"
#include "platform/FolderRedirect.h"

#include "platform/TempFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace
{

// Restores the working folder at the end of a test that changes it.
struct SWorkingFolderGuard
{
    std::string m_sSaved = GetWorkingFolder();
    ~SWorkingFolderGuard() { EXPECT_TRUE(SetWorkingFolder(m_sSaved)); }
};

// Sets a folder's last-change time far in the past, so that a listing read now is not "racy".
void AgeFolder(const std::string& path)
{
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        m_dir.Write("Data/Misc/Strings.dat", "strings");
        m_dir.Write("Data/Textures/Grass.tga", "grass");
        FlushPathCache();
    }
    CTempFolder m_dir;
};

TEST_F(FileSystemTest, ResolvesEveryComponentWithoutCaseAndKeepsMissingOnesAsGiven)
{
    const std::string root = m_dir.Path();
    struct SCase
    {
        std::string m_sIn, m_sOut;
    } cases[] = {
        {root + "/Data/Misc/Strings.dat", root + "/Data/Misc/Strings.dat"},
        {root + "\\data\\MISC\\strings.DAT", root + "/Data/Misc/Strings.dat"},
        {root + "/DATA//misc\\\\Strings.dat", root + "/Data/Misc/Strings.dat"},
        {root + "\\data\\textures\\", root + "/Data/Textures/"},
        // Components that do not exist keep the caller's case: that is how new files are named.
        {root + "\\data\\Saves\\Quick1.SAV", root + "/Data/Saves/Quick1.SAV"},
        {root + "/data/misc/Strings.dat/x", root + "/Data/Misc/Strings.dat/x"},
        {root + "/data/./MISC/../textures/GRASS.TGA", root + "/Data/./Misc/../Textures/Grass.tga"},
        // Folders as written on the way to a name that is not: only what follows is looked up.
        {root + "/Data/Misc/STRINGS.DAT", root + "/Data/Misc/Strings.dat"},
        {root + "/Data/Misc/None.dat", root + "/Data/Misc/None.dat"},
        {root + "/Data/MAPS/misc/strings.dat", root + "/Data/MAPS/misc/strings.dat"},
        {root + "/Data/Misc/Strings.dat/X/y", root + "/Data/Misc/Strings.dat/X/y"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(ResolvePath(c.m_sIn), c.m_sOut) << c.m_sIn;
    EXPECT_EQ(ResolvePath(""), "");
}

TEST_F(FileSystemTest, RelativePathsResolveAgainstTheWorkingFolder)
{
    SWorkingFolderGuard guard;
    ASSERT_TRUE(SetWorkingFolder(m_dir.Path()));
    EXPECT_EQ(ResolvePath("data\\misc\\STRINGS.dat"), "Data/Misc/Strings.dat");
    EXPECT_TRUE(FileExists("DATA\\Misc\\strings.dat"));
    // The cache must not answer for another folder after the working folder changes.
    ASSERT_TRUE(SetWorkingFolder(m_dir / "Data"));
    EXPECT_EQ(ResolvePath("MISC/strings.dat"), "Misc/Strings.dat");
    EXPECT_EQ(ResolvePath("data/misc"), "data/misc");
}

TEST_F(FileSystemTest, ExactCaseWinsAndTheChoiceAmongFoldedNamesIsStable)
{
    m_dir.Write("Twin/a.txt", "lower");
    m_dir.Write("Twin/A.txt", "upper");
    EXPECT_EQ(ResolvePath(m_dir / "twin/a.txt"), m_dir / "Twin/a.txt");
    EXPECT_EQ(ResolvePath(m_dir / "twin/A.txt"), m_dir / "Twin/A.txt");
    EXPECT_EQ(ResolvePath(m_dir / "twin/a.TXT"), m_dir / "Twin/A.txt");
}

TEST_F(FileSystemTest, FileCreatedAfterALookupIsFound)
{
    // Both ways a cached listing can be out of date: the folder's time moved on since an old
    // listing, or (on a coarse file-system clock) the file came in the same tick as the listing
    // was read, so the folder's time did not change at all.
    for (bool bSameTick : {false, true})
    {
        SCOPED_TRACE(bSameTick ? "same tick" : "time moved on");
        const std::string name = bSameTick ? "SameTick" : "MovedOn";
        const std::string folder = m_dir / name;
        m_dir.Write(name + "/old.txt", "x");
        if (!bSameTick)
            AgeFolder(folder);
        EXPECT_EQ(ResolvePath(folder + "/OLD.txt"), folder + "/old.txt"); // the listing is cached now
        EXPECT_EQ(ResolvePath(folder + "/NEW.txt"), folder + "/NEW.txt");
        EXPECT_FALSE(FileExists(folder + "/NEW.txt"));

        struct stat before;
        ASSERT_EQ(stat(folder.c_str(), &before), 0);
        // Made behind the door's back, in another case.
        int fd = open((folder + "/new.TXT").c_str(), O_CREAT | O_WRONLY, 0666);
        ASSERT_GE(fd, 0);
        close(fd);
        if (bSameTick)
        {
            timespec times[2] = {before.st_atim, before.st_mtim};
            ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        }
        EXPECT_EQ(ResolvePath(folder + "/NEW.txt"), folder + "/new.TXT");
        EXPECT_TRUE(FileExists(folder + "/NEW.txt"));
    }
}

TEST_F(FileSystemTest, ExistenceOfFilesAndFolders)
{
    EXPECT_TRUE(FileExists(m_dir / "data/misc/strings.dat"));
    EXPECT_FALSE(FileExists(m_dir / "data/misc"));
    EXPECT_FALSE(FileExists(m_dir / "data/misc/none.dat"));
    EXPECT_TRUE(FolderExists(m_dir / "DATA\\MISC"));
    EXPECT_FALSE(FolderExists(m_dir / "data/misc/strings.dat"));
    EXPECT_EQ(GetFileSize(m_dir / "data/misc/STRINGS.dat"), 7);
    EXPECT_EQ(GetFileSize(m_dir / "data/misc"), -1);
    EXPECT_EQ(GetFileSize(m_dir / "nothing"), -1);
    // A mapping opens a name of another case and fails on a missing one.
    CFileMapping mapping;
    EXPECT_TRUE(mapping.Open(m_dir / "Data/Misc/STRINGS.dat"));
    EXPECT_FALSE(mapping.Open(m_dir / "Data/Misc/None.dat"));
    EXPECT_FALSE(mapping.Open(m_dir / "Data/None/Strings.dat"));
}

TEST_F(FileSystemTest, CreateFolderMakesParentsAndReusesExistingCase)
{
    EXPECT_TRUE(CreateFolder(m_dir / "data\\Saves\\New"));
    EXPECT_TRUE(FolderExists(m_dir / "Data/Saves/New"));
    EXPECT_TRUE(CreateFolder(m_dir / "DATA/saves/new")); // exists already
    EXPECT_TRUE(CreateFolder(m_dir / "Deep/er/and/deeper/"));
    EXPECT_TRUE(FolderExists(m_dir / "Deep/er/and/deeper"));
    // A file in the way.
    EXPECT_FALSE(CreateFolder(m_dir / "Data/Misc/Strings.dat/Sub"));
}

TEST_F(FileSystemTest, LongPathsWorkOrFailCleanly)
{
    // Well past the old 260- and 1024-character limits but within the system's own.
    std::string longPath = m_dir.Path();
    while (longPath.size() < 1500)
        longPath += "/" + std::string(100, 'f');
    ASSERT_TRUE(CreateFolder(longPath));
    FILE* pFile = OpenFile(longPath + "\\File.txt", "wb");
    ASSERT_NE(pFile, nullptr);
    fputs("long", pFile);
    fclose(pFile);
    EXPECT_EQ(GetFileSize(longPath + "/FILE.TXT"), 4);
    CFileMapping mapping;
    ASSERT_TRUE(mapping.Open(longPath + "/file.txt"));
    EXPECT_EQ(mapping.GetSize(), 4u);

    // Beyond what the system accepts: every call fails without harm.
    std::string tooLong = m_dir.Path();
    while (tooLong.size() < 70000)
        tooLong += "/" + std::string(200, 'g');
    EXPECT_FALSE(CreateFolder(tooLong));
    EXPECT_FALSE(FileExists(tooLong));
    EXPECT_EQ(OpenFile(tooLong + "/x", "wb"), nullptr);
    EXPECT_FALSE(mapping.Open(tooLong));
    EXPECT_TRUE(FindFiles(tooLong + "/*").empty());
}

TEST_F(FileSystemTest, DeleteAndMoveFiles)
{
    m_dir.Write("Saves/Quick1.sav", "one");
    m_dir.Write("Saves/Quick2.sav", "two");
    EXPECT_TRUE(MoveFile(m_dir / "saves/quick1.SAV", m_dir / "SAVES/QUICK2.sav")); // replaces the target
    EXPECT_FALSE(FileExists(m_dir / "Saves/Quick1.sav"));
    EXPECT_EQ(GetFileSize(m_dir / "Saves/Quick2.sav"), 3);
    EXPECT_EQ(FindFiles(m_dir / "saves/*").size(), 1u);
    EXPECT_FALSE(MoveFile(m_dir / "Saves/None.sav", m_dir / "Saves/Other.sav"));

    EXPECT_TRUE(DeleteFile(m_dir / "saves\\quick2.sav"));
    EXPECT_FALSE(FileExists(m_dir / "Saves/Quick2.sav"));
    EXPECT_FALSE(DeleteFile(m_dir / "saves\\quick2.sav"));
}

TEST_F(FileSystemTest, FindFilesMatchesPatternsWithoutCase)
{
    m_dir.Write("Saves/b.SAV", "bb");
    m_dir.Write("Saves/a.sav", "a");
    m_dir.Write("Saves/ab.sav", "ab");
    m_dir.Write("Saves/notes.txt", "n");
    m_dir.Write("Saves/README", "r");
    m_dir.Write("Saves/Old.sav/inner", "folder named like a save");
    timespec times[2] = {{1234567890, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (m_dir / "Saves/a.sav").c_str(), times, 0), 0);

    auto names = [](const std::vector<SFoundFile>& files)
    {
        std::string out;
        for (const SFoundFile& f : files)
            out += f.m_sName + (f.m_bFolder ? "/ " : " ");
        return out;
    };
    struct SCase
    {
        const char* m_pPattern;
        const char* m_pNames;
    } cases[] = {
        {"saves\\*.sav", "Old.sav/ a.sav ab.sav b.SAV "},
        {"SAVES/?.SAV", "a.sav b.SAV "},
        {"Saves/a*", "a.sav ab.sav "},
        {"Saves/*b*", "ab.sav b.SAV "},
        {"Saves/*.*", "Old.sav/ README a.sav ab.sav b.SAV notes.txt "},
        {"Saves/*", "Old.sav/ README a.sav ab.sav b.SAV notes.txt "},
        {"Saves/readme", "README "},
        {"Saves/*.dat", ""},
        {"Missing/*", ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(names(FindFiles(m_dir / c.m_pPattern)), c.m_pNames) << c.m_pPattern;

    std::vector<SFoundFile> files = FindFiles(m_dir / "saves/a.SAV");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].m_nLastWrite, 1234567890);
    EXPECT_EQ(files[0].m_nSize, 1u);
    EXPECT_FALSE(files[0].m_bFolder);
}

TEST_F(FileSystemTest, OpenFileCreatesInTheExistingFolderCase)
{
    FILE* pFile = OpenFile(m_dir / "DATA\\misc\\New.txt", "wb");
    ASSERT_NE(pFile, nullptr);
    fclose(pFile);
    struct stat st;
    EXPECT_EQ(stat((m_dir / "Data/Misc/New.txt").c_str(), &st), 0);
    EXPECT_EQ(OpenFile(m_dir / "data/misc/missing.txt", "rb"), nullptr);
    EXPECT_EQ(OpenFile(m_dir / "NoFolder/x.txt", "wb"), nullptr);
}

// A build tree makes a folder of its own for every source folder, "data" among them; the data
// tool then makes "Data" beside it. Whatever makes a path must not land in the build tree's folder.
TEST_F(FileSystemTest, CreatedPathsPassOverABuildTreesFolderOfAnotherCase)
{
    m_dir.Write("build/data/CMakeFiles/Makefile.cmake", "build tree");
    const std::string build = m_dir / "build";

    EXPECT_TRUE(CreateFolder(build + "/Data/Misc"));
    EXPECT_TRUE(std::filesystem::is_directory(build + "/Data/Misc"));
    EXPECT_FALSE(std::filesystem::exists(build + "/data/Misc"));

    std::filesystem::remove_all(build + "/Data");
    FILE* pFile = OpenFile(build + "/Data/.stamp", "wb");
    EXPECT_EQ(pFile, nullptr); // its folder is not there: nothing is written into "data" either
    EXPECT_FALSE(std::filesystem::exists(build + "/data/.stamp"));
    const int nFd = OpenDescriptor(build + "/Data", O_WRONLY | O_CREAT);
    ASSERT_GE(nFd, 0);
    close(nFd);
    EXPECT_TRUE(std::filesystem::is_regular_file(build + "/Data"));
    std::filesystem::remove(build + "/Data");
    m_dir.Write("build/from.txt", "x");
    EXPECT_TRUE(MoveFile(build + "/from.txt", build + "/Data"));
    EXPECT_TRUE(std::filesystem::is_regular_file(build + "/Data"));

    // Reading still finds files under another case there, and a data folder of another case is
    // still written into.
    std::filesystem::remove(build + "/Data");
    EXPECT_TRUE(FolderExists(build + "/DATA/cmakefiles"));
    EXPECT_TRUE(CreateFolder(m_dir / "DATA/Saves"));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "Data/Saves"));
}

TEST_F(FileSystemTest, AbsolutePathsFoldDotsAgainstTheWorkingFolder)
{
    SWorkingFolderGuard guard;
    ASSERT_TRUE(SetWorkingFolder(m_dir / "DATA/misc"));
    std::string cwd = GetWorkingFolder();
    EXPECT_EQ(GetAbsolutePath("strings.DAT"), cwd + "/Strings.dat");
    EXPECT_EQ(GetAbsolutePath("..\\textures\\.\\grass.tga"), m_dir / "Data/Textures/Grass.tga");
    EXPECT_EQ(GetAbsolutePath("/a/../../b//c/"), "/b/c/");
    EXPECT_FALSE(SetWorkingFolder(m_dir / "nowhere"));
}

// A redirected folder: what lies in it, reached by any spelling, is read and written in the
// target; a sibling whose name only starts the same, and the folder's parent, stay where they are.
TEST_F(FileSystemTest, ARedirectedFolderIsReadAndWrittenInItsTarget)
{
    SWorkingFolderGuard guard;
    CTempFolder target;
    // The working folder is named as the system names it, links followed.
    const std::string game = std::filesystem::canonical(m_dir.Path()).string();
    m_dir.Write("Saves/Shared.sav", "shared");
    target.Write("Own/Other.sav", "other");
    m_dir.Write("SavesOld/Kept.sav", "kept");
    RedirectFolder(game + "/Saves", target / "Own");
    ASSERT_TRUE(SetWorkingFolder(m_dir.Path()));

    EXPECT_FALSE(FileExists("Saves\\Shared.sav"));
    EXPECT_TRUE(FileExists("SavesOld/Kept.sav"));
    EXPECT_TRUE(FileExists("Data/Misc/../Misc/Strings.dat"));
    FILE* pFile = OpenFile("saves\\New.sav", "wb");
    RedirectFolder("", "");
    ASSERT_NE(pFile, nullptr);
    fclose(pFile);
    EXPECT_TRUE(std::filesystem::is_regular_file(target / "Own/New.sav"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "Saves/New.sav"));

    const struct
    {
        std::string m_sIn, m_sOut;
    } cases[] = {
        {"Saves/New.sav", target / "Own/New.sav"},
        {"./Data/../SAVES\\x\\y.sav", target / "Own/x/y.sav"},
        {game + "/Saves", target / "Own"},
        {"SavesOld/Kept.sav", "SavesOld/Kept.sav"},
        {"Data/Misc/Strings.dat", "Data/Misc/Strings.dat"},
    };
    RedirectFolder(game + "/Saves/", target / "Own");
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(c.m_sIn), c.m_sOut) << c.m_sIn;
    // Ended, or given a relative folder, nothing is redirected.
    RedirectFolder("Saves", target / "Own");
    EXPECT_EQ(ResolvePath("Saves/Shared.sav"), "Saves/Shared.sav");
    RedirectFolder("", "");
    EXPECT_TRUE(FileExists("Saves/Shared.sav"));
}

TEST(ExecutableFolder, HoldsTheRunningProgram)
{
    std::string folder = GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder[0], '/');
    EXPECT_NE(folder.back(), '/');
    EXPECT_TRUE(FileExists(folder + "/" + program_invocation_short_name));
}

TEST(FileMapping, MapsWholeFilesReadOnly)
{
    CTempFolder dir;
    dir.Write("Pack.res", std::string("\x01\x02\x00\x03", 4));
    dir.Write("Empty.bin", "");
    ASSERT_EQ(mkdir((dir / "Folder").c_str(), 0777), 0);

    CFileMapping mapping;
    EXPECT_FALSE(mapping.IsOpen());
    EXPECT_EQ(mapping.GetData(), nullptr);
    ASSERT_TRUE(mapping.Open(dir / "PACK.RES"));
    ASSERT_EQ(mapping.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(mapping.GetData(), "\x01\x02\x00\x03", 4), 0);

    // An empty file is open, with a readable pointer to zero bytes.
    ASSERT_TRUE(mapping.Open(dir / "empty.bin"));
    EXPECT_TRUE(mapping.IsOpen());
    EXPECT_EQ(mapping.GetSize(), 0u);
    ASSERT_NE(mapping.GetData(), nullptr);
    EXPECT_EQ(mapping.GetData()[0], 0);

    // A failed open leaves the object closed, not holding the previous file.
    EXPECT_FALSE(mapping.Open(dir / "missing.bin"));
    EXPECT_FALSE(mapping.IsOpen());
    EXPECT_EQ(mapping.GetSize(), 0u);
    EXPECT_FALSE(mapping.Open(dir / "Folder"));
    EXPECT_FALSE(mapping.Open(""));

    ASSERT_TRUE(mapping.Open(dir / "Pack.res"));
    CFileMapping moved(std::move(mapping));
    EXPECT_FALSE(mapping.IsOpen());
    ASSERT_TRUE(moved.IsOpen());
    EXPECT_EQ(moved.GetData()[3], 3);
    moved.Close();
    EXPECT_FALSE(moved.IsOpen());
    moved.Close(); // twice is harmless
}

} // namespace
