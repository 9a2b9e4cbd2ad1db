# shellcheck shell=bash disable=SC2034
# Shared by the cluster tests (sourced): a scratch folder removed at exit, the
# skip rule, and the scenario and the whole run the shards are compared with.

# Skips the test (ctest's SKIP_RETURN_CODE) with the reason on standard
# output; on CI nothing may be skipped, so there it fails instead.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "FAILED: $* (CI must run this test)"
    exit 1
  fi
  echo "SKIPPED: $*"
  exit 77
}

fail() {
  echo "FAILED: $*"
  exit 1
}

repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zarnik-cluster-test.XXXXXX")
# Searchable by all: munged refuses a socket below a private folder.
chmod 755 "$scratch"
cleanups=("rm -rf '$scratch'")
# Cleanups run newest first, on any exit, also after a failed command or a signal.
run_cleanups() {
  local i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
    eval "${cleanups[i]}" || true
  done
}
trap run_cleanups EXIT
trap 'exit 130' INT TERM HUP

# A scenario whose battles end quickly, and its run in one piece.
scenario=(--seed 31 --life-zrk-m 30 --life-zrk-s 30)

# play_whole EXE BATTLES: the unsharded run's CSV, JSON and statistics in
# $scratch/whole.{csv,json,txt}.
play_whole() {
  "$1" "${scenario[@]}" --battles "$2" --stats-only --csv "$scratch/whole.csv" \
    --json "$scratch/whole.json" >"$scratch/whole.txt" ||
    fail "the unsharded run failed"
}

# same_file EXPECTED ACTUAL WHAT: fails with the first differing lines.
same_file() {
  if ! cmp -s "$1" "$2"; then
    diff "$1" "$2" | head -n 20 || true
    fail "$3 differs from the unsharded run's"
  fi
}
