#!/usr/bin/env bash
# Two game processes play one network game over loopback, headless on the null device: a host
# ("-host", player 0) and a client ("-connect 127.0.0.1", player 1) meet by the quick start
# ("Debug/StartMP" 1) in the skirmish area. Once the host's game time reaches the given seconds it
# stops its clock, and 3 s later writes a digest of its units and ends; the client writes its own
# when the host has gone. Fails unless both entered the area and ended, and every unit of the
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

fail() {
  echo "netplay: $*"
  for side in host client; do
    [ -f "$WORK/$side.log" ] && { echo "  $side:"; tail -n 15 "$WORK/$side.log" | sed 's/^/  | /'; }
  done
  exit 1
}

# One side's settings folder: the sample data's, the quick start, loopback only.
prepare() {
  local config="$WORK/$1"
  mkdir -p "$config"
  XDG_CONFIG_HOME="$config" "$BUILD/tools/castelon-setup" "$BUILD" --menu >/dev/null
  printf '%s\n' 'key "Software\Tarvel\Castelon\Debug"' 'dword "StartMP" 1' "sz \"StartArea\" \"$AREA\"" \
    'sz "CreateUnit" ""' 'key "Software\Tarvel\Castelon\Net"' "dword \"Port\" $PORT" \
    'sz "BroadcastAddress" "127.255.255.255"' 'key "Software\Tarvel\Castelon\Show"' 'dword "Video" 0' \
    >>"$config/Tarvel/Castelon/Settings.txt"
}

# Starts one side in the background: $1 host or client, then its arguments.
start() {
  local side="$1"
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$WORK/$side" CASTELON_NULL_DEVICE=1 \
    CASTELON_NET_DIGEST="$WORK/$side.digest" CASTELON_NET_DIGEST_AT="$PLAY" \
    "$BUILD/castelon" "$@" >"$WORK/$side.log" 2>&1 &
}

prepare host
prepare client
start host -host -name Alice
HOST=$!
sleep 1
start client -connect 127.0.0.1 -name Bob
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
for side in host client; do
  grep -q "Menu screen: LobbyScreen" "$WORK/$side.log" || fail "the $side never showed the lobby"
  grep -q "Area entered: $AREA" "$WORK/$side.log" || fail "the $side never entered the area"
  [ -s "$WORK/$side.digest" ] || fail "the $side wrote no digest"
  if [ -n "${CASTELON_NET_GAME_OVER:-}" ]; then
    grep -q "Network: game over" "$WORK/$side.log" || fail "the $side never showed the statistics"
  fi
done

python3 - "$WORK/host.digest" "$WORK/client.digest" <<'PY' || fail "the client's world differs from the host's"
import sys

def read(path):
    units = {}
    for line in open(path):
        uid, kind, owner, hp, x, y = line.split()
        units[uid] = (kind, int(owner), float(hp), float(x), float(y))
    return units

host, client = read(sys.argv[1]), read(sys.argv[2])
wrong = []
for uid, (kind, owner, hp, x, y) in sorted(host.items()):
    mirror = client.get(uid)
    if mirror is None:
        wrong.append(f"{uid} {kind} of player {owner}: not on the client")
    elif mirror[:2] != (kind, owner) or abs(mirror[2] - hp) > 0.5 or abs(mirror[3] - x) > 1 or abs(mirror[4] - y) > 1:
        wrong.append(f"{uid}: host {kind} {owner} {hp} ({x}, {y}), client {mirror}")
owners = sorted({owner for _, owner, *_ in host.values()})
print(f"netplay: host {len(host)} units (players {owners}), client {len(client)}; {len(wrong)} differ")
for line in wrong[:20]:
    print("  " + line)
sys.exit(1 if wrong or not host else 0)
PY
echo "netplay: both sides saw the same world after $PLAY s"
