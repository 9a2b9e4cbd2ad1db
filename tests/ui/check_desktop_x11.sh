#!/bin/sh
# The window as a user meets it, on a real X server (Xvfb) with a window
# manager (openbox), driven by synthetic mouse and keyboard input (xdotool):
#  1. numbers beyond zarnik-batch's ranges in "Повторять" and a life box are
#     refused beside their boxes, and nothing runs; then drag two icons, set
#     "Повторять" to 1, press "Начало боя" with the mouse;
#     the run plays the placement dragged to, and its saved log is
#     zarnik-batch's log of that scenario, byte for byte;
#  2. stop a slow run with the stop control: the run ends at once with the
#     statistics of the battles completed, the program goes on;
#  3. close the window during a run: the program ends at once, with status 0;
#  4. Qt's own dialogs speak Russian: the seed's input box from the context
#     menu (its screenshot is kept);
#  5. another client destroys the window during a run, with an input box open
#     over it: the program ends as on a close, status 0;
#  6. the X connection is killed during a run: the program ends, status 1;
#  7. Escape during a run stops it, as the stop control does, and the program
#     goes on; the results window of a run opens beside the main window,
#     which keeps the keyboard focus;
#  8. a replay's first battle and step limit are shown while they hold, and
#     a seed typed into the seed's box clears them for the next run;
#  9. the window resized: the map scales to it, the start button follows the
#     right edge, and the run played is zarnik-batch's byte for byte;
# 10. with QT_SCALE_FACTOR=2 on a 1600 x 1000 screen the window opens within
#     the screen and the battle is drawn in the screen's pixels (lines one
#     device pixel wide), its log zarnik-batch's.
# Usage: check_desktop_x11.sh ZARNIK ZARNIK_BATCH [SCREENSHOT_DIR]
set -u
zarnik="$1"
batch="$2"
shots="${3:-}"
tmp=$(mktemp -d)
xvfb_pid=""
wm_pid=""
zarnik_pid=""

cleanup() {
    for p in $zarnik_pid $wm_pid $xvfb_pid; do
        kill "$p" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -s "$tmp/zarnik.err" ] && sed 's/^/  zarnik: /' "$tmp/zarnik.err" >&2
    exit 1
}
ok() { echo "ok: $*"; }

for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (scripts/setup-deps installs it)"
done

# Waits for the command that follows to succeed.
# Each bound only catches a hang: the condition is polled every tenth of a
# second, and the bound is four times the tenths given, so that a machine busy
# with the other tests (the sanitized ones run beside these) fails nothing.
wait_for() {
    tenths=$(($1 * 4))
    shift
    while ! "$@" >/dev/null 2>&1; do
        tenths=$((tenths - 1))
        [ "$tenths" -gt 0 ] || return 1
        sleep 0.1
    done
}

# A display of its own, $1 pixels (WxH): Xvfb picks a free number and writes
# it when ready; openbox manages its windows.
start_display() {
    rm -f "$tmp/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
    xvfb_pid=$!
    wait_for 100 test -s "$tmp/display" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
    DISPLAY=":$(head -n 1 "$tmp/display")"
    export DISPLAY
    openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
    wm_pid=$!
    wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"
    ok "X server $DISPLAY ($1) with openbox"
}
stop_display() {
    kill "$wm_pid" "$xvfb_pid" 2>/dev/null
    wait "$wm_pid" "$xvfb_pid" 2>/dev/null
    wm_pid=""
    xvfb_pid=""
}
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR
mkdir -m 700 "$tmp/runtime"
XDG_RUNTIME_DIR="$tmp/runtime"
export XDG_RUNTIME_DIR
# Wide enough for the results window beside the main window.
start_display 2400x1024

# Starts the program and waits for its window; sets wid and the client
# area's place and size on the screen (cx, cy, cw, ch).
start_zarnik() {
    "$zarnik" "$@" >"$tmp/zarnik.out" 2>"$tmp/zarnik.err" &
    zarnik_pid=$!
    wait_for 150 sh -c "xdotool search --onlyvisible --name 'Симулятор боя ПВО' >'$tmp/wid'" ||
        fail "no window appeared"
    wid=$(head -n 1 "$tmp/wid")
    measure_window
    sleep 0.3
}

# The client area's place and size on the screen (cx, cy, cw, ch):
# xwininfo's absolute corner is the client area's, inside the frame.
measure_window() {
    info=$(xwininfo -id "$wid")
    cx=$(echo "$info" | sed -n 's/.*Absolute upper-left X: *//p')
    cy=$(echo "$info" | sed -n 's/.*Absolute upper-left Y: *//p')
    cw=$(echo "$info" | sed -n 's/.*Width: *//p')
    ch=$(echo "$info" | sed -n 's/.*Height: *//p')
}

# Screen coordinates of a point given in the dialog's layout units (the
# dialog is 461 x 388 of them).
at_du() { echo "$((cx + $1 * cw / 461)) $((cy + $2 * ch / 388))"; }
# The same in client pixels, one coordinate at a time.
at_du_x() { echo "$(($1 * cw / 461))"; }
at_du_y() { echo "$(($1 * ch / 388))"; }

click_du() {
    # shellcheck disable=SC2046
    xdotool mousemove $(at_du "$1" "$2") click 1
    sleep 0.2
}

# The client area as the user sees it, in $tmp/window.png, kept as
# SCREENSHOT_DIR/$1.png when a directory was given.
screenshot() {
    import -window root "$tmp/root.png" || fail "cannot take a screenshot"
    convert "$tmp/root.png" -crop "${cw}x${ch}+${cx}+${cy}" +repage "$tmp/window.png"
    if [ -n "$shots" ]; then
        mkdir -p "$shots"
        cp "$tmp/window.png" "$shots/$1.png"
    fi
}

# The box around every pixel of one colour within the map part of the last
# screenshot: "width height left top" in client pixels; nothing when the
# colour is not there (trimming then leaves a box at -1, -1).
colour_box() {
    box=$(convert "$tmp/window.png" -crop "$((cw * 400 / 461))x$((ch * 272 / 388))+0+0" +repage \
        -fill white +opaque "$1" -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')
    case "$box" in
    *-1*) ;;
    *) echo "$box" ;;
    esac
}

# A drag with the left button from screen point ($1, $2) by ($3, $4), in
# several moves, as a hand makes it.
drag() {
    xdotool mousemove "$1" "$2"
    sleep 0.1
    xdotool mousedown 1
    for i in 1 2 3 4; do
        sleep 0.05
        xdotool mousemove $(($1 + $3 * i / 4)) $(($2 + $4 * i / 4))
    done
    sleep 0.1
    xdotool mouseup 1
    sleep 0.1
}

# How long, in tenths of a second, a stop, a close or a lost connection may
# take to end a run or the program: far above what they take even on a busy
# machine, and far below what the slow runs they interrupt would still take
# (a battle of thousands of steps at a step delay of 50 ms or more lasts
# minutes), so that a stop that waited for its battle to end still fails.
prompt=300

# Whether a process has ended (a zombie not yet waited for has).
gone() {
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -z "$state" ] || [ "${state#Z}" != "$state" ]
}

# Waits up to $1 tenths of a second for the program to end after what $3
# says happened, and checks that its status is $2.
expect_end() {
    wait_for "$1" gone "$zarnik_pid" || fail "the program was still running $(($1 / 10)) s after $3"
    wait "$zarnik_pid"
    status=$?
    zarnik_pid=""
    [ "$status" -eq "$2" ] || fail "$3 ended the program with status $status"
}

title() { xdotool getwindowname "$wid" 2>/dev/null; }
title_has() { title | grep -q -- "$1"; }

# --- 1. Drag two icons and play the placement --------------------------------
start_zarnik --seed 4242 --delay 1 --save-log "$tmp/played.log" --quit
screenshot 1-opened
# The protected object is the only magenta on the map; the raid's two bases
# are the only dark red, the fighter base above the bomber base. The radar's
# blue range circle is 600 map units across.
set -- $(colour_box '#FF00FF')
[ $# -eq 4 ] && [ "$1" -le 9 ] || fail "the object's icon is not on the map ($*)"
object_x=$((cx + $3 + $1 / 2))
object_y=$((cy + $4 + $2 / 2))
set -- $(colour_box '#640000')
[ $# -eq 4 ] || fail "the raid's bases are not on the map"
fighter_x=$((cx + $3 + $1 / 2))
fighter_y=$((cy + $4 + 3))
set -- $(colour_box '#0000FF')
[ $# -eq 4 ] || fail "the radar's circle is not on the map"
circle_w=$1
circle_h=$2

# Numbers beyond what zarnik-batch takes are refused beside their boxes,
# and nothing runs: "Повторять" above 10^9, a ЗРК-С life beyond int.
click_du 429 265
xdotool key ctrl+a type 99999999999
click_du 429 115
xdotool key ctrl+a type 99999999999999999999
click_du 429 14
sleep 1
screenshot 2-refused
grep -q '^zarnik: run:' "$tmp/zarnik.err" && fail "a run started on numbers beyond their ranges"
title_has 'бой' && fail "a run started on numbers beyond their ranges: title '$(title)'"
# The two messages beside the boxes, in their dark red, left of the column.
red=$(convert "$tmp/window.png" -fill white +opaque '#B00000' -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+')
set -- $red
[ $# -eq 4 ] && [ "$3" -ge 0 ] && [ $(($3 + $1)) -le "$(at_du_x 404)" ] || fail "no message beside the boxes ($red)"
[ "$4" -le "$(at_du_y 122)" ] && [ $(($4 + $2)) -ge "$(at_du_y 258)" ] || fail "the messages are not beside both boxes ($red)"
ok "out-of-range numbers were refused beside their boxes and nothing ran"
click_du 429 115
xdotool key ctrl+a type 500

drag "$object_x" "$object_y" 60 -40
drag "$fighter_x" "$fighter_y" 30 50
click_du 429 265
xdotool key ctrl+a type 1
sleep 0.2
screenshot 2-placed
set -- $(colour_box '#FF00FF')
[ "$((cx + $3 + $1 / 2))" -eq "$((object_x + 60))" ] && [ "$((cy + $4 + $2 / 2))" -eq "$((object_y - 40))" ] ||
    fail "the object's icon did not follow the mouse"
# Before any battle the map has no axes: they belong to a battle's picture.
[ -z "$(colour_box '#008000')" ] || fail "the map shows axes before any battle"
click_du 429 14
wait_for 100 title_has 'бой 1 из 1' || fail "no run started: title '$(title)'"
sleep 0.5
screenshot 3-running
wait_for 900 gone "$zarnik_pid" || fail "the run of one battle did not end"
wait "$zarnik_pid"
status=$?
zarnik_pid=""
[ "$status" -eq 0 ] || fail "zarnik ended with status $status"
ok "a run of one battle from the mouse ended the program (--quit) with status 0"

run_line=$(sed -n 's/^zarnik: run: zarnik-batch //p' "$tmp/zarnik.err")
echo "  played: $run_line"
option() { echo " $run_line " | sed -n "s/.* $1 \([^ ]*\) .*/\1/p"; }
[ "$(option --battles)" = 1 ] && [ "$(option --seed)" = 4242 ] || fail "not the run asked for: $run_line"
# The icons nobody moved play exactly at their default points.
for unmoved in "--zrk-m -100,50" "--zrk-s -150,20" "--bomber-base -400,20" "--airfield 30,-60"; do
    echo " $run_line " | grep -q -- " $unmoved " || fail "$unmoved was not played exactly: $run_line"
done
# The two moved ones where they were dragged to: the pixels moved, over the
# map's scale (read from the radar's circle), within two map units.
near() {
    awk -v got="$1" -v want="$2" 'BEGIN { d = got - want; exit !(d > -2 && d < 2) }'
}
object=$(option --object)
fighter=$(option --fighter-base)
near "${object%,*}" "$(awk -v w="$circle_w" 'BEGIN { print 30 + 60 * 600 / w }')" &&
    near "${object#*,}" "$(awk -v h="$circle_h" 'BEGIN { print 20 + 40 * 600 / h }')" ||
    fail "the object played at $object, not where it was dragged"
near "${fighter%,*}" "$(awk -v w="$circle_w" 'BEGIN { print -400 + 30 * 600 / w }')" &&
    near "${fighter#*,}" "$(awk -v h="$circle_h" 'BEGIN { print 40 - 50 * 600 / h }')" ||
    fail "the fighter base played at $fighter, not where it was dragged"
ok "placement played: object $object, fighter base $fighter, the others exactly at their defaults"

# shellcheck disable=SC2086
"$batch" $run_line >"$tmp/batch.log" 2>/dev/null || fail "zarnik-batch refused: $run_line"
cmp -s "$tmp/played.log" "$tmp/batch.log" || fail "the saved log differs from zarnik-batch's log of the scenario"
ok "the saved log is zarnik-batch's log of that scenario ($(wc -l <"$tmp/batch.log") lines)"

# --- 2. Stop a slow run with the stop control --------------------------------
start_zarnik --seed 99 --delay 200 --save-log "$tmp/stopped.log"
click_du 429 14
wait_for 100 title_has 'бой 1 из 10' || fail "no slow run started: title '$(title)'"
# The stop comes once the battle's first picture is on the map.
shows_axes() {
    screenshot "$1"
    [ -n "$(colour_box '#008000')" ]
}
wait_for 300 shows_axes 4-slow-run || fail "the slow run drew no battle on the map"
click_du 429 14
wait_for "$prompt" title_has 'остановлен' || fail "the stop did not take: title '$(title)'"
# The log is saved when the run has ended.
wait_for "$prompt" test -s "$tmp/stopped.log" || fail "the stopped run had not ended $((prompt / 10)) s later"
gone "$zarnik_pid" && fail "the program ended with the stop"
tail -n 6 "$tmp/stopped.log" | head -n 1 | grep -qx 'STATISTICS:' || fail "the stopped run wrote no statistics"
tail -n 1 "$tmp/stopped.log" | grep -q 'РЛС: 0, Объекта: 0, Защиты: 0, Нападения: 0$' ||
    fail "the statistics count a battle that did not end"
grep -q 'Бой завершён.' "$tmp/stopped.log" && fail "a battle was played to its end after the stop"
sleep 0.3
screenshot 5-stopped
# The map keeps the stopped battle's last picture, axes and all.
[ -n "$(colour_box '#008000')" ] || fail "the map lost the battle's picture after the stop"
ok "the stop control ended the run at once: $(title); the picture stays"

# --- 3. Close the window during a run ----------------------------------------
click_du 429 14
wait_for 100 sh -c "xdotool getwindowname $wid | grep -v 'остановлен' | grep -q 'бой 1 из 10'" ||
    fail "the second run did not start: title '$(title)'"
sleep 0.5
xdotool windowactivate --sync "$wid" 2>/dev/null
xdotool key alt+F4
expect_end "$prompt" 0 "closing the window during a run"
ok "closing the window during a run ended the program at once, status 0"

# --- 4. Qt's own dialogs in Russian ------------------------------------------
# The screenshot shows the input box's buttons; the offscreen tests compare
# the texts.
start_zarnik --seed 5
# Opens the seed's input box from the context menu: "Сид серии..." is its
# fourth entry, the third enabled one during a run ($1: "running").
open_seed_box() {
    # shellcheck disable=SC2046
    xdotool mousemove $(at_du 200 100) click 3
    sleep 0.3
    if [ "${1:-}" = running ]; then
        xdotool key Down Down Down Return
    else
        xdotool key Down Down Down Down Return
    fi
    wait_for 50 xdotool search --onlyvisible --name '^Сид серии$' || fail "the seed's input box did not open"
}
open_seed_box
sleep 0.3
import -window root "$tmp/root.png" || fail "cannot take a screenshot"
[ -n "$shots" ] && mkdir -p "$shots" && cp "$tmp/root.png" "$shots/6-seed-dialog.png"
xdotool key Escape
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Сид серии$'" || fail "the seed's input box stayed open"
ok "the seed's input box opened from the context menu (see 6-seed-dialog.png)"

# --- 5. Another client destroys the window during a run -----------------------
# With the seed's input box open over it: its own event loop must not keep
# the program going either.
click_du 429 14
wait_for 100 title_has 'бой 1 из 10' || fail "no run started for the destroyed window: title '$(title)'"
open_seed_box running
xdotool windowclose "$wid"
expect_end "$prompt" 0 "another client destroyed the window"
ok "a window destroyed by another client during a run, an input box open over it, ended the program, status 0"

# --- 6. The X connection is killed during a run -------------------------------
start_zarnik --seed 6 --delay 50 --run
wait_for 100 title_has 'бой 1 из 10' || fail "no run started for the killed connection: title '$(title)'"
xdotool windowkill "$wid"
expect_end "$prompt" 1 "the X connection was killed"
grep -q 'X11 connection broke' "$tmp/zarnik.err" || fail "no word of the broken connection on standard error"
ok "a killed X connection during a run ended the program, status 1"

# --- 7. Escape during a run ----------------------------------------------------
start_zarnik --seed 1 --battles 5 --delay 50 --run --save-log "$tmp/escaped.log"
wait_for 100 title_has 'бой 1 из 5' || fail "no run started for Escape: title '$(title)'"
xdotool windowactivate --sync "$wid" 2>/dev/null
sleep 0.3
xdotool key Escape
wait_for "$prompt" title_has 'остановлен' || fail "Escape did not stop the run: title '$(title)'"
wait_for "$prompt" test -s "$tmp/escaped.log" || fail "the run stopped by Escape had not ended $((prompt / 10)) s later"
sleep 0.5
gone "$zarnik_pid" && fail "Escape during a run ended the program"
tail -n 6 "$tmp/escaped.log" | head -n 1 | grep -qx 'STATISTICS:' || fail "the run stopped by Escape wrote no statistics"
xdotool key Escape
sleep 0.5
gone "$zarnik_pid" && fail "Escape without a run ended the program"
screenshot 7-escaped
ok "Escape stopped the run ($(title)) and, again without a run, ended nothing"

# The results window of a completed run: beside the main window, and the
# keyboard stays with the main window. A radar without life ends the battle
# at once.
click_du 429 265
xdotool key ctrl+a type 1
click_du 429 179
xdotool key ctrl+a type 0
click_du 429 14
wait_for 100 title_has 'бой 1 из 1' || fail "no run of one battle started: title '$(title)'"
wait_for 600 sh -c "xdotool search --onlyvisible --name '^Результаты серии$' >'$tmp/rid'" ||
    fail "the results window did not open after the run"
sleep 0.5
rid=$(head -n 1 "$tmp/rid")
[ "$(xdotool getactivewindow)" = "$wid" ] || fail "the results window took the focus"
# The main window may move over to make room; on a busy machine the window
# manager may take a while to carry out both moves, so the two places are
# read again until they hold.
results_beside() {
    rx=$(xwininfo -id "$rid" | sed -n 's/.*Absolute upper-left X: *//p')
    measure_window
    [ "$rx" -ge "$((cx + cw))" ]
}
wait_for 25 results_beside ||
    fail "the results window ($rx) covers the main window (right edge $((cx + cw)))"
import -window root "$tmp/root.png" && [ -n "$shots" ] && cp "$tmp/root.png" "$shots/8-results-beside.png"
ok "the results window opened beside the main window (at x $rx), the focus stayed (see 8-results-beside.png)"
kill "$zarnik_pid"
wait "$zarnik_pid" 2>/dev/null
zarnik_pid=""

# --- 8. A replay's state, shown and cleared by a seed ------------------------
"$batch" --seed 21 --battles 4 --max-steps 300 --json "$tmp/doc.json" >/dev/null 2>&1 ||
    fail "zarnik-batch wrote no result document"
start_zarnik --scenario "$tmp/doc.json" --first-battle 2 --seed 21 --battles 1 --delay 1
screenshot 9-replay-state
# The notice, in the colours of a tooltip, stands over the map's corner.
[ -n "$(colour_box '#FFFFDC')" ] || fail "the replay's state is not shown on the map"
click_du 429 14
wait_for 300 sh -c "grep -q '^zarnik: run: ' '$tmp/zarnik.err'" || fail "the replay did not start"
grep '^zarnik: run: ' "$tmp/zarnik.err" | grep -q -- '--first-battle 2 .*--max-steps 300' ||
    fail "the replay did not play battle 2 cut at 300 steps: $(grep '^zarnik: run' "$tmp/zarnik.err")"
wait_for 300 sh -c "xdotool search --onlyvisible --name '^Результаты серии$'" || fail "the replay did not end"
sleep 0.3
measure_window
xdotool windowactivate --sync "$wid" 2>/dev/null
open_seed_box
xdotool key ctrl+a type 8
xdotool key Return
wait_for 50 sh -c "! xdotool search --onlyvisible --name '^Сид серии$'" || fail "the seed 8 was not taken"
sleep 0.3
screenshot 10-replay-cleared
[ -z "$(colour_box '#FFFFDC')" ] || fail "the replay's state is still shown after a new seed"
click_du 429 14
wait_for 300 sh -c "[ \$(grep -c '^zarnik: run: ' '$tmp/zarnik.err') -eq 2 ]" || fail "no second run started"
second=$(grep '^zarnik: run: ' "$tmp/zarnik.err" | tail -n 1)
echo "$second" | grep -q -- '--seed 8 ' || fail "the second run did not take the seed 8: $second"
echo "$second" | grep -q -- '--first-battle\|--max-steps' && fail "the replay's state stuck: $second"
title_has 'первый №' && fail "the title of the second run shows the replay's first battle: $(title)"
ok "the replay's state was shown (9-replay-state.png) and a new seed cleared it: $second"
kill "$zarnik_pid"
wait "$zarnik_pid" 2>/dev/null
zarnik_pid=""

# --- 9. The window resized ---------------------------------------------------
start_zarnik --seed 77 --battles 1 --delay 1 --save-log "$tmp/resized.log" --quit
screenshot 11-default-size
set -- $(colour_box '#0000FF')
[ $# -eq 4 ] || fail "the radar's circle is not on the map"
circle_w=$1
circle_h=$2
old_w=$cw
old_h=$ch
# The start button's distance from the right edge, in pixels.
start_from_right=$((cw - 429 * cw / 461))
xdotool windowsize --sync "$wid" 1200 900
# The map grows by what the window grows: 600 of its 1000 units across, 600
# of 840 down, to within a pixel. Checked once the window has its new size
# and has been drawn at it.
want_w=$((circle_w + (1200 - old_w) * 600 / 1000))
want_h=$((circle_h + (900 - old_h) * 600 / 840))
circle=""
resized_map_drawn() {
    measure_window
    [ "$cw" -eq 1200 ] && [ "$ch" -eq 900 ] || return 1
    screenshot 12-resized
    circle=$(colour_box '#0000FF')
    set -- $circle
    [ $# -eq 4 ] && [ "$1" -ge "$((want_w - 2))" ] && [ "$1" -le "$((want_w + 2))" ] &&
        [ "$2" -ge "$((want_h - 2))" ] && [ "$2" -le "$((want_h + 2))" ]
}
if ! wait_for 300 resized_map_drawn; then
    [ "$cw" -eq 1200 ] && [ "$ch" -eq 900 ] || fail "the window did not take the size 1200 x 900 (${cw}x$ch)"
    [ -n "$circle" ] || fail "the radar's circle is not on the resized map"
    fail "the radar's circle is $circle on the resized map, not about $want_w x $want_h"
fi
set -- $circle
# The start button keeps its distance to the right edge.
xdotool mousemove $((cx + cw - start_from_right)) $((cy + 14 * old_h / 388)) click 1
wait_for 100 title_has 'бой 1 из 1' || fail "the start button was not where the right edge took it: title '$(title)'"
sleep 0.3
screenshot 13-resized-running
expect_end 900 0 "the run in the resized window"
run_line=$(sed -n 's/^zarnik: run: zarnik-batch //p' "$tmp/zarnik.err")
# shellcheck disable=SC2086
"$batch" $run_line >"$tmp/batch.log" 2>/dev/null || fail "zarnik-batch refused: $run_line"
cmp -s "$tmp/resized.log" "$tmp/batch.log" || fail "the resized window's log differs from zarnik-batch's"
echo " $run_line " | grep -q -- " --object 30,20 " || fail "the resize moved a unit: $run_line"
ok "resized to ${cw}x$ch: the map scaled (circle $1 x $2), the units stayed, the log is zarnik-batch's"

# --- 10. QT_SCALE_FACTOR=2 on a 1600 x 1000 screen ----------------------------
stop_display
start_display 1600x1000
QT_SCALE_FACTOR=2
export QT_SCALE_FACTOR
start_zarnik --seed 12 --battles 1 --delay 20 --save-log "$tmp/scaled.log" --quit
unset QT_SCALE_FACTOR
[ "$((cx + cw))" -le 1600 ] && [ "$((cy + ch))" -le 1000 ] ||
    fail "the window (${cw}x$ch at $cx,$cy) is larger than the 1600 x 1000 screen"
screenshot 14-scaled-opened
click_du 429 14
wait_for 100 title_has 'бой 1 из 1' || fail "no run started at scale 2: title '$(title)'"
wait_for 300 shows_axes 15-scaled-running || fail "no battle drawn at scale 2"
# A line of the battle's picture, the x axis, is one device pixel high:
# drawn at 1x and enlarged it would be two.
set -- $(colour_box '#008000')
[ $# -eq 4 ] || fail "no axes in the battle's picture at scale 2"
axis_rows=$(convert "$tmp/window.png" -crop "1x40+$(($3 + 5))+$(($4 - 10))" +repage -fill white +opaque '#008000' \
    -fill black -opaque '#008000' -format '%[fx:int(h*(1-mean)+0.5)]' info: 2>/dev/null)
[ "$axis_rows" = 1 ] || fail "the x axis is $axis_rows device pixels high at scale 2, not 1"
expect_end 900 0 "the run at scale 2"
run_line=$(sed -n 's/^zarnik: run: zarnik-batch //p' "$tmp/zarnik.err")
# shellcheck disable=SC2086
"$batch" $run_line >"$tmp/batch.log" 2>/dev/null || fail "zarnik-batch refused: $run_line"
cmp -s "$tmp/scaled.log" "$tmp/batch.log" || fail "the log at scale 2 differs from zarnik-batch's"
ok "at scale 2 the window (${cw}x$ch) fits the screen, the axes are one device pixel, the log is zarnik-batch's"
