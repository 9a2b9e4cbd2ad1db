#!/usr/bin/env bash
#SBATCH --job-name=zarnik-shard
# One task of the job array: plays battles K*BATTLES_PER_SHARD onwards of the
# run (or, for a sweep, cells K*CELLS_PER_SHARD onwards), seeded as in the
# whole run, and writes OUT/shard-K.json and OUT/shard-K.csv, K being the
# task's index. Submitted by submit.sh, which sets the variables below; by
# hand:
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
if [ "${1:-}" = sweep ]; then
  : "${CELLS:?set CELLS, the cells of the sweep}"
  : "${CELLS_PER_SHARD:?set CELLS_PER_SHARD}"
  first=$((task * CELLS_PER_SHARD))
  end=$((first + CELLS_PER_SHARD))
  [ "$end" -le "$CELLS" ] || end=$CELLS
  if [ "$first" -ge "$CELLS" ]; then
    echo "task $task starts at cell $first, past the sweep's $CELLS cells: the array is too large" >&2
    exit 2
  fi
  shift
  exec "$ZARNIK_BATCH" sweep --seed "$SEED" --battles "$BATTLES" --cells "$first:$end" \
    --jobs "${SLURM_CPUS_PER_TASK:-1}" --json "$OUT/shard-$task.json" --csv "$OUT/shard-$task.csv" "$@" >/dev/null
fi
: "${BATTLES_PER_SHARD:?set BATTLES_PER_SHARD}"
first=$((task * BATTLES_PER_SHARD))
count=$((BATTLES - first))
[ "$count" -le "$BATTLES_PER_SHARD" ] || count=$BATTLES_PER_SHARD
if [ "$count" -le 0 ]; then
  echo "task $task starts at battle $first, past the run's $BATTLES battles: the array is too large" >&2
  exit 2
fi

# Only the cores Slurm gave this task, not every core of the node.
"$ZARNIK_BATCH" --seed "$SEED" --first-battle "$first" --battles "$count" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --stats-only \
  --json "$OUT/shard-$task.json" --csv "$OUT/shard-$task.csv" "$@"
