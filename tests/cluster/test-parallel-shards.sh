#!/usr/bin/env bash
# GNU parallel plays four shards of a run, and four cell ranges of a sweep,
# at once, over local cores and through its --sshlogin machinery (":" being
# this machine, reached without ssh); zarnik-batch merge puts the shards'
# JSON documents together into the statistics, JSON and CSV of the run
# played in one piece, byte for byte. As in the README's recipe, parallel
# keeps a job log, so that a shard that fails is played again, alone, by the
# same command with --resume-failed.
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

# The sweep of 6 cells in one piece, and its cell ranges.
sweep=(sweep --seed 31 --battles 20 --vary zrk-m.x=-200:0:3 --vary life-radar=100,200)
"$exe" "${sweep[@]}" --json "$scratch/sweep.json" --csv "$scratch/sweep.csv" >"$scratch/sweep.txt" ||
  fail "the unsharded sweep failed"
cell_firsts=(0 1 3 4)
cell_ends=(1 3 4 6)

# A program that fails for the shard starting at battle 7 while the file
# "broken" lies in its folder, and plays every other shard.
failing=$scratch/failing-batch
cat >"$failing" <<FAILING
#!/usr/bin/env bash
case " \$* " in *" --first-battle 7 "*) [ ! -e broken ] || { echo "shard 7 fails" >&2; exit 1; } ;; esac
exec '$exe' "\$@"
FAILING
chmod +x "$failing"

declare -A spread=(
  [local cores]="--jobs 4"
  [sshlogin]="--sshlogin 4/: --return part-{1}.json --cleanup"
)
for name in "${!spread[@]}"; do
  dir="$scratch/$name"
  mkdir -p "$dir"
  touch "$dir/broken"
  # shards [--resume-failed]: the recipe's parallel call, its output in
  # parallel.out, its exit status printed.
  shards() {
    local status=0
    # shellcheck disable=SC2086
    (cd "$dir" && parallel ${spread[$name]} --joblog part.joblog "$@" \
      "$failing" "${scenario[@]}" --first-battle '{1}' --battles '{2}' --jobs 1 --stats-only --json 'part-{1}.json' \
      ::: "${firsts[@]}" :::+ "${counts[@]}" >/dev/null 2>"$dir/parallel.out") || status=$?
    echo $status
  }
  [ "$(shards)" = 1 ] || { cat "$dir/parallel.out"; fail "parallel ($name) did not report the one failed shard"; }
  [ ! -e "$dir/part-7.json" ] || fail "the failed shard ($name) wrote its result"
  [ "$(awk 'NR > 1 && $7 != 0' "$dir/part.joblog" | wc -l)" -eq 1 ] ||
    { cat "$dir/part.joblog"; fail "the job log ($name) does not hold one failed shard"; }
  rm "$dir/broken"
  [ "$(shards --resume-failed)" = 0 ] ||
    { cat "$dir/parallel.out"; fail "parallel --resume-failed ($name) failed"; }
  # Only the failed shard ran again.
  [ "$(awk 'NR > 1' "$dir/part.joblog" | wc -l)" -eq 5 ] ||
    { cat "$dir/part.joblog"; fail "--resume-failed ($name) did not play exactly the failed shard again"; }
  (cd "$dir" && "$exe" merge part-*.json --json run.json --csv run.csv >run.txt) || fail "merge ($name) failed"
  same_file "$scratch/whole.json" "$dir/run.json" "the merged JSON of the shards over $name"
  same_file "$scratch/whole.csv" "$dir/run.csv" "the merged CSV of the shards over $name"
  same_file "$scratch/whole.txt" "$dir/run.txt" "the merged statistics of the shards over $name"

  cells="$dir/cells"
  mkdir -p "$cells"
  # shellcheck disable=SC2086
  (cd "$cells" && parallel ${spread[$name]//part-/cells-} --halt now,fail=1 \
    "$exe" "${sweep[@]}" --cells '{1}:{2}' --jobs 1 --json 'cells-{1}.json' \
    ::: "${cell_firsts[@]}" :::+ "${cell_ends[@]}" >/dev/null 2>"$cells/parallel.err") ||
    { cat "$cells/parallel.err"; fail "parallel ($name) failed on the sweep"; }
  (cd "$cells" && "$exe" merge cells-*.json --json sweep.json --csv sweep.csv >sweep.txt) ||
    fail "merge ($name) of the sweep failed"
  for f in sweep.json sweep.csv sweep.txt; do
    same_file "$scratch/$f" "$cells/$f" "the merged $f of the cell ranges over $name"
  done
done
echo "PASSED: four shards of a run and of a sweep over local cores and over --sshlogin merged to the whole run's output, a failed shard played again alone by --resume-failed"
