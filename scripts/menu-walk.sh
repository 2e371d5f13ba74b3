#!/usr/bin/env bash
# Walks the front end as a player would: starts the built game in a window on a virtual X screen,
# clicks the main menu's buttons where the menus' layout puts them at 800 x 600, and checks each
# step by the game's own trace line (stderr) and a screenshot of the X screen.
#
#   scripts/menu-walk.sh [build-folder] [shots-folder]
#
# Walks: Credits, wait, Back, Exit (exit code 0 within 10 s); New game (its area loads); Skirmish
# (its area chosen as the lobby opens), Start (refused: no computer player), OK, two computer
# players, Start (the skirmish area loads); Skirmish, one computer player, Start, the console
# destroys the computer players' towns (the game ends with the table of results); Skirmish, one
# computer player, Start, a worker sent to a tree by a right click (the panel's wood number
# changes), another worker's stone quarry placed by
# Build, Stone quarry and a click, F6 and F9 (the game is saved and loaded); Multiplayer, the player's name typed (the
# setting holds it), Join, Back, Back, and the program started with -host, whose lobby's Back shows
# the main menu; Options, Audio, music 20 and effects 60,
# OK, a restart, Options, Audio (the settings hold 20 and 60), OK, Controls; New game, the save key, New, a typed
# name, Enter (the game is saved), a restart, Load, a click (the preview) and a double click (the
# game is loaded), Escape (the menu with the game behind), Options and Game options over it; the
# campaign played to its win box and back to the menu; a lost mission whose box's Yes loads the
# quick save made before; the tutorial's pages, each topic's task done, Escape (back to the menu).
# Each walk starts a fresh game with fresh settings and a game folder of its own (a restart within
# a walk keeps both); walks run side by side. Screenshots go to the shots folder (default
# <build>/menu-walk). Exit code 0 when every step was confirmed.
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
# high; Back is 266 wide at 100 from the bottom right; the lobby's Start is in the 266-wide column
# at y 440, 55 high.
row() { echo "400 $((133 + 42 * $1 + 21))"; }
ROW_NEW_GAME=0 ROW_SKIRMISH=1 ROW_TUTORIAL=2 ROW_LOAD=3 ROW_MULTIPLAYER=4 ROW_OPTIONS=5 ROW_CREDITS=6 ROW_EXIT=7
# With a game behind, Resume heads the column and Save game follows Load: Options moves down two,
# and the ten rows close up to 33 high.
game_row() { echo "400 $((133 + 33 * $1 + 16))"; }
ROW_GAME_OPTIONS=7
BACK="667 532" LOBBY_START="667 467"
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
# The options screens: the column's buttons (Game, Audio, ...) from y 105, 55 high; a slider of row
# r from x 450 at y 105 + 55 r + 35, whose 50-wide thumb a press centres under the cursor over a
# travel of 2 to 298 (x 537 gives 20, x 655 gives 60); OK right of Cancel in the bottom row.
OPTIONS_GAME="667 132" OPTIONS_AUDIO="667 187" OPTIONS_CONTROLS="667 297" MUSIC_20="537 266" EFFECTS_60="655 321" OK="750 532"

# One walk: $1 its name, then its steps; runs inside xvfb-run.
if [ "${MENU_WALK_INNER:-}" = 1 ]; then
  shift 2
  NAME="$1"
  shift
  LOG="$SHOTS/$NAME.log"
  # A command that fails outside the checks still says where the walk stopped.
  trap 'echo "menu-walk: $NAME: stopped by a failed command at line $LINENO"' ERR
  export XDG_CONFIG_HOME
  XDG_CONFIG_HOME="$(mktemp -d)"
  # However the walk ends, its game ends with it.
  trap 'rm -rf "$XDG_CONFIG_HOME"; [ -z "${GAME:-}" ] || kill "$GAME" 2>/dev/null || true' EXIT
  # Each walk plays from a game folder of its own (the game writes its saves and logs beside its
  # program), so walks run side by side without reading each other's saves or script lines.
  GAME_DIR="$SHOTS/$NAME-game"
  rm -rf "$GAME_DIR"
  mkdir -p "$GAME_DIR"
  ln "$BUILD/castelon" "$GAME_DIR/castelon" 2>/dev/null || cp "$BUILD/castelon" "$GAME_DIR/castelon"
  ln -s "$BUILD/Data" "$GAME_DIR/Data"
  "$BUILD/tools/castelon-setup" "$GAME_DIR" --menu >/dev/null
  # No intro video: the walk starts at the menu. A port of the walk's own (from its screen's
  # number), so that walks hosting games side by side don't take each other's.
  printf 'key "Software\\Tarvel\\Castelon\\Show"\ndword "Video" 0\nkey "Software\\Tarvel\\Castelon\\Net"\ndword "Port" %d\n' \
    "$((25000 + ${DISPLAY#:}))" >>"$XDG_CONFIG_HOME/Tarvel/Castelon/Settings.txt"
  # The mission scripts' trace lines go to Script.log in the game's folder: a walk reads what this
  # run of the game adds to it beside the game's own log.
  SCRIPT_LOG="$GAME_DIR/Script.log"
  start_game() {
    SCRIPT_FROM=$(($(stat -c %s "$SCRIPT_LOG" 2>/dev/null || echo 0) + 1))
    "$GAME_DIR/castelon" "$@" >"$LOG" 2>&1 &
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
  # Moves the pointer to ($1, $2) in the game's window. The window may show a moment after the
  # game's first line (a loaded machine maps it late): it is looked for up to 30 s.
  point() {
    local window="" start=$SECONDS
    while :; do
      window="$(xdotool search --onlyvisible --pid "$GAME" 2>/dev/null | head -n 1 || true)"
      [ -z "$window" ] || break
      kill -0 "$GAME" 2>/dev/null || fail "the game ended before its window showed"
      [ $((SECONDS - start)) -lt 30 ] || fail "no window to point in"
      sleep 0.2
    done
    xdotool mousemove --window "$window" "$1" "$2"
  }
  # Clicks button $3 (default 1, the left) at ($1, $2).
  click() {
    point "$1" "$2"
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
      changes:*)
        # changes:<shot> <shot> <w:h:x:y> <seconds>: the second screenshot is taken again every few
        # seconds until its rectangle differs from the first's. The game's clock follows the frames
        # it gets, so on a loaded machine a minute of play can take several minutes.
        read -r first second rect limit <<<"${step#changes:}"
        start=$SECONDS
        while shot "$second" && [ "$(region "$first" "$rect")" = "$(region "$second" "$rect")" ]; do
          [ $((SECONDS - start)) -lt "$limit" ] || fail "$rect is the same in $first and $second after $limit s"
          sleep 5
        done ;;
      await:*) await "${step#await:}" ;;
      again:*) await "${step#again:}" 2 ;;
      sleep:*) sleep "${step#sleep:}" ;;
      shot:*) shot "${step#shot:}" ;;
      setting:*)
        grep -qF -- "${step#setting:}" "$XDG_CONFIG_HOME/Tarvel/Castelon/Settings.txt" ||
          fail "the settings hold no ${step#setting:}" ;;
      key:*) xdotool key --delay 60 ${step#key:}; sleep 0.3 ;;
      hover:*)
        # The pointer rests at the point (a tooltip's wait follows as a sleep step).
        read -r x y <<<"${step#hover:}"
        point "$x" "$y"
        sleep 0.3 ;;
      type:*) xdotool type --delay 60 "${step#type:}"; sleep 0.3 ;;
      double:*) read -r x y <<<"${step#double:}"; click "$x" "$y"; xdotool click 1; sleep 0.3 ;;
      drag:*)
        # drag:<x1> <y1> <x2> <y2>: the left button held from the first point to the second (a frame).
        read -r x1 y1 x2 y2 <<<"${step#drag:}"
        point "$x1" "$y1"
        sleep 0.3
        xdotool mousedown 1
        sleep 0.2
        point "$x2" "$y2"
        sleep 0.3
        xdotool mouseup 1
        sleep 0.3 ;;
      move:*)
        # move:<x> <y>: the pointer to the point, no button.
        read -r x y <<<"${step#move:}"
        point "$x" "$y"
        sleep 0.3 ;;
      wheel:*)
        # wheel:<button> <count>: the wheel turned (4 nearer, 5 farther) where the pointer is.
        read -r button count <<<"${step#wheel:}"
        for _ in $(seq "$count"); do xdotool click "$button"; sleep 0.2; done
        sleep 0.5 ;;
      order:*)
        # A right click (the order button) at the point.
        read -r x y <<<"${step#order:}"
        point "$x" "$y"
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
          # Quick on a quiet machine; a loaded one can take a few seconds to let go of the window.
          [ $((SECONDS - start)) -lt 10 ] || fail "still running 10 s after Exit"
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

# MENU_WALK_ONLY=<name> runs that walk alone. Walks run side by side, MENU_WALK_JOBS at a time (half
# the processors by default), each on a virtual screen of its own; a walk's lines are printed once
# every walk has ended.
JOBS="${MENU_WALK_JOBS:-$(($(nproc) / 2))}"
[ "$JOBS" -ge 1 ] || JOBS=1
WALKS=()
walk() {
  [ -z "${MENU_WALK_ONLY:-}" ] || [ "$MENU_WALK_ONLY" = "$1" ] || return 0
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  # Screen numbers ten apart, so that two walks starting at once don't race for one. -noreset: the
  # screen keeps its state while a walk restarts the game (a reset when the last program leaves can
  # catch the next one's window).
  local server=$((99 + 10 * ${#WALKS[@]}))
  rm -f "$SHOTS/$1.walk-rc"
  (
    rc=0
    MENU_WALK_INNER=1 xvfb-run -a -n "$server" -s "-screen 0 800x600x24 -noreset" "$0" "$BUILD" "$SHOTS" "$@" \
      >"$SHOTS/$1.walk-out" 2>&1 || rc=$?
    echo "$rc" >"$SHOTS/$1.walk-rc"
  ) &
  WALKS+=("$1")
}
walk credits shot:main-menu "click:$(row $ROW_CREDITS)" "await:Menu screen: CreditsScreen" sleep:3 shot:credits \
  "click:$BACK" "again:Menu screen: MainMenuScreen" "click:$(row $ROW_EXIT)" exits
walk new-game "click:$(row $ROW_NEW_GAME)" "await:Menu game: FirstEarth" "await:Area entered: FirstEarth" \
  sleep:3 shot:new-game
# The lobby opens with the skirmish area chosen: Start asks only for another player.
walk skirmish "click:$(row $ROW_SKIRMISH)" "await:Menu screen: LobbyScreen" \
  sleep:1 "click:$LOBBY_START" "await:Lobby refused: Menu_Multiplayer_NotEnoughPlayers" key:Return \
  "click:$(lobby_row 1)" "click:$(lobby_row_item 1)" "click:$(lobby_row 2)" "click:$(lobby_row_item 2)" \
  sleep:1 shot:lobby "click:$LOBBY_START" "await:Menu game: CastelonSkirmish" \
  "await:Area entered: CastelonSkirmish" sleep:3 shot:skirmish
# A skirmish won: one computer player, Start, the console (Debug 1, IncinerateTeam 1 and 2: the
# computer player and the one given the town no slot took) destroys all they have, and the game
# ends with the table of results.
walk skirmish-won "click:$(row $ROW_SKIRMISH)" "await:Menu screen: LobbyScreen" \
  sleep:1 "click:$(lobby_row 1)" "click:$(lobby_row_item 1)" sleep:1 "click:$LOBBY_START" \
  "await:Area entered: CastelonSkirmish" sleep:3 key:grave "type:Debug 1" key:Return "type:IncinerateTeam 1" \
  key:Return "type:IncinerateTeam 2" key:Return key:grave "await:the statistics are shown" sleep:1 shot:statistics
# A skirmish played: one computer player, Start; a left click selects one of the camp's workers
# (in the opening view, at 317, 304), Ctrl+1 makes it group 1, the pointer rests on the Build
# button (its tooltip in the screenshot), and a right click sends the worker to a tree at the view's
# left edge (30, 175); within a minute of play the panel's wood number (its rectangle at 40, 459)
# has changed. Then another of the camp's workers places the town's first building, a stone quarry (a
# house waits for the quarry's Masonry): the command panel's Build (491, 474), the build frame's
# Stone quarry (366, 479), a left click on the grass east of the camp; F6 saves the game on one
# machine and F9 loads it.
PANEL_WOOD="60:24:40:459" CAMP_WORKER="317 304" CAMP_OAK="30 175" PANEL_BUILD="491 471"
CAMP_BUILDER="358 302" COMMAND_BUILD="491 474" BUILD_QUARRY="366 479" QUARRY_PLACE="520 330"
walk skirmish-play "click:$(row $ROW_SKIRMISH)" "await:Menu screen: LobbyScreen" \
  sleep:1 "click:$(lobby_row 1)" "click:$(lobby_row_item 1)" sleep:1 "click:$LOBBY_START" \
  "await:Area entered: CastelonSkirmish" sleep:3 shot:play-start "click:$CAMP_WORKER" sleep:1 \
  shot:play-worker key:ctrl+1 "hover:$PANEL_BUILD" sleep:1 shot:play-panel "right:$CAMP_OAK" sleep:1 \
  shot:play-sent sleep:30 "changes:play-sent play-gathered $PANEL_WOOD 300" \
  "click:$CAMP_BUILDER" sleep:1 "click:$COMMAND_BUILD" sleep:1 shot:play-build-frame "click:$BUILD_QUARRY" \
  sleep:1 "click:$QUARRY_PLACE" "await:Building placed:" sleep:1 shot:play-placed key:F6 "await:Game saved:" \
  sleep:1 key:F9 "await:Game loaded:" sleep:2 shot:play-loaded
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
# A skirmish is a hosted game, which is not saved: the walk saves a new game.
walk save-load "click:$(row $ROW_NEW_GAME)" "await:Area entered: FirstEarth" sleep:3 key:F5 "await:Menu screen: SaveLoadScreen" sleep:1 \
  "click:$SAVE_NEW" shot:save-name-proposed "key:End $(printf 'BackSpace %.0s' $(seq 12))" "type:$WALK_SAVE" shot:save-screen key:Return \
  "await:Game saved: Saves/$WALK_SAVE.sav" sleep:2 restart "click:$(row $ROW_LOAD)" \
  "await:Menu screen: SaveLoadScreen" sleep:1 "click:$LOAD_FIRST" sleep:1 shot:load-screen \
  "double:$LOAD_FIRST" "await:Game loaded: Saves/$WALK_SAVE.sav" sleep:3 shot:loaded-game \
  key:Escape "again:Menu screen: MainMenuScreen" sleep:1 shot:game-menu "click:$(game_row $ROW_GAME_OPTIONS)" \
  "await:Menu screen: OptionsScreen" sleep:1 shot:game-options "click:$OPTIONS_GAME" \
  "await:Menu screen: GameOptionsScreen" sleep:1 shot:game-options-game
# The campaign: New game, the flight and the objective box (the script's trace line), Enter, the
# workers recalled by their group key 1, a right click on the beacon where the flight leaves it
# on the screen, and the workers' arrival (the script's line); then Stonereach's objective box,
# Enter, the knights recalled by their group key 2, a right click on the den where that flight
# leaves it, the win box (the game's line of its text), Enter, and the main menu.
BEACON="398 140" DEN="785 357" MIDDLE="400 200"
walk campaign "click:$(row $ROW_NEW_GAME)" "await:Area entered: FirstEarth" "await:Objective: the beacon" \
  sleep:1 shot:campaign-objective key:Return sleep:2 shot:campaign-start key:1 sleep:1 shot:campaign-workers \
  "order:$BEACON" "await:Beacon reached" sleep:0.5 shot:campaign-beacon "await:Objective: the den" sleep:1 \
  shot:campaign-stonereach key:Return sleep:2 key:2 sleep:1 shot:campaign-knights "order:$DEN" "move:$MIDDLE" \
  "await:Message box: The den has fallen" sleep:1 shot:campaign-won key:Return "again:Menu screen: MainMenuScreen" \
  sleep:1 shot:campaign-menu
# A lost mission: New game, Enter at the objective, F6 (a quick save), the console (Debug 1,
# IncinerateTeam 0) kills the workers, the lose box asks for the last save, Yes loads the quick
# save and the workers are back (the counter at 600, 392 changes).
LOSE_YES="365 338" COUNTER="70:16:600:392"
walk campaign-lost "click:$(row $ROW_NEW_GAME)" "await:Objective: the beacon" sleep:1 key:Return sleep:2 \
  key:F6 "await:Game saved: Saves/Quicksave1.sav" key:grave "type:Debug 1" key:Return "type:IncinerateTeam 0" \
  key:Return key:grave "await:Message box: All the workers are dead" sleep:1 shot:campaign-lost \
  "click:$LOSE_YES" "await:Game loaded: Saves/Quicksave1.sav" sleep:3 shot:campaign-reloaded \
  "differs:campaign-lost campaign-reloaded $COUNTER"
# The tutorial: the frame's five topic buttons (66 wide from x 14 at y 254, 70 apart) open their
# pages as boxes, each checked by the game's line of its text, Enter for the next. Each topic's
# task by mouse and keys: a knight clicked and the three framed, kept as group 2 with Ctrl+2 and
# recalled by 2 after a worker is framed (each changes the selection area below the group tabs,
# 236 x 120 at 232, 468); the worker's Build (491, 474), the lumber mill (328, 480) placed on
# level ground (the wood number drops); a click on empty ground clears the selection and the
# panel's idle-workers button (22, 573) selects the idle workers. The camera's tasks come last, as
# they move the view the others click in: the wheel takes it farther, the pointer at the right
# edge moves it. Escape leaves to the menu.
topic() { echo "$((47 + 70 * $1)) 254"; }
SELECTION="236:120:232:468" GROUND="400:150:300:250" TUTORIAL_KNIGHT="339 290" TUTORIAL_KNIGHTS="315 318 475 272"
TUTORIAL_WORKER="305 340 345 385" BUILD_BUTTON="491 474" LUMBER_MILL="328 480" BUILD_PLACE="560 330"
IDLE_BUTTON="22 573" RIGHT_EDGE="799 200" EMPTY_GROUND="600 220" TUTORIAL_WOOD="60:24:40:459"
walk tutorial "click:$(row $ROW_TUTORIAL)" "await:Menu game: Tutorial" "await:Area entered: Tutorial" sleep:3 \
  shot:tutorial \
  "click:$(topic 0)" "await:Message box: Move the mouse to an edge" sleep:0.5 shot:tutorial-camera-1 key:Return \
  "await:Message box: The wheel brings" sleep:0.5 shot:tutorial-camera-2 key:Return \
  "click:$(topic 1)" "await:Message box: Click a unit" sleep:0.5 shot:tutorial-units-1 key:Return sleep:1 \
  "click:$TUTORIAL_KNIGHT" sleep:0.5 shot:tutorial-one "differs:tutorial tutorial-one $SELECTION" \
  "drag:$TUTORIAL_KNIGHTS" sleep:0.5 shot:tutorial-knights "differs:tutorial-one tutorial-knights $SELECTION" \
  key:ctrl+2 "drag:$TUTORIAL_WORKER" sleep:0.5 shot:tutorial-worker "differs:tutorial-knights tutorial-worker $SELECTION" \
  key:2 sleep:0.5 shot:tutorial-group "differs:tutorial-worker tutorial-group $SELECTION" \
  "click:$(topic 2)" "await:Message box: Select a worker and press Build" sleep:0.5 shot:tutorial-build-1 key:Return \
  "await:Message box: Choose a building" sleep:0.5 shot:tutorial-build-2 key:Return \
  "await:Message box: Workers bring wood and stone" sleep:0.5 shot:tutorial-build-3 key:Return sleep:1 \
  "drag:$TUTORIAL_WORKER" "click:$BUILD_BUTTON" "click:$LUMBER_MILL" "move:$BUILD_PLACE" sleep:1 \
  shot:tutorial-placing "click:$BUILD_PLACE" "move:$MIDDLE" sleep:2 shot:tutorial-placed \
  "differs:tutorial-placing tutorial-placed $TUTORIAL_WOOD" \
  "click:$(topic 3)" "await:Message box: The panel shows" sleep:0.5 shot:tutorial-panel-1 key:Return sleep:1 \
  "click:$EMPTY_GROUND" sleep:0.5 shot:tutorial-none "click:$IDLE_BUTTON" "move:$MIDDLE" sleep:0.5 shot:tutorial-idle \
  "differs:tutorial-none tutorial-idle $SELECTION" \
  "click:$(topic 4)" "await:Message box: Houses give room" sleep:0.5 shot:tutorial-town-1 key:Return sleep:1 \
  shot:tutorial-camera-before "wheel:5 3" shot:tutorial-farther "differs:tutorial-camera-before tutorial-farther $GROUND" \
  "move:$RIGHT_EDGE" sleep:1 "move:$MIDDLE" sleep:0.5 shot:tutorial-moved "differs:tutorial-farther tutorial-moved $GROUND" \
  key:Escape "again:Menu screen: MainMenuScreen"
wait
FAILED=()
for name in "${WALKS[@]}"; do
  cat "$SHOTS/$name.walk-out"
  [ "$(cat "$SHOTS/$name.walk-rc" 2>/dev/null)" = 0 ] || FAILED+=("$name")
done
[ ${#FAILED[@]} -eq 0 ] || { echo "menu-walk: failed: ${FAILED[*]}"; exit 1; }
echo "menu-walk: every walk passed; screenshots in $SHOTS"
