#!/usr/bin/env bash
# The run command: installs what is missing, builds, makes the sample data, records the
# installation in the user's settings and starts the game. Without a display the game runs
# 300 frames on the off-screen driver and ends by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what this command runs: the game, the data tool, the setup tool and the sample data (the
# tests and benchmarks are scripts/test.sh's).
CASTELON_TARGETS="castelon castelon-data castelon-setup sample_data" bash scripts/build.sh build
./build/tools/castelon-setup build --sample-scene
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/castelon -frames 300
fi
exec ./build/castelon
