#!/usr/bin/env bash
# GNU parallel plays four shards of a run at once, over local cores and
# through its --sshlogin machinery (":" being this machine, reached without
# ssh); the shards' CSV files joined in shard order are the CSV of the run
# played in one piece, byte for byte.
#
#   test-parallel-shards.sh ZARNIK_BATCH
set -euo pipefail
# shellcheck source=tests/cluster/test-support.sh
source "$(dirname "$0")/test-support.sh"
exe=$(realpath "$1")
command -v parallel >/dev/null || skip "GNU parallel is not installed (Debian package parallel)"

# Shards of unequal sizes, the last one shorter, as a run rarely divides evenly.
firsts=(0 7 14 21)
counts=(7 7 7 5)
play_whole "$exe" 26

# join_shards DIR: the shards' CSV files in DIR joined as the README shows.
join_shards() {
  head -n 1 "$1/part-0.csv"
  for k in "${firsts[@]}"; do
    tail -n +2 "$1/part-$k.csv"
  done
}

declare -A spread=(
  [local cores]="--jobs 4"
  [sshlogin]="--sshlogin 4/: --return part-{1}.csv --cleanup"
)
for name in "${!spread[@]}"; do
  dir="$scratch/$name"
  mkdir -p "$dir"
  # shellcheck disable=SC2086
  (cd "$dir" && parallel ${spread[$name]} --halt now,fail=1 \
    "$exe" "${scenario[@]}" --first-battle '{1}' --battles '{2}' --jobs 1 --stats-only --csv 'part-{1}.csv' \
    ::: "${firsts[@]}" :::+ "${counts[@]}" >/dev/null 2>"$dir/parallel.err") ||
    { cat "$dir/parallel.err"; fail "parallel ($name) failed"; }
  join_shards "$dir" >"$dir/run.csv"
  same_file "$scratch/whole.csv" "$dir/run.csv" "the joined CSV of the shards over $name"
done
echo "PASSED: four shards over local cores and over --sshlogin joined to the whole run's CSV"
