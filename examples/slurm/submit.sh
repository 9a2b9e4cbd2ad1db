#!/usr/bin/env bash
# Plays one zarnik-batch run on a Slurm cluster: a job array whose tasks each
# play one shard of the battles, and a join job that starts once every shard
# has succeeded and puts the shards' results together.
#
#   BATTLES=1000000 BATTLES_PER_SHARD=20000 SEED=7 examples/slurm/submit.sh --zrk-m=-50,0
#
# or one sweep, whose tasks each play a range of its cells:
#
#   BATTLES=2000 CELLS_PER_SHARD=7 SEED=7 examples/slurm/submit.sh sweep \
#     --vary zrk-m.x=-300:0:7 --vary zrk-m.y=-150:150:7
#
# Settings, read from the environment (defaults in brackets):
#   ZARNIK_BATCH       the zarnik-batch program, on a path every node can read
#                      [zarnik-batch on PATH, else build/zarnik-batch of this checkout]
#   BATTLES            battles in the whole run; for a sweep, battles per cell [100000]
#   BATTLES_PER_SHARD  battles one array task plays; the last task plays what is left [20000]
#   CELLS_PER_SHARD    for a sweep: cells one array task plays; the last task plays what is left [1]
#   SEED               run seed shared by every shard [the calendar second, picked once here]
#   OUT                folder for the shards and the result, on a filesystem every node
#                      shares [./zarnik-run-SEED]
#   CPUS_PER_TASK      cores each array task asks for and plays on [1]
#   SBATCH_OPTIONS     further sbatch options for both jobs, e.g. "--partition=long" []
# Arguments: scenario options given to every shard (positions, lives; see
# zarnik-batch --help), or "sweep" and the sweep's --vary options and scenario.
#
# Prints the run seed, the output folder and the two job ids, one a line
# ("seed S", "out DIR", "shards JOBID", "join JOBID"). The result is
# OUT/run.json, OUT/run.csv and OUT/run.txt (the statistics, or the cell
# table of a sweep), as the run played in one piece writes them;
# OUT/shard-K.{csv,json} are the shards and OUT/slurm-*.out the jobs' own
# output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${ZARNIK_BATCH:-}" ]; then
  ZARNIK_BATCH=$(command -v zarnik-batch || echo "$here/../../build/zarnik-batch")
fi
ZARNIK_BATCH=$(realpath "$ZARNIK_BATCH")
BATTLES=${BATTLES:-100000}
BATTLES_PER_SHARD=${BATTLES_PER_SHARD:-20000}
SEED=${SEED:-$(date +%s)}
OUT=${OUT:-$PWD/zarnik-run-$SEED}
CPUS_PER_TASK=${CPUS_PER_TASK:-1}
CELLS_PER_SHARD=${CELLS_PER_SHARD:-1}

if [ ! -x "$ZARNIK_BATCH" ]; then
  echo "zarnik-batch not found: set ZARNIK_BATCH" >&2
  exit 2
fi
for name in BATTLES BATTLES_PER_SHARD CELLS_PER_SHARD SEED CPUS_PER_TASK; do
  if ! [[ ${!name} =~ ^[0-9]+$ ]]; then
    echo "$name must be a decimal number, not '${!name}'" >&2
    exit 2
  fi
done
if [ "$BATTLES" -lt 1 ] || [ "$BATTLES_PER_SHARD" -lt 1 ] || [ "$CELLS_PER_SHARD" -lt 1 ] ||
  [ "$CPUS_PER_TASK" -lt 1 ]; then
  echo "BATTLES, BATTLES_PER_SHARD, CELLS_PER_SHARD and CPUS_PER_TASK must be at least 1" >&2
  exit 2
fi
# Wrong scenario options are reported here, not by every array task.
if [ "${1:-}" = sweep ]; then
  # The sweep's cell table of 0 battles: a header, then one row a cell.
  rows=$("$ZARNIK_BATCH" "$@" --battles 0 --seed "$SEED" --csv - | wc -l)
  CELLS=$((rows - 1))
  SHARDS=$(((CELLS + CELLS_PER_SHARD - 1) / CELLS_PER_SHARD))
  export CELLS CELLS_PER_SHARD
else
  "$ZARNIK_BATCH" --battles 0 --seed "$SEED" --stats-only "$@" >/dev/null
  SHARDS=$(((BATTLES + BATTLES_PER_SHARD - 1) / BATTLES_PER_SHARD))
fi
# A cluster takes arrays of at most MaxArraySize tasks (1001 unless configured).
max_array=$(scontrol show config 2>/dev/null | awk '$1 == "MaxArraySize" {print $3}')
if [[ ${max_array:-} =~ ^[0-9]+$ ]] && [ "$SHARDS" -gt "$max_array" ]; then
  echo "$SHARDS shards are more than this cluster's MaxArraySize of $max_array: make BATTLES_PER_SHARD larger" >&2
  exit 2
fi
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
export ZARNIK_BATCH BATTLES BATTLES_PER_SHARD SEED OUT SHARDS

read -r -a extra <<<"${SBATCH_OPTIONS:-}"
shards=$(sbatch --parsable "${extra[@]}" --array="0-$((SHARDS - 1))" --cpus-per-task="$CPUS_PER_TASK" \
  --output="$OUT/slurm-%A_%a.out" --export=ALL "$here/shard.sbatch" "$@")
shards=${shards%%;*}
join=$(sbatch --parsable "${extra[@]}" --dependency="afterok:$shards" --kill-on-invalid-dep=yes \
  --output="$OUT/slurm-%j.out" --export=ALL "$here/join.sbatch")
join=${join%%;*}
echo "seed $SEED"
echo "out $OUT"
echo "shards $shards"
echo "join $join"
