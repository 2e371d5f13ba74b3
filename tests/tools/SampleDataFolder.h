#pragma once

// The sample Data folder the data tool made in the build folder, for the tests of the data tool.

#include <string>

std::string SampleDataFolder();
