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

# A log that cannot be written: the run still ends, with status 1.
QT_QPA_PLATFORM=offscreen "$zarnik" --seed 1 --battles 0 --run --save-log "$tmp/missing/log" --quit 2>"$tmp/err"
status=$?
if [ "$status" -ne 1 ] || ! grep -q -- '--save-log' "$tmp/err"; then
    echo "FAIL: unwritable log: status $status" >&2
    failed=1
else
    echo "ok: unwritable log: $(grep -- '--save-log' "$tmp/err")"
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
