#!/usr/bin/env bash
# The network soak, outside the normal run and CI: two network games at once over loopback, each a
# host and a client (the games of scripts/netplay.sh, scripts/netgame.sh), on ports 24730 and
# 24740, for a long stretch of game time. Fails unless all four processes end cleanly (no crash,
# no sanitizer report), both sides of each game entered the area, and each client's digest matches
# its host's. Prints each process's CPU seconds and the bytes each client received.
#
#   scripts/netsoak.sh [minutes] [build-dir]     (default 30 minutes and build/)
#   An instrumented build (scripts/build-sanitized.sh build-asan castelon castelon-setup sample_data;
#   the last copies build/'s sample data, so build/ must be built first) runs
#   under AddressSanitizer and LeakSanitizer with the options scripts/test.sh uses.
#   CASTELON_NET_KEEP=folder keeps the logs and digests there.
set -euo pipefail
cd "$(dirname "$0")/.."
MINUTES="${1:-30}"
BUILD="${2:-build}"
PLAY=$((MINUTES * 60))
BUILD="$(cd "$BUILD" && pwd)"
[ -x "$BUILD/castelon" ] || { echo "netsoak: $BUILD/castelon is missing (scripts/build.sh)"; exit 1; }
. scripts/netgame.sh

SANITIZED=""
if grep -q '^CASTELON_SANITIZE:BOOL=ON' "$BUILD/CMakeCache.txt" 2>/dev/null; then
  SANITIZED=1
  NETGAME_ENV="ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan-suppressions.txt:print_suppressions=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  export NETGAME_ENV
fi

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  [ -z "${CASTELON_NET_KEEP:-}" ] || { mkdir -p "$CASTELON_NET_KEEP" && cp -r "$WORK"/game* "$CASTELON_NET_KEEP"/; }
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "netsoak: $*"
  for game in "$WORK"/game*; do
    echo " $(basename "$game"):"
    netgame_tails "$game"
  done
  exit 1
}

# CPU seconds (user and system) a process has used so far, read while it runs.
cpu_seconds() {
  awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.1f", ($12 + $13) / hz }' "/proc/$1/stat" 2>/dev/null
}

PORTS=(24730 24740)
declare -A ROLE CPU
for i in 0 1; do
  dir="$WORK/game$i"
  mkdir -p "$dir"
  netgame_prepare "$BUILD" "$dir" host "${PORTS[$i]}"
  netgame_prepare "$BUILD" "$dir" client "${PORTS[$i]}"
  netgame_start "$BUILD" "$dir" host "$PLAY" -host -name "Host$i"
  PIDS+=($!)
  ROLE[$!]="game$i host"
done
sleep 1
for i in 0 1; do
  # Each client's settings name its game's port.
  netgame_start "$BUILD" "$WORK/game$i" client "$PLAY" -connect 127.0.0.1 -name "Client$i"
  PIDS+=($!)
  ROLE[$!]="game$i client"
done
echo "netsoak: two games of $MINUTES min on ports ${PORTS[*]}${SANITIZED:+ (sanitized build)}"

# All four end by themselves once the digests are written; a hang is a failure. Each process's CPU
# time is read once a second while it runs, the last reading being its figure.
deadline=$((SECONDS + PLAY * 3 + 300))
for pid in "${PIDS[@]}"; do
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the games did not end within $((PLAY * 3 + 300)) s"
    for other in "${PIDS[@]}"; do
      reading=$(cpu_seconds "$other") && [ -n "$reading" ] && CPU[$other]=$reading
    done
    sleep 1
  done
done
for pid in "${PIDS[@]}"; do
  wait "$pid" || fail "the ${ROLE[$pid]} ended with an error"
done
PIDS=()

status=0
for i in 0 1; do
  dir="$WORK/game$i"
  why=$(netgame_check_ended "$dir") || fail "game$i: $why"
  grep -l "AddressSanitizer\|LeakSanitizer\|runtime error:" "$dir"/*.log && fail "game$i: a sanitizer reported"
  netgame_compare "netsoak: game$i" "$dir/host.digest" "$dir/client.digest" || status=1
  bytes=$(grep -o 'the client received [0-9]* bytes' "$dir/client.log" | grep -o '[0-9]*' || echo "?")
  echo "netsoak: game$i client received $bytes bytes"
done
for pid in "${!ROLE[@]}"; do echo "netsoak: ${ROLE[$pid]} used ${CPU[$pid]:-?} s of CPU"; done | sort
[ $status -eq 0 ] || fail "a client's world differs from its host's"
echo "netsoak: both games saw the same worlds after $MINUTES min"
