#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# CASTELON_BUILD_TARGETS names the targets to build (default: all); CASTELON_JOBS the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="${1:-build}"; shift || true
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "$@"
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
targets=()
for t in ${CASTELON_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"${CASTELON_JOBS:-$(nproc)}" "${targets[@]}"
