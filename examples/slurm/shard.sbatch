#!/usr/bin/env bash
#SBATCH --job-name=zarnik-shard
#SBATCH --open-mode=append
# One task of the job array: plays battles K*BATTLES_PER_SHARD onwards of the
# run (or, for a sweep, cells K*CELLS_PER_SHARD onwards), seeded as in the
# whole run, and writes OUT/shard-K.json and OUT/shard-K.csv, K being the
# task's index.
#
# A task that is stopped (requeued, preempted, cancelled, out of time) keeps
# the battles it completed in OUT/shard-K.json.partial; when it runs again it
# goes on from there instead of starting over, and its output file, opened
# for appending, keeps what every attempt said. A task that fails writes
# OUT/shard-K.failed at once: one line with its exit status, job, attempt,
# node, time and output file; the task's success removes it.
#
# Submitted by submit.sh, which sets the variables below; by hand:
#
#   SEED=7 BATTLES=10000 BATTLES_PER_SHARD=2000 OUT=$PWD/run ZARNIK_BATCH=$PWD/build/zarnik-batch \
#     sbatch --array=0-4 examples/slurm/shard.sbatch [scenario options]
#   SEED=7 BATTLES=2000 CELLS=49 CELLS_PER_SHARD=7 OUT=$PWD/sweep ZARNIK_BATCH=$PWD/build/zarnik-batch \
#     sbatch --array=0-6 examples/slurm/shard.sbatch sweep --vary zrk-m.x=-300:0:7 --vary zrk-m.y=-150:150:7
#
#   SEED               run seed, the same for every shard (required)
#   BATTLES            battles in the whole run; for a sweep, battles per cell (required)
#   BATTLES_PER_SHARD  battles per task; the last task plays what is left (required for a run)
#   CELLS              cells of the sweep (required for a sweep)
#   CELLS_PER_SHARD    cells per task; the last task plays what is left (required for a sweep)
#   OUT                folder for the shard files (required)
#   ZARNIK_BATCH       the zarnik-batch program [zarnik-batch]
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?submit this script as a job array: sbatch --array=0-N}"
: "${SEED:?set SEED, the run seed every shard shares}"
: "${BATTLES:?set BATTLES, the battles of the whole run}"
: "${OUT:?set OUT, the folder for the shards}"
ZARNIK_BATCH=${ZARNIK_BATCH:-zarnik-batch}

task=$SLURM_ARRAY_TASK_ID
json=$OUT/shard-$task.json
csv=$OUT/shard-$task.csv
mark=$OUT/shard-$task.failed
job=${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-}}
log="slurm-${job}_$task.out"
[ -n "$job" ] || job="by hand" log="standard error"
job+=_$task
attempt=$((${SLURM_RESTART_COUNT:-0} + 1))
node=${SLURMD_NODENAME:-$(hostname -s)}
# Only the cores Slurm gave this task, not every core of the node.
jobs=${SLURM_CPUS_PER_TASK:-1}

# A signal to this script (Slurm signals every process of the task) waits for
# the program, which keeps its completed battles, so that the failure can be
# marked; no new program starts after it.
signal=
trap 'signal=SIGTERM' TERM
trap 'signal=SIGINT' INT
trap 'signal=SIGHUP' HUP

# fail STATUS WHY: marks the shard failed and ends the task with STATUS.
fail() {
  printf 'exit status %s (%s) in job %s, attempt %s, on %s at %s; output: %s\n' "$1" "$2" "$job" \
    "$attempt" "$node" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$log" >"$mark.$$" &&
    mv -f "$mark.$$" "$mark" || rm -f "$mark.$$"
  exit "$1"
}

# why STATUS: what an exit status of zarnik-batch means.
why() {
  case $1 in
    1) echo "an output could not be written" ;;
    2) echo "wrong input" ;;
    129) echo "stopped by SIGHUP" ;;
    130) echo "stopped by SIGINT" ;;
    137) echo "killed" ;;
    143) echo "stopped by SIGTERM: cancelled, requeued, preempted or out of time" ;;
    *) echo "failed" ;;
  esac
}

if [ "${1:-}" = sweep ]; then
  : "${CELLS:?set CELLS, the cells of the sweep}"
  : "${CELLS_PER_SHARD:?set CELLS_PER_SHARD}"
  first=$((task * CELLS_PER_SHARD))
  end=$((first + CELLS_PER_SHARD))
  [ "$end" -le "$CELLS" ] || end=$CELLS
  if [ "$first" -ge "$CELLS" ]; then
    echo "task $task starts at cell $first, past the sweep's $CELLS cells: the array is too large" >&2
    fail 2 "past the sweep's cells"
  fi
  shift
  what="cells $first..$((end - 1))"
  play=(sweep --seed "$SEED" --battles "$BATTLES" --cells "$first:$end" --jobs "$jobs"
    --json "$json" --csv "$csv" "$@")
  # The sweep's cell table is the join's to print.
  exec 3>/dev/null
else
  : "${BATTLES_PER_SHARD:?set BATTLES_PER_SHARD}"
  first=$((task * BATTLES_PER_SHARD))
  count=$((BATTLES - first))
  [ "$count" -le "$BATTLES_PER_SHARD" ] || count=$BATTLES_PER_SHARD
  if [ "$count" -le 0 ]; then
    echo "task $task starts at battle $first, past the run's $BATTLES battles: the array is too large" >&2
    fail 2 "past the run's battles"
  fi
  what="battles $first..$((first + count - 1))"
  play=(--seed "$SEED" --first-battle "$first" --battles "$count" --jobs "$jobs" --stats-only
    --json "$json" --csv "$csv" "$@")
  exec 3>&1
fi

echo "shard $task ($what): job $job, attempt $attempt, on $node at $(date -u +%Y-%m-%dT%H:%M:%SZ)" >&2
status=0
if [ -f "$json.partial" ]; then
  echo "shard $task: going on from $json.partial" >&2
  [ -n "$signal" ] || "$ZARNIK_BATCH" --resume "$json.partial" --jobs "$jobs" >&3 || status=$?
  if [ $status -eq 2 ]; then
    # A partial file that zarnik-batch refuses (damaged, or of another
    # version) cannot be resumed; the shard's battles are played again.
    echo "shard $task: $json.partial was refused; playing the shard from the start" >&2
    status=0
    [ -n "$signal" ] || "$ZARNIK_BATCH" "${play[@]}" >&3 || status=$?
  fi
else
  [ -n "$signal" ] || "$ZARNIK_BATCH" "${play[@]}" >&3 || status=$?
fi
[ -z "$signal" ] || [ $status -ne 0 ] || [ -f "$json" ] || status=143
[ $status -eq 0 ] || fail $status "$(why $status)"
rm -f "$mark"
