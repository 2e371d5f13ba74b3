# shellcheck shell=bash
# Shared by scripts/netplay.sh and scripts/netsoak.sh (sourced, not run): one network game of two
# game processes over loopback, headless on the null device, a host ("-host", player 0) and a
# client ("-connect 127.0.0.1", player 1) meeting by the quick start ("Debug/StartMP" 1) in the
# skirmish area. The host stops its clock at the given game time and writes a digest of its units
# once 3 s have passed, the client has confirmed every guaranteed message and no unit has changed for
# 2.5 s, then stays 2.5 s more; the client writes its own when the host has gone.
#
# Each game lives in a folder of its own: <dir>/host and <dir>/client (settings), <side>.log and
# <side>.digest. NETGAME_ENV may hold more VAR=value words for both processes (a sanitizer's
# options).

# The settings folder of one side: the sample data's, the quick start, the port, loopback only, and
# the area the host chooses (the skirmish's unless named).
#   netgame_prepare <build> <dir> <side> <port> [area]
netgame_prepare() {
  local build="$1" config="$2/$3" port="$4" area="${5:-CastelonSkirmish}"
  mkdir -p "$config"
  XDG_CONFIG_HOME="$config" "$build/tools/castelon-setup" "$build" --menu >/dev/null
  printf '%s\n' 'key "Software\Tarvel\Castelon\Debug"' 'dword "StartMP" 1' "sz \"StartArea\" \"$area\"" \
    'sz "CreateUnit" ""' 'key "Software\Tarvel\Castelon\Net"' "dword \"Port\" $port" \
    'sz "BroadcastAddress" "127.255.255.255"' 'key "Software\Tarvel\Castelon\Show"' 'dword "Video" 0' \
    >>"$config/Tarvel/Castelon/Settings.txt"
}

# Starts one side in the background (its process id in $!).
#   netgame_start <build> <dir> <side> <seconds of play> <arguments...>
netgame_start() {
  local build="$1" dir="$2" side="$3" play="$4"
  shift 4
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY ${NETGAME_ENV:-} XDG_CONFIG_HOME="$dir/$side" CASTELON_NULL_DEVICE=1 \
    CASTELON_NET_DIGEST="$dir/$side.digest" CASTELON_NET_DIGEST_AT="$play" \
    "$build/castelon" "$@" >"$dir/$side.log" 2>&1 &
}

# The last lines of both sides' logs, for a failure's report.
#   netgame_tails <dir>
netgame_tails() {
  local side
  for side in host client; do
    [ -f "$1/$side.log" ] && { echo "  $side:"; tail -n 15 "$1/$side.log" | sed 's/^/  | /'; }
  done
  return 0
}

# Whether both sides entered the area (the skirmish's unless named) and wrote a digest; prints what
# is missing.
#   netgame_check_ended <dir> [area]
netgame_check_ended() {
  local side area="${2:-CastelonSkirmish}"
  for side in host client; do
    grep -q "Area entered: $area" "$1/$side.log" || { echo "the $side never entered the area"; return 1; }
    [ -s "$1/$side.digest" ] || { echo "the $side wrote no digest"; return 1; }
  done
}

# Every unit of the host's digest is on the client's with its type, owner and hit points, within
# 1 world unit of its place. Prints "<label>: host N units (players ...), client M; K differ".
#   netgame_compare <label> <host digest> <client digest>
netgame_compare() {
  python3 - "$@" <<'PY'
import sys

def read(path):
    units = {}
    for line in open(path):
        uid, kind, owner, hp, x, y = line.split()
        units[uid] = (kind, int(owner), float(hp), float(x), float(y))
    return units

label = sys.argv[1]
host, client = read(sys.argv[2]), read(sys.argv[3])
wrong = []
for uid, (kind, owner, hp, x, y) in sorted(host.items()):
    mirror = client.get(uid)
    if mirror is None:
        wrong.append(f"{uid} {kind} of player {owner}: not on the client")
    elif mirror[:2] != (kind, owner) or abs(mirror[2] - hp) > 0.5 or abs(mirror[3] - x) > 1 or abs(mirror[4] - y) > 1:
        wrong.append(f"{uid}: host {kind} {owner} {hp} ({x}, {y}), client {mirror}")
owners = sorted({owner for _, owner, *_ in host.values()})
print(f"{label}: host {len(host)} units (players {owners}), client {len(client)}; {len(wrong)} differ")
for line in wrong[:20]:
    print("  " + line)
sys.exit(1 if wrong or not host else 0)
PY
}
