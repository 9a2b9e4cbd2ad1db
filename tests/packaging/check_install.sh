#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what lands there: the
# list of files, the programs (the installed zarnik-batch plays what the built
# one plays), the manual pages, the desktop entry and the icons.
#   check_install.sh SOURCE_DIR BUILD_DIR UI(ON|OFF) CMAKE
set -euo pipefail
src=$1 build=$2 ui=$3 cmake=$4
. "$(dirname "$0")/expected-files.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root

fail() {
  echo "check_install: $*" >&2
  exit 1
}

DESTDIR=$root "$cmake" --install "$build" --prefix /usr >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

# Exactly the expected files: the programs and what belongs to them, nothing
# from the tests or the benchmarks.
(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/installed"
expected_files "$src" "$ui" usr >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/installed" >&2 || fail "the installed files are not the expected ones"
programs=(zarnik-batch)
[ "$ui" = ON ] && programs+=(zarnik)
for program in "${programs[@]}"; do
  [ -x "$root/usr/bin/$program" ] || fail "usr/bin/$program is not executable"
done
[ -x "$root/usr/share/doc/zarnik/examples/slurm/submit.sh" ] || fail "the Slurm example is no longer executable"

# The installed headless program plays the same battles as the built one.
"$build/zarnik-batch" --battles 3 --seed 5 >"$tmp/built.log"
"$root/usr/bin/zarnik-batch" --battles 3 --seed 5 >"$tmp/installed.log"
[ -s "$tmp/built.log" ] || fail "the built zarnik-batch printed nothing"
cmp "$tmp/built.log" "$tmp/installed.log" || fail "the installed zarnik-batch plays other battles than the built one"

# Each program's --help, as the installed program prints it. Without a
# display the desktop program answers --help without a window; its first
# line names the program as it was called.
"$root/usr/bin/zarnik-batch" --help >"$tmp/zarnik-batch.help"
if [ "$ui" = ON ]; then
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/zarnik" --help >"$tmp/zarnik.help"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/src/ui/zarnik" --help >"$tmp/zarnik.built-help"
  cmp <(tail -n +2 "$tmp/zarnik.help") <(tail -n +2 "$tmp/zarnik.built-help") ||
    fail "the installed zarnik's --help differs from the built one's"
fi

# A manual page renders without a warning, and describes every option its
# program's --help names.
for program in "${programs[@]}"; do
  page=$root/usr/share/man/man1/$program.1.gz
  zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z -k -Tutf8 2>"$tmp/groff.err" || fail "groff failed on $program.1"
  [ ! -s "$tmp/groff.err" ] || { cat "$tmp/groff.err" >&2; fail "groff warns about $program.1"; }
  # Wide enough that no option is broken across lines.
  LC_ALL=C.UTF-8 MANWIDTH=1000 man --warnings -l "$page" >"$tmp/page.txt" 2>"$tmp/man.err" ||
    fail "man -l failed on $program.1"
  [ ! -s "$tmp/man.err" ] || { cat "$tmp/man.err" >&2; fail "man -l warns about $program.1"; }
  grep -qx " *$program - .*" "$tmp/page.txt" || fail "$program.1 has no NAME line for $program"
  options=$(grep -oE -- '--[a-z][a-z-]*' "$tmp/$program.help" | sort -u)
  [ -n "$options" ] || fail "$program --help names no option"
  for option in $options; do
    grep -qF -- "$option" "$tmp/page.txt" || fail "$program.1 does not describe $option"
  done
  # Nothing of the machine that built the page.
  ! grep -qE 'here [0-9]+\)' "$tmp/page.txt" || fail "$program.1 names the build machine's thread count"
done

[ "$ui" = ON ] || exit 0

# The desktop entry: valid, titled as the window, naming the installed
# program and icon.
entry=$root/usr/share/applications/zarnik.desktop
desktop-file-validate "$entry" >"$tmp/validate.log" 2>&1 || { cat "$tmp/validate.log" >&2; fail "the desktop entry is invalid"; }
[ ! -s "$tmp/validate.log" ] || { cat "$tmp/validate.log" >&2; fail "desktop-file-validate has remarks on the entry"; }
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = "Симулятор боя ПВО" ] || fail "the entry's Name is '$(key Name)'"
[ "$(key Exec)" = zarnik ] || fail "the entry's Exec is '$(key Exec)'"
[ "$(key Icon)" = zarnik ] || fail "the entry's Icon is '$(key Icon)'"
[ "$(key Terminal)" = false ] || fail "the entry's Terminal is '$(key Terminal)'"
# The window's X11 class, by which a dock tells that the window is this entry's.
[ "$(key StartupWMClass)" = zarnik ] || fail "the entry's StartupWMClass is '$(key StartupWMClass)'"

# The icons: PNGs of the size their folder says, each the window's icon (the
# larger ones its pixels repeated).
xpm=$src/src/ui/zarnik.xpm
for size in 32 64 128; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/zarnik.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] ||
    fail "${size}x${size}/apps/zarnik.png is $(identify -format '%m %wx%h' "$icon")"
  convert "$icon" -sample 32x32 png32:"$tmp/icon32.png"
  differing=$(compare -metric AE "$xpm" "$tmp/icon32.png" null: 2>&1) || true
  [ "$differing" = 0 ] || fail "${size}x${size}/apps/zarnik.png is not the window's icon ($differing pixels differ)"
done
