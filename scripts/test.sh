#!/usr/bin/env bash
# The test command: installs what is missing, builds and runs every test.
#   scripts/test.sh            normal build in build/
#   scripts/test.sh --sanitize AddressSanitizer + UBSan clang build in build-asan/ (benchmarks off; the
#                              fuzz targets of scripts/fuzz.sh are built there too)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  # The instrumented clang build, which also holds the fuzz targets (benchmarks off).
  bash scripts/build-sanitized.sh "$dir"
  # intercept_tls_get_addr=0: the sanitizer runtime's __tls_get_addr hook can mistake a malloc'd
  # thread-local block (Mesa's render threads have them) for an old glibc header, and the leak
  # checker's tracer then dies at exit with "Tracer caught signal 11" after the test has passed.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  # Leaks that the OpenGL driver and D-Bus keep inside their own libraries (never ours).
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0"
else
  dir=build
  bash scripts/build.sh "$dir"
fi
# Tests isolate their settings: never touch the user's own configuration.
export XDG_CONFIG_HOME="$PWD/$dir/test-config"
mkdir -p "$XDG_CONFIG_HOME"
# A suite runs in one process (cmake/TestSuites.cmake): the limit is for a whole suite, which under
# the sanitizers on a small machine can take minutes.
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)" --timeout 1200
# The front end walked as a player would, in a window on a virtual screen (the normal build only:
# the instrumented game is too slow to load an area within the walk's waits).
if [ "$dir" = build ]; then
  bash scripts/menu-walk.sh "$dir"
fi
