/*
 * Detects AddressSanitizer at compile time and, only in such a build, lets an environment variable
 * decide whether the long runs go ahead.
 */
#include "support/LongRuns.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr bool IsSanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}
} // namespace

bool LongGameRunsAreWanted()
{
    if (!IsSanitizedBuild())
        return true;
    const char* pszWanted = std::getenv("CASTELON_LONG_RUNS");
    // The match is exact: "0", "true" or an empty value leaves the long runs off.
    return pszWanted != nullptr && std::strcmp(pszWanted, "1") == 0;
}
