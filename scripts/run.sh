#!/usr/bin/env bash
# The run command: installs what is missing, builds, makes the sample data, records the
# installation in the user's settings and starts the game.
#
#   scripts/run.sh           on a display: the main menu, in a window
#   scripts/run.sh --scene   straight into the sample area with a walking unit under the camera
#
# Without a display the game runs 300 frames of the sample scene on the off-screen driver and ends
# by itself.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --scene) ;;
  *) echo "usage: scripts/run.sh [--scene]" >&2; exit 2 ;;
esac
# Only what this command runs: the game, the data tool, the setup tool and the sample data (the
# tests and benchmarks are scripts/test.sh's).
CASTELON_TARGETS="castelon castelon-data castelon-setup sample_data" bash scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  ./build/tools/castelon-setup build --scene
  echo "run: the game is built; no display, so it runs 300 frames of the sample scene off screen"
  exec ./build/castelon -frames 300
fi
if [ "${1:-}" = --scene ]; then
  ./build/tools/castelon-setup build --scene
  echo "run: the game is built; starting it in the sample scene"
else
  ./build/tools/castelon-setup build --menu
  echo "run: the game is built; starting it in its main menu"
fi
exec ./build/castelon
