// The main of every test executable: GoogleTest's own, with two additions.
// - Each run gets a temporary folder of its own (TMPDIR and TEST_TMPDIR, which GoogleTest's TempDir() and
//   std::filesystem::temp_directory_path() both read), removed at the end: CTest runs the suites
//   of one executable as parallel processes, and fixed file names under a shared /tmp let one
//   suite read another's half-written file.
// - A run in which every selected test skipped itself (the soak without CASTELON_SOAK, the picture
//   tests without an OpenGL driver) ends with SKIPPED_EXIT_CODE, which CTest shows as skipped
//   instead of passed (cmake/ListTestSuites.cmake sets SKIP_RETURN_CODE to it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{
// The exit code automake's test harness gave the same meaning.
constexpr int SKIPPED_EXIT_CODE = 77;

// A fresh folder under the inherited temporary folder, made the process's own; empty if none could
// be made (the tests then share the inherited one, as before).
std::string MakeOwnTempFolder()
{
    const char* pszParent = std::getenv("TMPDIR");
    std::string sTemplate = std::string(pszParent != nullptr && *pszParent != '\0' ? pszParent : "/tmp") +
                            "/castelon-test-XXXXXX";
    std::vector<char> aName(sTemplate.begin(), sTemplate.end());
    aName.push_back('\0');
    if (mkdtemp(aName.data()) == nullptr)
        return {};
    const std::string sFolder(aName.data());
    setenv("TMPDIR", sFolder.c_str(), 1);
    setenv("TEST_TMPDIR", sFolder.c_str(), 1);
    return sFolder;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string sTempFolder = MakeOwnTempFolder();
    ::testing::InitGoogleTest(&argc, argv);
    const int nResult = RUN_ALL_TESTS();
    if (!sTempFolder.empty())
    {
        std::error_code error;
        std::filesystem::remove_all(sTempFolder, error);
    }
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (nResult == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0)
        return SKIPPED_EXIT_CODE;
    return nResult;
}
