#!/usr/bin/env bash
# The Slurm example on a real three-node cluster started for this test: the
# job array plays the shards of a run over the nodes, the dependent job joins
# them, and the result equals the run played in one piece; the run's
# manifest holds its plan and jobs. A run and a sweep submitted one after the
# other with one seed go to folders of their own. A run whose shard fails
# never joins: its join job is cancelled instead of waiting forever, and the
# shard's failure mark says why; the commands that submit.sh --status then
# prints finish it.
#
#   test-slurm-array.sh ZARNIK_BATCH
set -euo pipefail
# shellcheck source=tests/cluster/test-support.sh
source "$(dirname "$0")/test-support.sh"
exe=$(realpath "$1")
# shellcheck source=tests/cluster/slurm-support.sh
source "$(dirname "$0")/slurm-support.sh"
start_cluster

# submit OUT [ZARNIK_BATCH]: submits 24 battles as shards of 7 (the last of 3)
# through the example, and prints the two job ids.
submit() {
  (cd "$scratch" && OUT=$1 ZARNIK_BATCH=${2:-$exe} SEED=31 BATTLES=24 BATTLES_PER_SHARD=7 \
    "$examples/submit.sh" "${scenario[@]:2}") || fail "submit.sh failed"
}

play_whole "$exe" 24
submitted=$SECONDS
ids=$(submit "$scratch/out")
shards=$(job_id shards "$ids")
join=$(job_id join "$ids")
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
# The four tasks, each on the least loaded node, cannot all share one.
nodes=$(cat "$scratch"/out/slurm-"${shards}"_*.out | sed -n 's/^shard [0-9]* (.*): job .*, on \([^ ]*\) at .*/\1/p' | sort -u)
[ "$(wc -l <<<"$nodes")" -ge 2 ] || { show_job_output "$scratch/out"; fail "the shards did not spread over the nodes: $nodes"; }
for line in "shard 0 battles 0 7" "shard 3 battles 21 3" "seed 31" "battles_per_shard 7" "argument --life-zrk-m" \
  "job shards $shards" "job join $join"; do
  grep -qxF "$line" "$scratch/out/manifest" || { cat "$scratch/out/manifest"; fail "the manifest lacks '$line'"; }
done
status=0
(cd "$scratch" && OUT=$scratch/out ZARNIK_BATCH=$exe SEED=32 "$examples/submit.sh") >"$scratch/again.out" 2>&1 ||
  status=$?
if [ $status -ne 2 ] || ! grep -q "holds another run" "$scratch/again.out"; then
  cat "$scratch/again.out"
  fail "a second run into the folder of the first was not refused (status $status)"
fi

# The README's two recipes pasted one after the other, both with seed 7 in
# the original, here a run and a sweep of 6 cells as an array of 3 tasks of 2
# cells each, both with seed 31 and the default folder: each gets its own.
sweep=(sweep --vary zrk-m.x=-200:0:3 --vary life-radar=100,200 --life-zrk-m 30)
"$exe" "${sweep[@]}" --seed 31 --battles 5 --json "$scratch/sweep.json" --csv "$scratch/sweep.csv" \
  >"$scratch/sweep.txt" || fail "the unsharded sweep failed"
mkdir "$scratch/pasted"
run_ids=$(cd "$scratch/pasted" && ZARNIK_BATCH=$exe SEED=31 BATTLES=24 BATTLES_PER_SHARD=7 \
  "$examples/submit.sh" "${scenario[@]:2}") || fail "submit.sh failed on the run in the default folder"
ids=$(cd "$scratch/pasted" && ZARNIK_BATCH=$exe SEED=31 BATTLES=5 CELLS_PER_SHARD=2 \
  "$examples/submit.sh" "${sweep[@]}" 2>"$scratch/sweep-submit.err") || fail "submit.sh failed on the sweep"
[ "$(job_id out "$run_ids")" = "$scratch/pasted/zarnik-run-31" ] || fail "the run went to $(job_id out "$run_ids")"
[ "$(job_id out "$ids")" = "$scratch/pasted/zarnik-run-31.2" ] || fail "the sweep went to $(job_id out "$ids")"
grep -qF "zarnik-run-31 holds another run; this one goes to $scratch/pasted/zarnik-run-31.2" \
  "$scratch/sweep-submit.err" || { cat "$scratch/sweep-submit.err"; fail "submit.sh did not say where the sweep goes"; }
shards=$(job_id shards "$ids")
join=$(job_id join "$ids")
wait_for "$join"
wait_for "$shards"
wait_for "$(job_id join "$run_ids")"
if [ "$(job_states "$shards" | sort -u)" != COMPLETED ] || [ "$(job_states "$join")" != COMPLETED ]; then
  show_job_output "$scratch/pasted/zarnik-run-31.2"
  fail "a job of the sweep did not complete"
fi
[ "$(job_states "$shards" | wc -l)" -eq 3 ] || fail "the sweep's array did not have three tasks"
for f in json csv txt; do
  same_file "$scratch/sweep.$f" "$scratch/pasted/zarnik-run-31.2/run.$f" "the merged sweep's $f"
  same_file "$scratch/whole.$f" "$scratch/pasted/zarnik-run-31/run.$f" "the merged $f of the run pasted before the sweep"
done

# A program that fails for the shard starting at battle 7 while the file
# $scratch/broken exists, and plays the others.
failing=$scratch/failing-batch
touch "$scratch/broken"
cat >"$failing" <<FAILING
#!/usr/bin/env bash
case " \$* " in *" --first-battle 7 "*) [ ! -e '$scratch/broken' ] || { echo "shard 1 fails" >&2; exit 1; } ;; esac
exec '$exe' "\$@"
FAILING
chmod +x "$failing"
ids=$(submit "$scratch/failed" "$failing")
shards=$(job_id shards "$ids")
join=$(job_id join "$ids")
wait_for "$join"
wait_for "$shards"
[ "$(job_states "$join")" = CANCELLED ] || fail "the join job of a failed shard is $(job_states "$join"), not CANCELLED"
[ ! -e "$scratch/failed/run.csv" ] || fail "a run with a failed shard was joined"
grep -q "^exit status 1 (an output could not be written) in job ${shards}_1, attempt 1, on node[0-9] at .*; output: slurm-${shards}_1.out$" \
  "$scratch/failed/shard-1.failed" || { cat "$scratch/failed/shard-1.failed"; fail "the failed shard's mark is wrong"; }
[ "$(ls "$scratch"/failed/*.failed)" = "$scratch/failed/shard-1.failed" ] || fail "shards that did not fail were marked"

# The commands that submit.sh --status prints, pasted into a shell, finish
# the run.
rm "$scratch/broken"
"$examples/submit.sh" --status "$scratch/failed" >"$scratch/status.out" || fail "submit.sh --status failed"
sed -n '/^to finish, /,$p' "$scratch/status.out" | tail -n +2 >"$scratch/finish.sh"
[ "$(wc -l <"$scratch/finish.sh")" -eq 2 ] || { cat "$scratch/status.out"; fail "--status printed no two commands"; }
ids=$(bash -e "$scratch/finish.sh") || { cat "$scratch/finish.sh"; fail "the printed commands failed"; }
wait_for "$ids"
[ "$(job_states "$ids")" = COMPLETED ] || { show_job_output "$scratch/failed"; fail "the printed commands' join did not complete"; }
for f in json csv txt; do
  same_file "$scratch/whole.$f" "$scratch/failed/run.$f" "the $f of the run finished by the printed commands"
done
echo "PASSED: the Slurm arrays over three nodes and their merge jobs gave the whole run's and the whole sweep's output, each in a folder of its own, also after a failed shard and the commands that --status printed, in $((SECONDS - started)) s"
