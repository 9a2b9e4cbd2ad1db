#!/usr/bin/env bash
# The Slurm example on a real one-node cluster started for this test: the job
# array plays the shards of a run, the dependent job joins them, and the
# result equals the run played in one piece. A run whose shard fails never
# joins: its join job is cancelled instead of waiting forever.
#
#   test-slurm-array.sh ZARNIK_BATCH
set -euo pipefail
# shellcheck source=tests/cluster/test-support.sh
source "$(dirname "$0")/test-support.sh"
exe=$(realpath "$1")
examples=$repository/examples/slurm
cluster=$repository/tests/cluster/slurm-cluster.sh
readonly job_wait_seconds=120

started=$SECONDS
status=0
"$cluster" start "$scratch/cluster" >"$scratch/cluster.out" 2>&1 || status=$?
cleanups+=("'$cluster' stop '$scratch/cluster'")
if [ $status -eq 77 ]; then
  skip "$(tail -n 1 "$scratch/cluster.out")"
elif [ $status -ne 0 ]; then
  cat "$scratch/cluster.out"
  fail "the Slurm cluster did not start"
fi
export SLURM_CONF=$scratch/cluster/slurm.conf
echo "cluster up after $((SECONDS - started)) s"

# job_states JOB: the state of the job, or of every task of an array, one a line.
job_states() {
  scontrol show job -o "$1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
}

# wait_for JOB: waits until the job, or every task of the array, has ended.
wait_for() {
  local deadline=$((SECONDS + job_wait_seconds)) states
  while [ $SECONDS -lt $deadline ]; do
    states=$(job_states "$1")
    if ! grep -qvE '^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|BOOT_FAIL|DEADLINE|PREEMPTED)$' <<<"$states"; then
      return 0
    fi
    sleep 0.2
  done
  scontrol show job "$1"
  fail "job $1 did not end within $job_wait_seconds s"
}

# submit OUT [ZARNIK_BATCH]: submits 24 battles as shards of 7 (the last of 3)
# through the example, and prints the two job ids.
submit() {
  (cd "$scratch" && OUT=$1 ZARNIK_BATCH=${2:-$exe} SEED=31 BATTLES=24 BATTLES_PER_SHARD=7 \
    "$examples/submit.sh" "${scenario[@]:2}") || fail "submit.sh failed"
}

show_job_output() {
  local f
  for f in "$1"/slurm-*.out; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  return 0
}

play_whole "$exe" 24
submitted=$SECONDS
ids=$(submit "$scratch/out")
shards=$(awk '$1 == "shards" {print $2}' <<<"$ids")
join=$(awk '$1 == "join" {print $2}' <<<"$ids")
if [ -z "$shards" ] || [ -z "$join" ]; then fail "submit.sh printed no job ids: $ids"; fi
wait_for "$join"
wait_for "$shards"
echo "shards and join done $((SECONDS - submitted)) s after submission"
if [ "$(job_states "$shards" | sort -u)" != COMPLETED ] || [ "$(job_states "$join")" != COMPLETED ]; then
  show_job_output "$scratch/out"
  scontrol show job "$shards"
  scontrol show job "$join"
  fail "a job of the run did not complete"
fi
[ "$(job_states "$shards" | wc -l)" -eq 4 ] || fail "the array did not have four tasks"
same_file "$scratch/whole.csv" "$scratch/out/run.csv" "the merged CSV"
same_file "$scratch/whole.json" "$scratch/out/run.json" "the merged JSON"
same_file "$scratch/whole.txt" "$scratch/out/run.txt" "the merged statistics"

# A sweep of 6 cells as an array of 3 tasks of 2 cells each.
sweep=(sweep --vary zrk-m.x=-200:0:3 --vary life-radar=100,200 --life-zrk-m 30)
"$exe" "${sweep[@]}" --seed 31 --battles 5 --json "$scratch/sweep.json" --csv "$scratch/sweep.csv" \
  >"$scratch/sweep.txt" || fail "the unsharded sweep failed"
ids=$(cd "$scratch" && OUT=$scratch/sweep-out ZARNIK_BATCH=$exe SEED=31 BATTLES=5 CELLS_PER_SHARD=2 \
  "$examples/submit.sh" "${sweep[@]}") || fail "submit.sh failed on the sweep"
shards=$(awk '$1 == "shards" {print $2}' <<<"$ids")
join=$(awk '$1 == "join" {print $2}' <<<"$ids")
wait_for "$join"
wait_for "$shards"
if [ "$(job_states "$shards" | sort -u)" != COMPLETED ] || [ "$(job_states "$join")" != COMPLETED ]; then
  show_job_output "$scratch/sweep-out"
  fail "a job of the sweep did not complete"
fi
[ "$(job_states "$shards" | wc -l)" -eq 3 ] || fail "the sweep's array did not have three tasks"
for f in json csv txt; do
  same_file "$scratch/sweep.$f" "$scratch/sweep-out/run.$f" "the merged sweep's $f"
done

# A program that fails for the shard starting at battle 7 and plays the others.
failing=$scratch/failing-batch
cat >"$failing" <<FAILING
#!/usr/bin/env bash
case " \$* " in *" --first-battle 7 "*) echo "shard 1 fails" >&2; exit 1 ;; esac
exec '$exe' "\$@"
FAILING
chmod +x "$failing"
ids=$(submit "$scratch/failed" "$failing")
shards=$(awk '$1 == "shards" {print $2}' <<<"$ids")
join=$(awk '$1 == "join" {print $2}' <<<"$ids")
wait_for "$join"
wait_for "$shards"
[ "$(job_states "$join")" = CANCELLED ] || fail "the join job of a failed shard is $(job_states "$join"), not CANCELLED"
[ ! -e "$scratch/failed/run.csv" ] || fail "a run with a failed shard was joined"
echo "PASSED: the Slurm arrays and their merge jobs gave the whole run's and the whole sweep's output in $((SECONDS - started)) s"
