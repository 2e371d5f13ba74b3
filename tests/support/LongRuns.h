#pragma once

// Whole games of many minutes check what the game does over time (an economy that goes on, a war
// that a resumed save plays on exactly): the normal build runs them every time. Under the sanitizers
// the instrumented game runs several times slower and each would take minutes, while the short runs
// of the same suites already take every one of their paths through the sanitizers; there they run
// only when CASTELON_LONG_RUNS=1 is set.

// False in a sanitized build unless CASTELON_LONG_RUNS=1; true everywhere else.
bool LongGameRunsAreWanted();

// The reason a skipped long run gives.
inline constexpr const char* kLongGameRunSkipped =
    "a long game run: the normal build runs it, a sanitized one only with CASTELON_LONG_RUNS=1";
