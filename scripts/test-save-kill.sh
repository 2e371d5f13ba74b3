#!/usr/bin/env bash
# A save killed at any moment leaves only whole saves: starts the built game on the skirmish area in
# a window on a virtual X screen, quick-saves (F6) and kills the program (SIGKILL) at a random moment
# within the time a save was measured to take, for a number of rounds. Every start after a kill
# checks each "Saves/*.sav" file's header and quick-loads (F9) the newest quick save, which must
# load. The build's own quick saves are put aside for the run and back afterwards.
#
#   scripts/test-save-kill.sh [build-folder] [rounds]      (20 rounds by default; about 1 s... 1 min each)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="$(cd "${1:-build}" && pwd)"
ROUNDS="${2:-20}"
for tool in xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null || { echo "test-save-kill: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

if [ "${SAVE_KILL_INNER:-}" != 1 ]; then
  KEEP="$(mktemp -d)"
  mkdir -p "$BUILD/Saves"
  find "$BUILD/Saves" -maxdepth 1 -iname 'Quicksave*' -exec mv {} "$KEEP/" \;
  status=0
  SAVE_KILL_INNER=1 xvfb-run -a -s "-screen 0 800x600x24" "$0" "$BUILD" "$ROUNDS" || status=$?
  find "$BUILD/Saves" -maxdepth 1 -iname 'Quicksave*' -delete
  find "$KEEP" -mindepth 1 -maxdepth 1 -exec mv {} "$BUILD/Saves/" \;
  rmdir "$KEEP"
  exit "$status"
fi

export XDG_CONFIG_HOME
XDG_CONFIG_HOME="$(mktemp -d)"
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
"$BUILD/tools/castelon-setup" "$BUILD" --scene >/dev/null
printf 'key "Software\\Tarvel\\Castelon\\Debug"\nsz "StartArea" "CastelonSkirmish"\nsz "CreateUnit" ""\nkey "Software\\Tarvel\\Castelon\\Show"\ndword "Video" 0\n' \
  >>"$XDG_CONFIG_HOME/Tarvel/Castelon/Settings.txt"
LOG="$(mktemp)"
GAME=

fail() {
  echo "test-save-kill: $*"
  [ -z "$GAME" ] || kill -9 "$GAME" 2>/dev/null || true
  tail -n 20 "$LOG" | sed 's/^/  | /'
  exit 1
}
start() {
  : >"$LOG"
  "$BUILD/castelon" >"$LOG" 2>&1 &
  GAME=$!
  await "Area entered: CastelonSkirmish" 1 120
  sleep 2
  # The window may take a moment to be found by its process.
  local window="" tries=0
  while [ -z "$window" ] && [ "$tries" -lt 50 ]; do
    window="$(xdotool search --onlyvisible --pid "$GAME" 2>/dev/null | head -n 1 || true)"
    [ -n "$window" ] || sleep 0.2
    tries=$((tries + 1))
  done
  [ -n "$window" ] || fail "no window"
  xdotool mousemove --window "$window" 400 200 click 1 || fail "xdotool could not reach the window"
}
key() { xdotool key "$1" || fail "xdotool could not press $1"; }
# Waits until the log holds the line $2 times, at most $3 s.
await() {
  local line="$1" count="${2:-1}" limit="${3:-60}" begin=$SECONDS
  while [ "$(grep -cF -- "$line" "$LOG" || true)" -lt "$count" ]; do
    kill -0 "$GAME" 2>/dev/null || fail "the game ended before \"$line\""
    [ $((SECONDS - begin)) -lt "$limit" ] || fail "no \"$line\" within $limit s"
    sleep 0.05
  done
}
# Every listed saved game starts with the version, the "CApp1" marker and the header's magic word,
# and holds at least the header block.
check_saves() {
  python3 - "$BUILD/Saves" <<'PY' || fail "a listed save is not whole"
import os, struct, sys
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if not name.lower().endswith(".sav"):
        continue
    data = open(os.path.join(folder, name), "rb").read(12)
    size = os.path.getsize(os.path.join(folder, name))
    if len(data) < 12 or struct.unpack("<I", data[8:12])[0] != 0x20030926 or size < 12 + 323600:
        print("test-save-kill: broken save", name)
        sys.exit(1)
PY
}
now_ms() { date +%s%3N; }

# The save's time, measured once on a whole save.
start
begin=$(now_ms)
key F6
await "Game saved: Saves/Quicksave1.sav" 1 60
SAVE_MS=$(( $(now_ms) - begin ))
kill -9 "$GAME" 2>/dev/null || true
wait "$GAME" 2>/dev/null || true
echo "test-save-kill: a quick save takes $SAVE_MS ms from its key"

for round in $(seq 1 "$ROUNDS"); do
  check_saves
  start
  # The newest quick save loads.
  key F9
  await "Game loaded: Saves/Quicksave1.sav" 1 60
  sleep 1
  delay=$(( RANDOM % (SAVE_MS + 1) ))
  key F6
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  # A game that ended by itself before the kill is a fault of its own.
  kill -9 "$GAME" 2>/dev/null || fail "the game ended by itself during the save"
  wait "$GAME" 2>/dev/null || true
  GAME=
  echo "test-save-kill: round $round: killed $delay ms after the key"
done
check_saves
echo "test-save-kill: $ROUNDS rounds passed"
