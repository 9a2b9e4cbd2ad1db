#!/usr/bin/env bash
# Builds the Debian package with cpack into a temporary folder and checks it:
# its name, the files it holds (those that `cmake --install` installs), its
# control fields with the dependencies dpkg-shlibdeps found, and the packaged
# (stripped) zarnik-batch playing what the built one plays.
#   check_deb.sh SOURCE_DIR BUILD_DIR UI(ON|OFF) CPACK VERSION
set -euo pipefail
src=$1 build=$2 ui=$3 cpack=$4 version=$5
. "$(dirname "$0")/expected-files.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "check_deb: $*" >&2
  exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$tmp/out/zarnik_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$tmp/out" >&2; fail "no zarnik_${version}_${arch}.deb"; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | LC_ALL=C sort >"$tmp/listed"
expected_files "$src" "$ui" usr >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/listed" >&2 || fail "the package holds other files than an installation"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zarnik ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
long=$(field Description | awk 'length > 79')
[ -z "$long" ] || fail "description lines over 79 columns: $long"

# The packages Depends names, one a line, without their versions.
depends=$(field Depends)
sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" >"$tmp/depends"
needed=(libc6 libstdc++6 libcairo2)
[ "$ui" = ON ] && needed+=(libqt6widgets6 libqt6charts6)
for library in "${needed[@]}"; do
  grep -qxF "$library" "$tmp/depends" || fail "Depends lacks $library: $depends"
done
if [ "$ui" = OFF ] && grep -q '^libqt6' "$tmp/depends"; then
  fail "the headless package depends on Qt: $depends"
fi

dpkg-deb -x "$deb" "$tmp/root"
"$build/zarnik-batch" --battles 3 --seed 5 >"$tmp/built.log"
"$tmp/root/usr/bin/zarnik-batch" --battles 3 --seed 5 >"$tmp/packaged.log"
cmp "$tmp/built.log" "$tmp/packaged.log" || fail "the packaged zarnik-batch plays other battles than the built one"
