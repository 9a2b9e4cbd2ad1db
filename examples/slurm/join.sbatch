#!/usr/bin/env bash
#SBATCH --job-name=zarnik-join
# Puts the shards of a run together, once all of them have succeeded:
#
#   sbatch --dependency=afterok:SHARDS_JOB_ID --kill-on-invalid-dep=yes examples/slurm/join.sbatch
#
#   SHARDS        number of shards, OUT/shard-0 to OUT/shard-(SHARDS-1) (required)
#   OUT           folder of the shard files and of the result (required)
#   ZARNIK_BATCH  the zarnik-batch program [zarnik-batch]
#
# The result is OUT/run.json, OUT/run.csv and OUT/run.txt (the statistics,
# or for a sweep the cell table), byte for byte what the run played in one
# piece writes; shards that do not belong together are refused.
set -euo pipefail
: "${SHARDS:?set SHARDS, the number of shards}"
: "${OUT:?set OUT, the folder of the shards}"
ZARNIK_BATCH=${ZARNIK_BATCH:-zarnik-batch}

json=()
for ((k = 0; k < SHARDS; k++)); do
  if [ ! -f "$OUT/shard-$k.json" ]; then
    echo "$OUT/shard-$k.json is missing" >&2
    exit 1
  fi
  json+=("$OUT/shard-$k.json")
done
"$ZARNIK_BATCH" merge "${json[@]}" --json "$OUT/run.json" --csv "$OUT/run.csv" >"$OUT/run.txt.part"
mv "$OUT/run.txt.part" "$OUT/run.txt"
