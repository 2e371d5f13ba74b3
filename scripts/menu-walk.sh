#!/usr/bin/env bash
# Walks the front end as a player would: starts the built game in a window on a virtual X screen,
# clicks the main menu's buttons where the menus' layout puts them at 800 x 600, and checks each
# step by the game's own trace line (stderr) and a screenshot of the X screen.
#
#   scripts/menu-walk.sh [build-folder] [shots-folder]
#
# Walks: Credits, wait, Back, Exit (exit code 0 within 2 s); New game (its area loads); Skirmish
# (its area chosen as the lobby opens), Start (refused: no computer player), OK, two computer
# players, Start (the skirmish area loads); Skirmish, one computer player, Start, a worker sent to a
# tree by a right click (the panel's wood number changes), another worker's stone quarry placed by
# Build, Stone quarry and a click, F6 and F9 (the game is saved and loaded); Multiplayer, the player's name typed (the
# setting holds it), Join, Back, Back, and the program started with -host, whose lobby's Back shows
# the main menu; Options, Audio, music 20 and effects 60,
# OK, a restart, Options, Audio (the settings hold 20 and 60), OK, Controls; New game, the save key, New, a typed
# name, Enter (the game is saved), a restart, Load, a click (the preview) and a double click (the
# game is loaded); New game's first mission to the beacon and Stonereach's objective; Tutorial (its
# area loads), Escape (back to the menu). Each walk starts a fresh
# game with fresh settings (a restart within a walk keeps them). Screenshots go to the shots folder (default <build>/menu-walk). Exit code 0 when every
# step was confirmed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build}"
SHOTS="${2:-$BUILD/menu-walk}"
BUILD="$(cd "$BUILD" && pwd)"
mkdir -p "$SHOTS"
SHOTS="$(cd "$SHOTS" && pwd)"
for tool in xvfb-run xdotool ffmpeg; do
  command -v "$tool" >/dev/null || { echo "menu-walk: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

# The layout at 800 x 600: main-menu row r is a button over the whole width from y 133 + 42 r, 42
# high; Back is 266 wide at 100 from the bottom right (the credits' 227 from the right); the
# lobby's Start is in the 266-wide column at y 440, 55 high.
row() { echo "400 $((133 + 42 * $1 + 21))"; }
ROW_NEW_GAME=0 ROW_SKIRMISH=1 ROW_TUTORIAL=2 ROW_LOAD=3 ROW_MULTIPLAYER=4 ROW_OPTIONS=5 ROW_CREDITS=6 ROW_EXIT=7
BACK="667 532" CREDITS_BACK="706 532" LOBBY_START="667 467"
# The multiplayer screen's column is 480 wide from x 320: Host, Join and the name in rows of 55
# from y 105.
MULTIPLAYER_JOIN="560 187" MULTIPLAYER_NAME="560 242"
# The lobby's player rows from (15, 281): row t a 380 x 30 drop-down at y 281 + 30 t whose pop-up
# opens under it with its first item 150 x 30 after a 5-pixel edge, centred under the row.
lobby_row() { echo "205 $((281 + 30 * $1 + 15))"; }
lobby_row_item() { echo "205 $((281 + 30 * $1 + 30 + 5 + 15))"; }
# The save and load screen's list starts at (26, 54): the save form's New entry is 316 wide from
# x 64, and the first saved game (the newest) is the load form's first entry, 380 wide, 64 high.
SAVE_NEW="248 86" LOAD_FIRST="216 86"
WALK_SAVE="MenuWalk"
# The options screens: the column's second button (Audio) from y 160, 55 high; a slider of row r
# from x 450 at y 105 + 55 r + 35, whose 50-wide thumb a press centres under the cursor over a
# travel of 2 to 298 (x 537 gives 20, x 655 gives 60); OK right of Cancel in the bottom row.
OPTIONS_AUDIO="667 187" OPTIONS_CONTROLS="667 297" MUSIC_20="537 266" EFFECTS_60="655 321" OK="750 532"

# One walk: $1 its name, then its steps; runs inside xvfb-run.
if [ "${MENU_WALK_INNER:-}" = 1 ]; then
  shift 2
  NAME="$1"
  shift
  LOG="$SHOTS/$NAME.log"
  export XDG_CONFIG_HOME
  XDG_CONFIG_HOME="$(mktemp -d)"
  trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
  "$BUILD/tools/castelon-setup" "$BUILD" --menu >/dev/null
  # No intro video: the walk starts at the menu.
  printf 'key "Software\\Tarvel\\Castelon\\Show"\ndword "Video" 0\n' \
    >>"$XDG_CONFIG_HOME/Tarvel/Castelon/Settings.txt"
  # The mission scripts' trace lines go to Script.log in the game's folder: a walk reads what this
  # run of the game adds to it beside the game's own log.
  SCRIPT_LOG="$BUILD/Script.log"
  start_game() {
    SCRIPT_FROM=$(($(stat -c %s "$SCRIPT_LOG" 2>/dev/null || echo 0) + 1))
    "$BUILD/castelon" "$@" >"$LOG" 2>&1 &
    GAME=$!
  }
  start_game
  fail() {
    echo "menu-walk: $NAME: $*"
    kill "$GAME" 2>/dev/null || true
    tail -n 20 "$LOG" | sed 's/^/  | /'
    exit 1
  }
  # Waits until the log holds the line (a fixed string) $2 times ($2 default 1), at most $3 s.
  await() {
    local line="$1" count="${2:-1}" limit="${3:-60}" start=$SECONDS
    while [ "$({ cat "$LOG"; tail -c "+$SCRIPT_FROM" "$SCRIPT_LOG" 2>/dev/null; } | grep -cF -- "$line" || true)" \
      -lt "$count" ]; do
      kill -0 "$GAME" 2>/dev/null || fail "the game ended before \"$line\""
      [ $((SECONDS - start)) -lt "$limit" ] || fail "no \"$line\" within $limit s"
      sleep 0.2
    done
  }
  shot() { ffmpeg -loglevel error -y -f x11grab -video_size 800x600 -i "$DISPLAY" -frames:v 1 "$SHOTS/$1.png"; }
  # Clicks button $3 (default 1, the left) at ($1, $2).
  click() {
    local window
    window="$(xdotool search --onlyvisible --pid "$GAME" 2>/dev/null | head -n 1)"
    [ -n "$window" ] || fail "no window to click in"
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.3
    xdotool click "${3:-1}"
    sleep 0.3
  }
  # The pixels of a rectangle (w:h:x:y) of a screenshot, as a checksum.
  region() {
    ffmpeg -loglevel error -i "$SHOTS/$1.png" -vf "crop=$2" -f rawvideo - | md5sum
  }
  await "Menu screen: MainMenuScreen"
  sleep 1
  RUN=1
  for step in "$@"; do
    case "$step" in
      click:*) read -r x y <<<"${step#click:}"; click "$x" "$y" ;;
      right:*) read -r x y <<<"${step#right:}"; click "$x" "$y" 3 ;;
      differs:*)
        # differs:<shot> <shot> <w:h:x:y>: the rectangle changed between the two screenshots.
        read -r first second rect <<<"${step#differs:}"
        [ "$(region "$first" "$rect")" != "$(region "$second" "$rect")" ] ||
          fail "$rect is the same in $first and $second" ;;
      await:*) await "${step#await:}" ;;
      again:*) await "${step#again:}" 2 ;;
      sleep:*) sleep "${step#sleep:}" ;;
      shot:*) shot "${step#shot:}" ;;
      setting:*)
        grep -qF -- "${step#setting:}" "$XDG_CONFIG_HOME/Tarvel/Castelon/Settings.txt" ||
          fail "the settings hold no ${step#setting:}" ;;
      key:*) xdotool key --delay 60 ${step#key:}; sleep 0.3 ;;
      type:*) xdotool type --delay 60 "${step#type:}"; sleep 0.3 ;;
      double:*) read -r x y <<<"${step#double:}"; click "$x" "$y"; xdotool click 1; sleep 0.3 ;;
      order:*)
        # A right click (the order button) at the point.
        read -r x y <<<"${step#order:}"
        xdotool mousemove --window "$(xdotool search --onlyvisible --pid "$GAME" | head -n 1)" "$x" "$y"
        sleep 0.3
        xdotool click 3
        sleep 0.3 ;;
      restart)
        # The program ends as a closed window ends it; the next run keeps the settings and saves.
        kill "$GAME" 2>/dev/null || true
        wait "$GAME" 2>/dev/null || true
        RUN=$((RUN + 1))
        LOG="$SHOTS/$NAME-$RUN.log"
        start_game
        await "Menu screen: MainMenuScreen"
        sleep 1 ;;
      relaunch:*)
        # The program again with the command line's switches (settings and saves kept); its first
        # screen is the step after's to await.
        kill "$GAME" 2>/dev/null || true
        wait "$GAME" 2>/dev/null || true
        RUN=$((RUN + 1))
        LOG="$SHOTS/$NAME-$RUN.log"
        # shellcheck disable=SC2086
        start_game ${step#relaunch:} ;;
      exits)
        start=$SECONDS
        while kill -0 "$GAME" 2>/dev/null; do
          [ $((SECONDS - start)) -lt 2 ] || fail "still running 2 s after Exit"
          sleep 0.1
        done
        wait "$GAME" || fail "Exit ended the game with code $?"
        echo "menu-walk: $NAME: passed"
        exit 0 ;;
      *) fail "unknown step $step" ;;
    esac
  done
  kill "$GAME" 2>/dev/null || true
  wait "$GAME" 2>/dev/null || true
  echo "menu-walk: $NAME: passed"
  exit 0
fi

# MENU_WALK_ONLY=<name> runs that walk alone.
walk() {
  [ -z "${MENU_WALK_ONLY:-}" ] || [ "$MENU_WALK_ONLY" = "$1" ] || return 0
  MENU_WALK_INNER=1 xvfb-run -a -s "-screen 0 800x600x24" "$0" "$BUILD" "$SHOTS" "$@"
}
walk credits shot:main-menu "click:$(row $ROW_CREDITS)" "await:Menu screen: CreditsScreen" sleep:3 shot:credits \
  "click:$CREDITS_BACK" "again:Menu screen: MainMenuScreen" "click:$(row $ROW_EXIT)" exits
walk new-game "click:$(row $ROW_NEW_GAME)" "await:Menu game: FirstEarth" "await:Area entered: FirstEarth" \
  sleep:3 shot:new-game
# The lobby opens with the skirmish area chosen: Start asks only for another player.
walk skirmish "click:$(row $ROW_SKIRMISH)" "await:Menu screen: LobbyScreen" \
  sleep:1 "click:$LOBBY_START" "await:Lobby refused: Menu_Multiplayer_NotEnoughPlayers" key:Return \
  "click:$(lobby_row 1)" "click:$(lobby_row_item 1)" "click:$(lobby_row 2)" "click:$(lobby_row_item 2)" \
  sleep:1 shot:lobby "click:$LOBBY_START" "await:Menu game: CastelonSkirmish" \
  "await:Area entered: CastelonSkirmish" sleep:3 shot:skirmish
# A skirmish played: one computer player, Start; a left click selects one of the camp's workers
# (in the opening view, at 305, 366) and a right click sends it to an oak (97, 245); within a
# minute the panel's wood number (its rectangle at 40, 459) has changed. Then the camp's third
# worker (370, 366) places the town's first building, a stone quarry (a house waits for the
# quarry's Masonry): the command panel's Build (491, 474), the build frame's Stone quarry
# (366, 479), a left click on the grass east of the camp; F6 saves the game on one machine and F9
# loads it. The walk's quick saves go, and the build's own come back, at the end.
PANEL_WOOD="60:24:40:459" CAMP_WORKER="305 366" CAMP_OAK="97 245"
CAMP_BUILDER="370 366" COMMAND_BUILD="491 474" BUILD_QUARRY="366 479" QUARRY_PLACE="520 330"
QUICK_KEPT="$(mktemp -d)"
mv "$BUILD"/Saves/Quicksave*.sav "$QUICK_KEPT"/ 2>/dev/null || true
walk skirmish-play "click:$(row $ROW_SKIRMISH)" "await:Menu screen: LobbyScreen" \
  sleep:1 "click:$(lobby_row 1)" "click:$(lobby_row_item 1)" sleep:1 "click:$LOBBY_START" \
  "await:Area entered: CastelonSkirmish" sleep:3 shot:play-start "click:$CAMP_WORKER" sleep:1 \
  shot:play-worker "right:$CAMP_OAK" sleep:1 shot:play-sent sleep:55 shot:play-gathered \
  "differs:play-sent play-gathered $PANEL_WOOD" "click:$CAMP_BUILDER" sleep:1 "click:$COMMAND_BUILD" \
  sleep:1 shot:play-build-frame "click:$BUILD_QUARRY" sleep:1 "click:$QUARRY_PLACE" \
  "await:Building placed:" sleep:1 shot:play-placed key:F6 "await:Game saved:" sleep:1 \
  key:F9 "await:Game loaded:" sleep:2 shot:play-loaded && PLAYED=0 || PLAYED=$?
rm -f "$BUILD"/Saves/Quicksave*.sav
mv "$QUICK_KEPT"/* "$BUILD"/Saves/ 2>/dev/null || true
rm -rf "$QUICK_KEPT"
[ "$PLAYED" = 0 ] || exit "$PLAYED"
# Multiplayer: the player's name changed and kept, Join's lobby searching with its note and Back to
# the multiplayer screen, Back to the main menu; then the program started with -host, whose lobby's
# Back leads to the main menu.
walk multiplayer "click:$(row $ROW_MULTIPLAYER)" "await:Menu screen: MultiplayerScreen" sleep:1 \
  shot:multiplayer "click:$MULTIPLAYER_NAME" "key:End $(printf 'BackSpace %.0s' $(seq 12))" type:Alice \
  key:Return 'setting:sz "PlayerName" "Alice"' "click:$MULTIPLAYER_JOIN" "await:Menu screen: LobbyScreen" \
  sleep:2 shot:join-lobby "click:$BACK" "again:Menu screen: MultiplayerScreen" "click:$BACK" \
  "again:Menu screen: MainMenuScreen" "relaunch:-host" "await:Menu screen: LobbyScreen" sleep:1 \
  shot:host-lobby "click:$BACK" "await:Menu screen: MainMenuScreen"
walk options "click:$(row $ROW_OPTIONS)" "await:Menu screen: OptionsScreen" "click:$OPTIONS_AUDIO" \
  "await:Menu screen: AudioOptionsScreen" "click:$MUSIC_20" "click:$EFFECTS_60" shot:audio-options "click:$OK" \
  "again:Menu screen: OptionsScreen" 'setting:sz "MusicLevel" "20"' 'setting:sz "EffectsLevel" "60"' restart \
  "click:$(row $ROW_OPTIONS)" "await:Menu screen: OptionsScreen" "click:$OPTIONS_AUDIO" \
  "await:Menu screen: AudioOptionsScreen" sleep:1 shot:audio-options-restarted "click:$OK" \
  "again:Menu screen: OptionsScreen" "click:$OPTIONS_CONTROLS" "await:Menu screen: ControlsScreen" sleep:1 \
  shot:controls
# The walk's own save goes at the end, whatever became of the walk.
rm -f "$BUILD/Saves/$WALK_SAVE.sav"
# A skirmish is a hosted game, which is not saved: the walk saves a new game.
walk save-load "click:$(row $ROW_NEW_GAME)" "await:Area entered: FirstEarth" sleep:3 key:F5 "await:Menu screen: SaveLoadScreen" sleep:1 \
  "click:$SAVE_NEW" "key:End $(printf 'BackSpace %.0s' $(seq 12))" "type:$WALK_SAVE" shot:save-screen key:Return \
  "await:Game saved: Saves\\$WALK_SAVE.sav" sleep:2 restart "click:$(row $ROW_LOAD)" \
  "await:Menu screen: SaveLoadScreen" sleep:1 "click:$LOAD_FIRST" sleep:1 shot:load-screen \
  "double:$LOAD_FIRST" "await:Game loaded: Saves\\$WALK_SAVE.sav" sleep:3 shot:loaded-game
rm -f "$BUILD/Saves/$WALK_SAVE.sav"
# The campaign: New game, the flight and the objective box (the script's trace line), Enter, the
# workers recalled by their group key 1, a right click on the beacon where the flight leaves it
# on the screen, and the workers' arrival (the script's line); then Stonereach's objective box.
BEACON="398 140"
walk campaign "click:$(row $ROW_NEW_GAME)" "await:Area entered: FirstEarth" "await:Objective: the beacon" \
  sleep:1 shot:campaign-objective key:Return sleep:2 shot:campaign-start key:1 sleep:1 shot:campaign-workers \
  "order:$BEACON" "await:Beacon reached" shot:campaign-beacon "await:Objective: the den" sleep:1 \
  shot:campaign-stonereach
# The tutorial: its frame, reminder and first counter show (the screenshot), Escape leaves to the menu.
walk tutorial "click:$(row $ROW_TUTORIAL)" "await:Menu game: Tutorial" "await:Area entered: Tutorial" sleep:3 \
  shot:tutorial key:Escape "again:Menu screen: MainMenuScreen"
echo "menu-walk: every walk passed; screenshots in $SHOTS"
