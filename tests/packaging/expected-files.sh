# The files an installation holds under its prefix, sorted, one a line:
# expected_files SOURCE_DIR UI(ON|OFF) PREFIX (without the leading slash).
expected_files() {
  local src=$1 ui=$2 prefix=$3
  {
    echo "$prefix/bin/zarnik-batch"
    echo "$prefix/share/man/man1/zarnik-batch.1.gz"
    (cd "$src/examples" && find . -type f | sed "s|^\./|$prefix/share/doc/zarnik/examples/|")
    if [ "$ui" = ON ]; then
      echo "$prefix/bin/zarnik"
      echo "$prefix/share/man/man1/zarnik.1.gz"
      echo "$prefix/share/applications/zarnik.desktop"
      for size in 32 64 128; do
        echo "$prefix/share/icons/hicolor/${size}x${size}/apps/zarnik.png"
      done
    fi
  } | LC_ALL=C sort
}
