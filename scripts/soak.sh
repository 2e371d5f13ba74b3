#!/usr/bin/env bash
# The skirmish soak: two computer players play up to thirty minutes of game headless on the null
# device with a fixed 0.1 s step, three times (whole; the seed again, saved at the half of the game;
# resumed from that save). The game ends, and each run stops, at the end of the minute in which a
# side lost its last building. It fails unless the three end states save to the same bytes, each
# side trained soldiers, raised pieces of its planned fortress and sent its Attacker out on an
# assault, and in every ten game minutes each side gathered resources and lost units; it prints the
# counts, a table of both sides for every game minute (resources, gathered, workers, soldiers,
# buildings, losses), the CPU time and the mean and worst step, and ends with the line
# "winner: player N at minute M" or "no winner in N minutes". A test before it plays the local
# player's camp, left idle, for fifteen minutes at each difficulty and prints when the computer
# came and when the camp fell.
#   scripts/soak.sh [build-dir]      (default build/; built first when missing)
#   CASTELON_SOAK_VERBOSE=1          also prints both sides' state every game minute
#   CASTELON_SOAK_MINUTES=N          plays N game minutes (2 to 30) in place of thirty
# The suite (app:SkirmishSoak) is skipped by the normal test run; it takes about half a minute
# in a release build.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
if [ ! -x "$dir/tests/test_app" ]; then
  bash scripts/build.sh "$dir"
fi
export XDG_CONFIG_HOME="$PWD/$dir/test-config"
mkdir -p "$XDG_CONFIG_HOME"
CASTELON_SOAK=1 "$dir/tests/test_app" --gtest_filter='SkirmishSoak.*'
