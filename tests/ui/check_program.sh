#!/bin/sh
# The program started from a shell: where no display can be opened it says so
# in one line and exits with 1, though help and wrong options are answered
# without one; under the offscreen platform it writes a
# screenshot of a run, and a FIFO without a reader ends a --quit run with 1.
set -u
zarnik="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

expect_no_display() {
    what="$1"
    shift
    env "$@" "$zarnik" >"$tmp/out" 2>"$tmp/err"
    status=$?
    lines=$(wc -l <"$tmp/err")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || [ -s "$tmp/out" ]; then
        echo "FAIL: $what: status $status, $lines lines on stderr:" >&2
        cat "$tmp/err" >&2
        failed=1
    else
        echo "ok: $what: $(cat "$tmp/err")"
    fi
}

expect_no_display "no display at all" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
expect_no_display "a display that cannot be reached" -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:987 \
    XAUTHORITY=/nonexistent

# Help and a wrong command line need no display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zarnik" --help >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 0 ] || ! grep -q -- '--save-log' "$tmp/out" || [ -s "$tmp/err" ]; then
    echo "FAIL: --help without a display: status $status" >&2
    cat "$tmp/err" >&2
    failed=1
else
    echo "ok: --help without a display"
fi
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zarnik" --battles x >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 2 ] || [ "$(wc -l <"$tmp/err")" -ne 1 ] || [ -s "$tmp/out" ]; then
    echo "FAIL: a wrong option without a display: status $status" >&2
    cat "$tmp/err" >&2
    failed=1
else
    echo "ok: a wrong option without a display: $(cat "$tmp/err")"
fi

QT_QPA_PLATFORM=offscreen "$zarnik" --screenshot "$tmp/shot.png" --steps 20 --seed 3 2>"$tmp/err"
status=$?
if [ "$status" -ne 0 ] || ! head -c 8 "$tmp/shot.png" 2>/dev/null | od -An -c | grep -q 'P   N   G'; then
    echo "FAIL: screenshot: status $status" >&2
    cat "$tmp/err" >&2
    failed=1
else
    echo "ok: screenshot"
fi

QT_QPA_PLATFORM=offscreen "$zarnik" --steps 20 >/dev/null 2>"$tmp/err"
status=$?
if [ "$status" -ne 2 ]; then
    echo "FAIL: --steps without --screenshot: status $status" >&2
    failed=1
else
    echo "ok: bad arguments: $(cat "$tmp/err" | grep -v XDG_RUNTIME_DIR)"
fi
# A FIFO that no one reads from does not hold the program at the end of its
# run: the file is reported as not written, status 1.
for option in --save-log --save-results; do
    rm -f "$tmp/pipe"
    mkfifo "$tmp/pipe"
    QT_QPA_PLATFORM=offscreen timeout 60 "$zarnik" --seed 3 --battles 1 --run "$option" "$tmp/pipe" --quit \
        >/dev/null 2>"$tmp/err"
    status=$?
    if [ "$status" -ne 1 ] || ! grep -qx "zarnik: $option: $tmp/pipe: cannot be written: no one reads from it" "$tmp/err"; then
        echo "FAIL: $option into a FIFO without a reader: status $status" >&2
        cat "$tmp/err" >&2
        failed=1
    else
        echo "ok: $option into a FIFO without a reader: $(grep -- "$option" "$tmp/err")"
    fi
done
exit $failed
