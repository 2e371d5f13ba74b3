#!/usr/bin/env bash
# Two game processes play one network game over loopback, headless on the null device: a host
# ("-host", player 0) and a client ("-connect 127.0.0.1", player 1) meet by the quick start
# ("Debug/StartMP" 1) in the skirmish area. Once the host's game time reaches the given seconds it
# stops its clock; once 3 s have passed, the client has confirmed every guaranteed message and no unit
# has changed for 2.5 s, it writes a digest of its units, and ends 2.5 s later; the client writes its
# own when the host has gone. Fails unless both entered the area and ended, and every unit of the
# host is on the client with its type, owner and hit points, within 1 world unit of its place.
#
#   scripts/netplay.sh [build-dir] [seconds]     (default build/ and 600 s of game time)
#   CASTELON_NET_PORT=N                          the host's port (default 24790)
#   CASTELON_NET_AREA=name                       the area the host chooses (default CastelonSkirmish)
#   CASTELON_NET_GAME_OVER=1                     also fails unless the game ended on both sides with
#                                                the statistics (the CastelonTest battle ends at 120 s)
#   CASTELON_NET_KEEP=folder                     keeps both logs and digests there
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
PLAY="${2:-600}"
PORT="${CASTELON_NET_PORT:-24790}"
AREA="${CASTELON_NET_AREA:-CastelonSkirmish}"
BUILD="$(cd "$BUILD" && pwd)"
[ -x "$BUILD/castelon" ] || { echo "netplay: $BUILD/castelon is missing (scripts/build.sh)"; exit 1; }
WORK="$(mktemp -d)"
HOST="" CLIENT=""
cleanup() {
  for pid in $HOST $CLIENT; do kill -9 "$pid" 2>/dev/null || true; done
  [ -z "${CASTELON_NET_KEEP:-}" ] || cp "$WORK"/*.digest "$WORK"/*.log "$CASTELON_NET_KEEP"/ 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

. scripts/netgame.sh

fail() {
  echo "netplay: $*"
  netgame_tails "$WORK"
  exit 1
}

netgame_prepare "$BUILD" "$WORK" host "$PORT" "$AREA"
netgame_prepare "$BUILD" "$WORK" client "$PORT" "$AREA"
netgame_start "$BUILD" "$WORK" host "$PLAY" -host -name Alice
HOST=$!
sleep 1
netgame_start "$BUILD" "$WORK" client "$PLAY" -connect 127.0.0.1 -name Bob
CLIENT=$!

# Both end by themselves once the digests are written; a hang is a failure.
deadline=$((SECONDS + PLAY + 180))
for pid in $HOST $CLIENT; do
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the game did not end within $((PLAY + 180)) s"
    sleep 1
  done
done
wait "$HOST" || fail "the host ended with an error"
wait "$CLIENT" || fail "the client ended with an error"
HOST="" CLIENT=""
why=$(netgame_check_ended "$WORK" "$AREA") || fail "$why"
for side in host client; do
  grep -q "Menu screen: LobbyScreen" "$WORK/$side.log" || fail "the $side never showed the lobby"
  if [ -n "${CASTELON_NET_GAME_OVER:-}" ]; then
    grep -q "Network: game over" "$WORK/$side.log" || fail "the $side never showed the statistics"
  fi
done
netgame_compare netplay "$WORK/host.digest" "$WORK/client.digest" || fail "the client's world differs from the host's"
echo "netplay: both sides saw the same world after $PLAY s"
