#pragma once

// Seeds of the AI table targets: the sample table as it ships and its scrambled ("==") form, so
// that both readers of a text tree are reached from the start.

#include "FuzzSupport.h"
#include "core/Scramble.h"

#include <string>

namespace Fuzz
{

inline void AddTableSeeds(const char* pszSamplePath, const char* pszName)
{
    std::string sText = ReadFile(pszSamplePath);
    if (sText.empty())
        return;
    AddSeed((std::string(pszName) + "-plain").c_str(), sText);
    ScrambleData(sText.data(), sText.size());
    sText.insert(0, SCRAMBLED_FILE_MARKER);
    AddSeed((std::string(pszName) + "-scrambled").c_str(), sText);
}

} // namespace Fuzz
