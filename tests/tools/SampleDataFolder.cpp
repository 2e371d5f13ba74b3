#include "SampleDataFolder.h"

// The build folder's path is compiled into this file alone, so that the other test files compile to
// the same objects wherever the checkout lies (the compile cache reuses them).
std::string SampleDataFolder()
{
    return CASTELON_TEST_DATA_DIR;
}
