#!/usr/bin/env bash
# Configures and builds the one instrumented build folder (build-asan/ unless named): clang with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage. It holds both the sanitized
# tests (scripts/test.sh --sanitize) and the fuzz targets (scripts/fuzz.sh).
#   scripts/build-sanitized.sh [build-dir] [target...]     (every target when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-asan}"
shift || true
# A folder configured by another compiler (the sanitized build was once gcc's) is configured afresh:
# CMake cannot change the compiler of a configured folder.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
  echo "build-sanitized: $dir was configured with another compiler; configuring it for clang"
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# Debug keeps the assertions; -O1 (the sanitizers' usual level) runs the started games of the tests
# several times faster than -O0 (test code itself stays unoptimised, castelon_test_code_options).
# Line tables are all a sanitizer's report needs, and build and link in much less time than full
# debug information.
CC=clang CXX=clang++ CASTELON_TARGETS="$*" bash scripts/build.sh "$dir" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCASTELON_FUZZ=ON -DCASTELON_SANITIZE=ON -DCASTELON_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -O1" "-DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -O1" \
  "-DCASTELON_SAMPLE_DATA_FROM=$(bash scripts/sample-data-dir.sh)"
