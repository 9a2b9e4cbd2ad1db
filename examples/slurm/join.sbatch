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
# With zarnik-batch's merge command the result is OUT/run.json, OUT/run.csv
# and OUT/run.txt (the statistics). Without it, OUT/run.csv is the shards'
# CSV files joined in shard order (one header, then every row), which is the
# CSV of the same run played in one piece.
set -euo pipefail
: "${SHARDS:?set SHARDS, the number of shards}"
: "${OUT:?set OUT, the folder of the shards}"
ZARNIK_BATCH=${ZARNIK_BATCH:-zarnik-batch}

json=() csv=()
for ((k = 0; k < SHARDS; k++)); do
  for f in "$OUT/shard-$k.json" "$OUT/shard-$k.csv"; do
    if [ ! -f "$f" ]; then
      echo "$f is missing" >&2
      exit 1
    fi
  done
  json+=("$OUT/shard-$k.json")
  csv+=("$OUT/shard-$k.csv")
done

# A zarnik-batch with the merge command names it in the usage line of
# "zarnik-batch merge --help"; older ones print their general help there.
help=$("$ZARNIK_BATCH" merge --help 2>/dev/null || true)
if grep -q '^Usage: [^ ]*zarnik-batch merge' <<<"$help"; then
  "$ZARNIK_BATCH" merge "${json[@]}" --json "$OUT/run.json" --csv "$OUT/run.csv" >"$OUT/run.txt.part"
  mv "$OUT/run.txt.part" "$OUT/run.txt"
  exit 0
fi

for f in "${csv[@]}"; do
  if ! cmp -s <(head -n 1 "$f") <(head -n 1 "${csv[0]}"); then
    echo "$f has another header than ${csv[0]}" >&2
    exit 1
  fi
done
{
  head -n 1 "${csv[0]}"
  for f in "${csv[@]}"; do
    tail -n +2 "$f"
  done
} >"$OUT/run.csv.part"
mv "$OUT/run.csv.part" "$OUT/run.csv"
