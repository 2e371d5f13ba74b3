#!/usr/bin/env bash
# Configures and builds one build folder. Usage: scripts/build.sh [build-dir] [extra cmake args...]
#   CASTELON_JOBS=N          at most N compile jobs (all cores by default)
#   CASTELON_WERROR=ON       a warning in src/ fails the build (.ci/run sets it)
#   CASTELON_TARGETS="a b"   builds only those targets (and what they need); everything by default
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="${1:-build}"; shift || true
# The compile cache keys on paths relative to the checkout, so that a checkout in another folder (a
# fresh clone, CI's) reuses what this one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
werror="-DCASTELON_WERROR=${CASTELON_WERROR:-OFF}"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${generator[@]}" "$werror" "$@"
else
  cmake -S . -B "$dir" "$werror" "$@" >/dev/null
fi
targets=()
for t in ${CASTELON_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j"${CASTELON_JOBS:-$(nproc)}" "${targets[@]}"
