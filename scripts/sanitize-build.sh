#!/usr/bin/env bash
# Configures and builds the sanitizer build: clang, AddressSanitizer + UndefinedBehaviorSanitizer, the
# fuzzer's coverage in every library, and both the tests and the fuzz targets on one compile of the game.
#   scripts/sanitize-build.sh [build-dir] [target...]      (default build-asan/, every target)
# scripts/test.sh --sanitize runs its tests and scripts/fuzz.sh its fuzz targets (fuzz_targets alone).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-asan}"
shift || true
# A folder configured earlier with another compiler (gcc cannot build the fuzz targets) starts afresh.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$dir/CMakeCache.txt"; then
  echo "sanitize-build: $dir was configured with another compiler; configuring it afresh with clang"
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# Debug keeps the assertions, in the fuzz targets too; -O1 (the sanitizers' usual level) runs the
# started games of the tests several times faster than -O0. Test code itself stays unoptimised
# (castelon_test_code_options).
CC=clang CXX=clang++ CASTELON_BUILD_TARGETS="$*" bash scripts/build.sh "$dir" \
  -DCASTELON_SANITIZE=ON -DCASTELON_FUZZ=ON -DCASTELON_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" "-DCMAKE_C_FLAGS_DEBUG=-g -O1" \
  "-DCASTELON_SAMPLE_DATA_FROM=$(bash scripts/sample-data-dir.sh)"
