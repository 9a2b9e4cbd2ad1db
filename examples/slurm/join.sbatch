#!/usr/bin/env bash
#SBATCH --job-name=zarnik-join
#SBATCH --open-mode=append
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
# piece writes; shards that do not belong together are refused. A join that
# fails writes OUT/join.failed (one line: why, job, time) and leaves no
# OUT/run.txt.part behind; its success removes the mark.
set -euo pipefail
: "${SHARDS:?set SHARDS, the number of shards}"
: "${OUT:?set OUT, the folder of the shards}"
ZARNIK_BATCH=${ZARNIK_BATCH:-zarnik-batch}
mark=$OUT/join.failed

# The statistics are written beside their target and renamed over it when
# complete; a join that fails or is stopped removes them.
trap 'rm -f "$OUT/run.txt.part"' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

fail() {
  echo "$1" >&2
  printf '%s, in job %s at %s\n' "$1" "${SLURM_JOB_ID:-by hand}" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$mark.$$" &&
    mv -f "$mark.$$" "$mark" || rm -f "$mark.$$"
  exit 1
}

json=()
for ((k = 0; k < SHARDS; k++)); do
  [ -f "$OUT/shard-$k.json" ] || fail "$OUT/shard-$k.json is missing"
  json+=("$OUT/shard-$k.json")
done
"$ZARNIK_BATCH" merge "${json[@]}" --json "$OUT/run.json" --csv "$OUT/run.csv" >"$OUT/run.txt.part" ||
  fail "zarnik-batch merge failed with exit status $?"
mv "$OUT/run.txt.part" "$OUT/run.txt"
rm -f "$mark"
