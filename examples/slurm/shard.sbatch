#!/usr/bin/env bash
#SBATCH --job-name=zarnik-shard
# One task of the job array: plays battles K*BATTLES_PER_SHARD onwards of the
# run, seeded as in the whole run, and writes OUT/shard-K.json and
# OUT/shard-K.csv, K being the task's index. Submitted by submit.sh, which
# sets the variables below; by hand:
#
#   SEED=7 BATTLES=10000 BATTLES_PER_SHARD=2000 OUT=$PWD/run ZARNIK_BATCH=$PWD/build/zarnik-batch \
#     sbatch --array=0-4 examples/slurm/shard.sbatch [scenario options]
#
#   SEED               run seed, the same for every shard (required)
#   BATTLES            battles in the whole run (required)
#   BATTLES_PER_SHARD  battles per task; the last task plays what is left (required)
#   OUT                folder for the shard files (required)
#   ZARNIK_BATCH       the zarnik-batch program [zarnik-batch]
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?submit this script as a job array: sbatch --array=0-N}"
: "${SEED:?set SEED, the run seed every shard shares}"
: "${BATTLES:?set BATTLES, the battles of the whole run}"
: "${BATTLES_PER_SHARD:?set BATTLES_PER_SHARD}"
: "${OUT:?set OUT, the folder for the shards}"
ZARNIK_BATCH=${ZARNIK_BATCH:-zarnik-batch}

task=$SLURM_ARRAY_TASK_ID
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
