#!/bin/sh
# The window's run is the headless program's run: the log that
# `zarnik ... --run --save-log L --quit` saves is byte for byte the standard
# output of `zarnik-batch` with the same seed, first battle and count.
set -u
zarnik="$1"
batch="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# name, then the arguments both programs take
cases='
default-seed-5|--seed 5 --battles 2
later-battles|--seed 123 --first-battle 7 --battles 2
seed-0|--seed 0 --battles 1
largest-seed|--seed 4294967295 --first-battle 1000000 --battles 1
no-battles|--seed 9 --battles 0
'

# The window's runs go on at once, each in its own process.
echo "$cases" | {
    while IFS='|' read -r name args; do
        [ -n "$name" ] || continue
        # shellcheck disable=SC2086
        (QT_QPA_PLATFORM=offscreen "$zarnik" $args --run --save-log "$tmp/$name.window" --quit \
            >"$tmp/$name.out" 2>"$tmp/$name.err"; echo $? >"$tmp/$name.status") &
    done
    wait
}

echo "$cases" | while IFS='|' read -r name args; do
    [ -n "$name" ] || continue
    # shellcheck disable=SC2086
    "$batch" $args >"$tmp/$name.batch" 2>/dev/null
    status=$(cat "$tmp/$name.status" 2>/dev/null || echo none)
    if [ "$status" != 0 ]; then
        echo "FAIL: $name: zarnik exited with $status" >&2
        cat "$tmp/$name.err" >&2
        echo 1 >"$tmp/failed"
    elif ! cmp -s "$tmp/$name.window" "$tmp/$name.batch"; then
        echo "FAIL: $name: the saved log differs from zarnik-batch's output" >&2
        diff "$tmp/$name.window" "$tmp/$name.batch" | head -5 >&2
        echo 1 >"$tmp/failed"
    elif [ -s "$tmp/$name.out" ]; then
        echo "FAIL: $name: zarnik wrote to standard output" >&2
        echo 1 >"$tmp/failed"
    else
        echo "ok: $name: $(wc -l <"$tmp/$name.batch") identical lines"
    fi
done
[ -f "$tmp/failed" ] && failed=1

# Scenarios from files: a scenario file with moved units and other lives,
# and a result document whose third battle is played alone.
cat >"$tmp/moved.json" <<'JSON'
{"object": {"x": 12.5, "y": -33}, "zrk_m": {"x": -120.25, "y": 61}, "zrk_s": {"x": -90, "y": -15.5},
 "fighter_base": {"x": -430, "y": 75}, "bomber_base": {"x": -380, "y": -10}, "airfield": {"x": 55, "y": -90},
 "lives": {"object": 410, "radar": 230, "zrk_m": 570, "zrk_s": 480, "airfield": 190}}
JSON
moved="--object 12.5,-33 --zrk-m -120.25,61 --zrk-s -90,-15.5 --fighter-base -430,75 --bomber-base -380,-10"
moved="$moved --airfield 55,-90 --life-object 410 --life-radar 230 --life-zrk-m 570 --life-zrk-s 480 --life-airfield 190"
# shellcheck disable=SC2086
"$batch" --seed 21 --battles 3 --zrk-m -80.5,33.25 --life-object 321 --life-airfield 111 --json "$tmp/result.json" \
    >/dev/null 2>&1 || failed=1
for case in "moved.json|--seed 3 --battles 2|$moved" \
    "result.json|--seed 21 --first-battle 2 --battles 1|--zrk-m -80.5,33.25 --life-object 321 --life-airfield 111"; do
    file=${case%%|*}
    rest=${case#*|}
    args=${rest%%|*}
    scenario=${rest#*|}
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen "$zarnik" --scenario "$tmp/$file" $args --run --save-log "$tmp/$file.window" --quit \
        2>"$tmp/$file.err"
    status=$?
    # The same run from zarnik-batch, reading the same file, and given the
    # scenario option by option.
    # shellcheck disable=SC2086
    "$batch" --scenario "$tmp/$file" $args >"$tmp/$file.batch" 2>/dev/null
    # shellcheck disable=SC2086
    "$batch" $args $scenario >"$tmp/$file.options" 2>/dev/null
    if [ "$status" -ne 0 ] || ! cmp -s "$tmp/$file.window" "$tmp/$file.batch" ||
        ! cmp -s "$tmp/$file.window" "$tmp/$file.options"; then
        echo "FAIL: --scenario $file $args: status $status, or the log differs from zarnik-batch's" >&2
        cat "$tmp/$file.err" >&2
        failed=1
    else
        echo "ok: --scenario $file $args: $(wc -l <"$tmp/$file.batch") identical lines"
    fi
done

# A file that is not a scenario: status 2 and a message that says why.
echo '{"object": {"x": "a", "y": 1}}' >"$tmp/wrong.json"
QT_QPA_PLATFORM=offscreen "$zarnik" --scenario "$tmp/wrong.json" --run --quit 2>"$tmp/err"
status=$?
if [ "$status" -ne 2 ] || ! grep -q 'object.x' "$tmp/err"; then
    echo "FAIL: a wrong scenario file: status $status" >&2
    failed=1
else
    echo "ok: a wrong scenario file: $(grep -v XDG_RUNTIME_DIR "$tmp/err")"
fi

# The run says how zarnik-batch plays it again, and that line does.
QT_QPA_PLATFORM=offscreen "$zarnik" --seed 77 --battles 1 --run --quit 2>"$tmp/line.err"
line=$(sed -n 's/^zarnik: run: zarnik-batch //p' "$tmp/line.err")
QT_QPA_PLATFORM=offscreen "$zarnik" --seed 77 --battles 1 --run --save-log "$tmp/line.window" --quit 2>/dev/null
# shellcheck disable=SC2086
if [ -z "$line" ] || ! "$batch" $line | cmp -s - "$tmp/line.window"; then
    echo "FAIL: the run's zarnik-batch line ('$line') does not replay it" >&2
    failed=1
else
    echo "ok: replayed by: zarnik-batch $line"
fi

# A target that cannot take a file is refused before any battle, status 2.
for target in "$tmp/missing/log" "$tmp"; do
    QT_QPA_PLATFORM=offscreen "$zarnik" --seed 1 --battles 1 --run --save-log "$target" --quit 2>"$tmp/err"
    status=$?
    if [ "$status" -ne 2 ] || ! grep -q -- "--save-log: $target: cannot be written" "$tmp/err" ||
        grep -q '^zarnik: run:' "$tmp/err"; then
        echo "FAIL: unusable log target $target: status $status" >&2
        cat "$tmp/err" >&2
        failed=1
    else
        echo "ok: unusable log target: $(grep -- '--save-log' "$tmp/err")"
    fi
done

# A FIFO is written in place, to its reader, and stays a FIFO.
mkfifo "$tmp/pipe"
# Bounded, so that a writer that never comes fails the check instead of hanging it.
timeout 60 cat "$tmp/pipe" >"$tmp/pipe.out" &
reader=$!
QT_QPA_PLATFORM=offscreen "$zarnik" --seed 3 --battles 1 --run --save-log "$tmp/pipe" --quit 2>"$tmp/err"
status=$?
wait "$reader"
"$batch" --seed 3 --battles 1 >"$tmp/pipe.batch"
if [ "$status" -ne 0 ] || [ ! -p "$tmp/pipe" ] || ! cmp -s "$tmp/pipe.out" "$tmp/pipe.batch"; then
    echo "FAIL: log into a FIFO: status $status" >&2
    failed=1
else
    echo "ok: log into a FIFO"
fi

# Devices (made here, as root only) are written in place; a full one fails
# with status 1 after the run and stays a device.
if [ "$(id -u)" -eq 0 ] && mknod "$tmp/null" c 1 3 && mknod "$tmp/full" c 1 7; then
    for option in --save-log --save-results; do
        QT_QPA_PLATFORM=offscreen "$zarnik" --seed 1 --battles 0 --run "$option" "$tmp/null" --quit 2>"$tmp/err"
        s_null=$?
        QT_QPA_PLATFORM=offscreen "$zarnik" --seed 1 --battles 0 --run "$option" "$tmp/full" --quit 2>"$tmp/err"
        s_full=$?
        if [ "$s_null" -ne 0 ] || [ "$s_full" -ne 1 ] || [ ! -c "$tmp/null" ] || [ ! -c "$tmp/full" ] ||
            ! grep -q -- "$option: $tmp/full: cannot be written: No space left on device" "$tmp/err"; then
            echo "FAIL: $option into devices: status $s_null and $s_full" >&2
            cat "$tmp/err" >&2
            failed=1
        else
            echo "ok: $option into devices: $(grep -- "$option" "$tmp/err")"
        fi
    done
else
    echo "skipped: device nodes need root"
fi

# A battle that its run cut at a step limit is played again cut, at the same
# step, and the replay line says so.
"$batch" --seed 5 --battles 2 --max-steps 300 --json "$tmp/cut.json" >"$tmp/cut.batch" 2>"$tmp/err"
"$batch" --seed 5 --first-battle 1 --battles 1 --max-steps 300 >"$tmp/cut1.batch" 2>"$tmp/err"
QT_QPA_PLATFORM=offscreen "$zarnik" --scenario "$tmp/cut.json" --seed 5 --first-battle 1 --battles 1 --run \
    --save-log "$tmp/cut1.window" --quit 2>"$tmp/err"
if ! grep -q '"end_reason": *"cut"' "$tmp/cut.json" || ! cmp -s "$tmp/cut1.window" "$tmp/cut1.batch" ||
    ! grep -q '^zarnik: run: zarnik-batch .*--max-steps 300 ' "$tmp/err"; then
    echo "FAIL: a cut battle replayed from its document" >&2
    grep -- 'run:' "$tmp/err" >&2
    failed=1
else
    echo "ok: a cut battle replayed cut: $(grep -o -- '--max-steps [0-9]*' "$tmp/err")"
fi

# Wrong input: status 2, one line naming the option, nothing on stdout.
for bad in "--battles 0x10" "--delay 0" "--seed -1" "--first-battle" "--bogus"; do
    # shellcheck disable=SC2086
    QT_QPA_PLATFORM=offscreen "$zarnik" $bad >"$tmp/out" 2>"$tmp/err"
    status=$?
    lines=$(grep -vc XDG_RUNTIME_DIR "$tmp/err")
    if [ "$status" -ne 2 ] || [ "$lines" -ne 1 ] || [ -s "$tmp/out" ]; then
        echo "FAIL: '$bad': status $status, $lines lines" >&2
        cat "$tmp/err" >&2
        failed=1
    else
        echo "ok: '$bad': $(grep -v XDG_RUNTIME_DIR "$tmp/err")"
    fi
done
QT_QPA_PLATFORM=offscreen "$zarnik" --help >"$tmp/out" 2>/dev/null
if [ $? -ne 0 ] || ! grep -q -- '--save-log' "$tmp/out"; then
    echo "FAIL: --help" >&2
    failed=1
fi
exit $failed
