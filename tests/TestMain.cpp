// The main of every test executable: GoogleTest's own, except that a run in which every selected
// test skipped itself (the soak without CASTELON_SOAK, the picture tests without an OpenGL driver)
// ends with SKIPPED_EXIT_CODE, which CTest shows as skipped instead of passed
// (cmake/ListTestSuites.cmake sets SKIP_RETURN_CODE to it).

#include <gtest/gtest.h>

namespace
{
// The exit code automake's test harness gave the same meaning.
constexpr int SKIPPED_EXIT_CODE = 77;
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int nResult = RUN_ALL_TESTS();
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    if (nResult == 0 && unit.successful_test_count() == 0 && unit.skipped_test_count() > 0)
        return SKIPPED_EXIT_CODE;
    return nResult;
}
