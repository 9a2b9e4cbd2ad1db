#!/usr/bin/env bash
# The Slurm example's scripts run by hand, without a cluster: each array task
# plays its own range of battles (the last one what is left), the join puts
# eleven shards back in numeric order (shard 10 after shard 9) to the whole
# run's CSV, and wrong input is refused before anything is submitted or joined.
#
#   test-slurm-scripts.sh ZARNIK_BATCH
set -euo pipefail
# shellcheck source=tests/cluster/test-support.sh
source "$(dirname "$0")/test-support.sh"
exe=$(realpath "$1")
examples=$repository/examples/slurm

# Eleven shards of 5 battles and the last of 3.
play_whole "$exe" 53
export ZARNIK_BATCH=$exe SEED=31 BATTLES=53 BATTLES_PER_SHARD=5 SHARDS=11

# shard OUT TASK: runs one array task as Slurm would, prints its exit status.
shard() {
  local status=0
  OUT=$1 SLURM_ARRAY_TASK_ID=$2 bash "$examples/shard.sbatch" "${scenario[@]:2}" \
    >"$1/task-$2.out" 2>&1 || status=$?
  echo "$status"
}

# join OUT: runs the join job, prints its exit status.
join() {
  local status=0
  OUT=$1 bash "$examples/join.sbatch" >"$1/join.out" 2>&1 || status=$?
  echo "$status"
}

out=$scratch/out
mkdir -p "$out"
for task in $(seq 0 10); do
  [ "$(shard "$out" "$task")" = 0 ] || { cat "$out/task-$task.out"; fail "task $task failed"; }
done
[ "$(($(wc -l <"$out/shard-10.csv") - 1))" -eq 3 ] || fail "the last task did not play the 3 battles left"
[ "$(join "$out")" = 0 ] || { cat "$out/join.out"; fail "the join failed"; }
same_file "$scratch/whole.csv" "$out/run.csv" "the merged CSV of eleven shards"
same_file "$scratch/whole.json" "$out/run.json" "the merged JSON of eleven shards"
same_file "$scratch/whole.txt" "$out/run.txt" "the merged statistics of eleven shards"

# Refusals: each case is a task or a join that must fail and leave no result.
[ "$(shard "$out" 11)" = 2 ] || fail "a task past the run's end was not refused"
[ ! -e "$out/shard-11.csv" ] || fail "a task past the run's end wrote a shard"

for case in missing damaged; do
  dir=$scratch/$case
  cp -r "$out" "$dir"
  rm -f "$dir/run.csv" "$dir/run.json" "$dir/run.txt"
  case $case in
    missing) rm "$dir/shard-4.json" ;;
    damaged) truncate -s 100 "$dir/shard-7.json" ;;
  esac
  [ "$(join "$dir")" != 0 ] || fail "the join of a run with a $case shard did not fail"
  for f in run.csv run.json run.txt; do
    [ ! -e "$dir/$f" ] || fail "a run with a $case shard was joined ($f written)"
  done
done

# A sweep's tasks map to cell ranges; the last one plays the cells left.
sweep=(sweep --vary zrk-m.x=-200:0:3 --vary life-radar=100,200)
"$exe" "${sweep[@]}" --seed 31 --battles 6 --json "$scratch/sweep.json" --csv "$scratch/sweep.csv" \
  >"$scratch/sweep.txt" || fail "the unsharded sweep failed"
cells=$scratch/cells
mkdir -p "$cells"
for task in 0 1 2; do
  status=0
  BATTLES=6 CELLS=6 CELLS_PER_SHARD=4 OUT=$cells SLURM_ARRAY_TASK_ID=$task bash "$examples/shard.sbatch" \
    "${sweep[@]}" >"$cells/task-$task.out" 2>&1 || status=$?
  case $task in
    2) [ $status = 2 ] || fail "a task past the sweep's cells was not refused" ;;
    *) [ $status = 0 ] || { cat "$cells/task-$task.out"; fail "sweep task $task failed"; } ;;
  esac
done
[ "$(($(wc -l <"$cells/shard-1.csv") - 1))" -eq 2 ] || fail "the last sweep task did not play the 2 cells left"
status=0
SHARDS=2 OUT=$cells bash "$examples/join.sbatch" >"$cells/join.out" 2>&1 || status=$?
[ $status = 0 ] || { cat "$cells/join.out"; fail "the join of the sweep failed"; }
for f in sweep.json sweep.csv sweep.txt; do
  same_file "$scratch/$f" "$cells/run.${f#sweep.}" "the merged $f of two cell ranges"
done

# submit.sh checks its settings and the scenario before it calls sbatch; a
# call that got as far as sbatch would fail differently (no cluster here).
declare -A bad_submit=(
  [BATTLES=abc]="BATTLES must be a decimal number"
  [BATTLES_PER_SHARD=0]="must be at least 1"
  [CELLS_PER_SHARD=x]="CELLS_PER_SHARD must be a decimal number"
  [sweep --vary zrk-m.x=1:2:0]="--vary"
  [SEED=-1]="SEED must be a decimal number"
  [scenario --zrk-m=1]="--zrk-m"
)
for name in "${!bad_submit[@]}"; do
  settings=() args=()
  case $name in
    scenario*) args=("${name#scenario }") ;;
    sweep*) read -r -a args <<<"$name" ;;
    *) settings=("$name") ;;
  esac
  status=0
  (cd "$scratch" && env OUT="$scratch/submitted" "${settings[@]}" "$examples/submit.sh" "${args[@]}") \
    >"$scratch/submit.out" 2>&1 || status=$?
  [ $status -eq 2 ] || { cat "$scratch/submit.out"; fail "submit.sh with $name gave status $status, not 2"; }
  grep -qF -- "${bad_submit[$name]}" "$scratch/submit.out" ||
    { cat "$scratch/submit.out"; fail "submit.sh with $name did not say '${bad_submit[$name]}'"; }
done
echo "PASSED: tasks map to their battle or cell ranges, eleven shards and a sweep's cell ranges merge to the whole run, wrong input is refused"
