#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ in the instrumented clang build (build-asan/, shared with
# scripts/test.sh --sanitize) and runs each for a fixed time.
#   scripts/fuzz.sh [seconds-per-target] [target...]      (default 60 s, every target)
#   scripts/fuzz.sh --by-change [touched-seconds] [other-seconds]   (default 10 and 2; .ci/run)
#   FUZZ_JOBS=N runs N targets at once (default 1); FUZZ_BUILD_DIR another build folder;
#   FUZZ_BUILD_JOBS=N at most N compile jobs; FUZZ_NO_BUILD=1 skips the build; FUZZ_DRY_RUN=1 prints
#   each target's seconds and runs nothing.
# --by-change gives the longer time to the targets a change may reach and the shorter to the rest.
# The change is `git diff --name-only` against the merge base with origin/main (HEAD~1 when there is
# no origin/main), working tree included. A target reaches the src/ folders whose headers its
# fuzz/fuzz_<name>.cpp includes, and its own source and fuzz/corpus/<name>/. A change only to tests
# (tests/support/ apart), benchmarks, scripts other than this one, .ci/ or Markdown reaches no target;
# a change anywhere else (fuzz/ set-ups, tests/support/, CMake files, data/, tools/), or no base to
# compare with, reaches every target.
# Each target starts from a fresh corpus in a temporary folder: its seeds and regression inputs of
# fuzz/corpus/<name>/, the sample data files it reads (small ones), and the seeds it makes itself.
# Any finding (crash, hang past 10 s, leak, memory past 2 GB) fails the run; the input is kept as
# <build-dir>/findings/<name>/crash-* and the log beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
by_change=""
if [ "${1:-}" = "--by-change" ]; then
  by_change=1
  touched_seconds="${2:-10}"
  other_seconds="${3:-2}"
  set --
  seconds=$touched_seconds
else
  seconds="${1:-60}"
  shift || true
fi
dir="${FUZZ_BUILD_DIR:-build-asan}"

# FUZZ_NO_BUILD=1 runs the targets as built: a rebuild remakes the sample data, which targets that
# are running elsewhere read.
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  CASTELON_JOBS="${FUZZ_BUILD_JOBS:-${CASTELON_JOBS:-$(nproc)}}" bash scripts/build-sanitized.sh "$dir" fuzz_targets
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

# The seconds of each target (the same for all unless --by-change).
declare -A target_seconds
for name in "${targets[@]}"; do target_seconds[$name]=$seconds; done
if [ -n "$by_change" ]; then
  base=""
  if git rev-parse -q --verify origin/main >/dev/null; then
    base=$(git merge-base HEAD origin/main 2>/dev/null || true)
  elif git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  fi
  everything=""
  declare -A touched_folders touched_targets
  if [ -z "$base" ]; then
    everything="no base to compare with"
  else
    while IFS= read -r path; do
      case "$path" in
        src/Main.cpp) touched_folders[app]=1 ;;
        src/*/*) folder=${path#src/}; touched_folders[${folder%%/*}]=1 ;;
        fuzz/fuzz_*.cpp) name=${path#fuzz/}; touched_targets[${name%.cpp}]=1 ;;
        fuzz/corpus/*/*) name=${path#fuzz/corpus/}; touched_targets[${name%%/*}]=1 ;;
        scripts/fuzz.sh | tests/support/*) everything=${everything:-$path} ;;
        tests/* | bench/* | scripts/* | .ci/* | *.md | .clang-format | .clang-tidy | .gitignore) ;;
        *) everything=${everything:-$path} ;;
      esac
    done < <(git diff --name-only "$base")
  fi
  if [ -n "$everything" ]; then
    echo "fuzz: every target ${touched_seconds}s ($everything)"
  else
    folders="${!touched_folders[*]}"
    echo "fuzz: changed src/ folders since ${base:0:12}: ${folders:-none}; ${touched_seconds}s for the targets that include them, ${other_seconds}s for the rest"
  fi
  long=()
  short=()
  for name in "${targets[@]}"; do
    reached="$everything"
    if [ -z "$reached" ] && [ -n "${touched_targets[$name]:-}" ]; then reached=1; fi
    if [ -z "$reached" ]; then
      for folder in $(grep -ho '^#include "[a-z]*/' "fuzz/$name.cpp" 2>/dev/null | sed 's/^#include "//; s/\/$//' | sort -u); do
        if [ -d "src/$folder" ] && [ -n "${touched_folders[$folder]:-}" ]; then reached=1; fi
      done
    fi
    if [ -n "$reached" ]; then
      target_seconds[$name]=$touched_seconds
      long+=("$name")
    else
      target_seconds[$name]=$other_seconds
      short+=("$name")
    fi
  done
  # The long runs first, so that two runners end close together.
  targets=("${long[@]}" "${short[@]}")
fi
if [ -n "${FUZZ_DRY_RUN:-}" ]; then
  for name in "${targets[@]}"; do echo "$name ${target_seconds[$name]}s"; done
  exit 0
fi

# Sample files each target starts from, besides fuzz/corpus/<name>/ (paths under the Data folder).
sample_files() {
  case "$1" in
    fuzz_tga) echo Misc/Sample-HM.tga Areas/CastelonTest/CastelonTest-HM.tga ;;
    fuzz_resource_pack) echo Textures.res Geometry.res ;;
    fuzz_text_tree) echo Misc/Sample.dat Misc/UnitDescription.dat Misc/FilterDescription.dat Misc/Strings.dat Misc/Strings_Unicode.dat ;;
    fuzz_param_file) echo Fires/Sample.fir Areas/CastelonTest/CastelonTest.are Misc/SampleScrambled.dat ;;
    fuzz_fir) echo Fires/Fire/CampFire.fir Fires/Fire/Sparks.fir Fires/Test/Prewarm.fir Fires/Test/Empty.fir Fires/System/Speech.fir Fires/Test/Explosion.fir Fires/Test/Storm.fir Fires/Test/Strike.fir ;;
    fuzz_terramorph_tga) echo Fires/Terramorph/Bump.tga Fires/Terramorph/Crater.tga Fires/Terramorph/CraterColor.tga ;;
    fuzz_fires_list) echo Misc/Fires.dat ;;
    fuzz_string_table) echo Misc/Strings.dat Misc/Strings_Unicode.dat ;;
    fuzz_unit_table) echo Misc/UnitDescription.dat ;;
    fuzz_upgrade_table) echo Misc/UpgradeDescription.dat ;;
    fuzz_force_table) echo Misc/Force.dat ;;
    fuzz_ai_description) echo Misc/AIDescription.dat ;;
    fuzz_bounds_file) echo Misc/Bounds.bin ;;
    fuzz_etl) echo Misc/TilesMinimal.etl Misc/Tiles12.etl Misc/Tiles16.etl ;;
    fuzz_light) echo Misc/LightMinimal.light Areas/TestHills/TestHills.light ;;
    fuzz_settings_file) ;;
    fuzz_script_source) echo Scripts/Samples/Language.dsc Scripts/Samples/LanguageScrambled.dsc Scripts/Samples/Errors.dsc Scripts/Samples/Loop.dsc ;;
    fuzz_wav) echo Sounds/FX/Sound/Boom.wav Sounds/FX/Sound/Crackle.wav Sounds/Speech/Test.wav ;;
    fuzz_media_decoder) echo Sounds/Music/Ambiance/Wind.mp3 Video/English/Intro.avi ;;
    *) ;;
  esac
}

# The longest input of a target. Saved games run to megabytes: cut at the usual limit, their seeds
# would be refused before the world's sections and the objects' records.
max_len() {
  case "$1" in
    fuzz_saved_game) echo 16777216 ;;
    *) echo 65536 ;;
  esac
}

work=$(mktemp -d "${TMPDIR:-/tmp}/castelon-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/findings"

run_target() {
  local name=$1
  local seconds=${target_seconds[$1]}
  local exe="$dir/fuzz/$name"
  local corpus="$work/$name/corpus" tmp="$work/$name/tmp" out="$PWD/$dir/findings/$name"
  mkdir -p "$corpus" "$tmp" "$out"
  rm -f "$out"/crash-* "$out"/leak-* "$out"/timeout-* "$out"/oom-*
  if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$corpus/"; fi
  local f
  for f in $(sample_files "$name"); do
    if [ -f "$dir/Data/$f" ]; then cp "$dir/Data/$f" "$corpus/sample-$(echo "$f" | tr '/' '_')"; fi
  done
  # Texture pack entries and geometry pack entries are extracted by the targets' own seeds
  # (CASTELON_FUZZ_SEEDS) where the target needs them.
  local rc=0
  TMPDIR="$tmp" CASTELON_FUZZ_SEEDS="$corpus" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:intercept_tls_get_addr=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$exe" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048 \
      -max_len="$(max_len "$name")" -artifact_prefix="$out/" -print_final_stats=1 \
      >"$out/log.txt" 2>&1 || rc=$?
  local execs size
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/log.txt" | grep -o '[0-9]*$' || echo "?")
  size=$(find "$corpus" -type f | wc -l)
  if [ $rc -ne 0 ] || ls "$out" | grep -qE '^(crash|leak|timeout|oom)-'; then
    echo "FINDING $name: exit $rc, see $out/log.txt"
    ls "$out" | grep -E '^(crash|leak|timeout|oom)-' | sed "s|^|  $out/|" || true
    return 1
  fi
  echo "ok $name: ${seconds}s, $execs executions, corpus $size files"
}

jobs="${FUZZ_JOBS:-1}"
failed=0
pids=()
names=()
for name in "${targets[@]}"; do
  if [ ! -x "$dir/fuzz/$name" ]; then echo "no such fuzz target: $name"; failed=1; continue; fi
  run_target "$name" &
  pids+=($!)
  names+=("$name")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
