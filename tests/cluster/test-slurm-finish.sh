#!/usr/bin/env bash
# Runs that go wrong on a real three-node cluster, and how they are finished,
# each ending byte for byte at the run played in one piece:
# - an array throttled to one task at a time (the join stays one job) in
#   which one shard fails, one is cancelled before it starts and the program
#   of one is killed with SIGKILL, leaving temporary files: submit.sh
#   --status names each shard's state and the leftovers and prints the
#   commands that finish the run; submit.sh --finish removes the leftovers,
#   plays exactly those shards again and merges, and a second --finish while
#   they run leaves them alone;
# - a shard requeued with scontrol while it plays: its next attempt goes on
#   from its partial file, and its output file keeps both attempts; another
#   shard fails meanwhile, and --finish, called while the requeued shard
#   waits, cancels the old join and merges once both are done.
#
#   test-slurm-finish.sh ZARNIK_BATCH
set -euo pipefail
# shellcheck source=tests/cluster/test-support.sh
source "$(dirname "$0")/test-support.sh"
exe=$(realpath "$1")
# shellcheck source=tests/cluster/slurm-support.sh
source "$(dirname "$0")/slurm-support.sh"
start_cluster
play_whole "$exe" 24

# The program as the shards see it: while the file $scratch/broken exists
# the shard at battle 7 fails, and while $scratch/slow does the shard at
# battle 0 plays with a pause of 1 ms a step (--delay changes no result),
# long enough to be stopped in the middle.
wrapper=$scratch/batch
cat >"$wrapper" <<WRAPPER
#!/usr/bin/env bash
case " \$* " in
  *" --first-battle 7 "*) [ ! -e '$scratch/broken' ] || { echo "shard 1 fails" >&2; exit 1; } ;;
  *" --first-battle 0 "*) [ ! -e '$scratch/slow' ] || exec '$exe' "\$@" --delay 1 ;;
esac
exec '$exe' "\$@"
WRAPPER
chmod +x "$wrapper"

# submit OUT [VARIABLE=VALUE...]: submits the 24 battles as shards of 7 (the
# last of 3) into OUT, and prints submit.sh's lines.
submit() {
  local out=$1
  shift
  (cd "$scratch" && env OUT="$out" ZARNIK_BATCH="$wrapper" SEED=31 BATTLES=24 BATTLES_PER_SHARD=7 "$@" \
    "$examples/submit.sh" "${scenario[@]:2}" 2>"$out.err") || { cat "$out.err"; fail "submit.sh failed"; }
}

touch "$scratch/broken" "$scratch/slow"
out=$scratch/throttled
# An array setting in the environment must not make the join an array.
ids=$(SBATCH_ARRAY_INX=0-2 submit "$out" ARRAY_THROTTLE=1)
shards=$(job_id shards "$ids")
join=$(job_id join "$ids")

# Task 0 plays slowly; the throttle holds the others back, so task 3 is
# cancelled before it starts.
wait_until "the first task's start" grep -qs "^shard 0 " "$out/slurm-${shards}_0.out"
running=$(squeue -h -r -j "$shards" -t RUNNING -o %K)
[ "$running" = 0 ] || fail "with ARRAY_THROTTLE=1 the running tasks are '$running', not task 0 alone"
scontrol show job "$shards" | grep -q "ArrayTaskThrottle=1" || fail "the array has no throttle of 1"
if scontrol show job "$join" | grep -q ArrayTaskId; then fail "the join job became an array"; fi
scancel "${shards}_3"
# Task 0's program is killed (as by the kernel when memory runs out) once
# it has made its temporary files: the process that holds them open.
temporary_files() { compgen -G "$out/.zarnik.*" | sort; }
wait_until "the temporary files of task 0" temporary_files >/dev/null
holder=$( (find /proc/[0-9]*/fd -maxdepth 1 -lname "$out/.zarnik.*" 2>/dev/null || true) | cut -d/ -f3 | sort -u)
[ "$(wc -w <<<"$holder")" -eq 1 ] || fail "not one process holds the temporary files of task 0: '$holder'"
kill -KILL "$holder"
wait_for "$shards"
wait_for "$join"
[ "$(job_states "$join")" = CANCELLED ] || fail "the join of a failed array is $(job_states "$join")"
leftovers=$(temporary_files) || { ls -la "$out"; fail "the killed task left no temporary files, so there is nothing to find"; }
leftovers=${leftovers//"$out/"/}

status=0
"$examples/submit.sh" --status "$out" >"$scratch/status.out" 2>&1 || status=$?
cat "$scratch/status.out"
[ $status -eq 0 ] || fail "submit.sh --status failed with status $status"
# expect LINE...: each line must be in the report, whole.
expect() {
  local line
  for line in "$@"; do
    grep -qxF -- "$line" "$scratch/status.out" || fail "the report lacks the line '$line'"
  done
}
expect "run $out: run of 4 shards, seed 31" \
  "done 2 (1 of 4)" \
  "missing shard 3 (battles 21..23): no result, partial file or failure mark" \
  "leftovers: $(echo "$leftovers" | paste -sd' ')" \
  "with --finish the leftovers are removed: none of the run's jobs is queued or running"
grep -q "^failed shard 0 (battles 0..6): exit status 137 (killed) in job ${shards}_0, attempt 1" \
  "$scratch/status.out" || fail "the report does not name the killed shard"
grep -q "^failed shard 1 (battles 7..13): exit status 1 (an output could not be written) in job ${shards}_1, attempt 1" \
  "$scratch/status.out" || fail "the report does not name the failed shard"
grep -qF -- "--array=0-1,3%1 " "$scratch/status.out" || fail "the report does not play shards 0, 1 and 3 again, one at a time"
grep -qF -- "--dependency=afterok:\${shards%%;*} " "$scratch/status.out" ||
  fail "the report's join does not wait for the shards played again"

# Shard 0 plays slowly again, so that the finishing jobs are still there
# when --status and --finish are called once more.
rm "$scratch/broken"
ids=$("$examples/submit.sh" --finish "$out" 2>&1) || { echo "$ids"; fail "submit.sh --finish failed"; }
for f in $leftovers; do
  [ ! -e "$out/$f" ] || fail "--finish left the leftover $f"
done
shards=$(job_id shards "$ids")
join=$(job_id join "$ids")
if [ -z "$shards" ] || [ -z "$join" ]; then
  echo "$ids"
  fail "--finish printed no job ids"
fi
wait_until "the start of shard 0 played again" grep -qs "^shard 0 " "$out/slurm-${shards}_0.out"
rm "$scratch/slow"
ids=$("$examples/submit.sh" --finish "$out" 2>&1) || { echo "$ids"; fail "a second submit.sh --finish failed"; }
if ! grep -qx "running shard 0 (battles 0..6): RUNNING" <<<"$ids" ||
  ! grep -qx "nothing to do: the join job $join is pending and merges once the shards are done" <<<"$ids"; then
  echo "$ids"
  fail "a second --finish while the first one's jobs run did not leave them alone"
fi
wait_for "$join"
[ "$(job_states "$shards" | wc -l)" -eq 3 ] || fail "--finish played other than three shards"
[ "$(job_states "$join")" = COMPLETED ] || { show_job_output "$out"; fail "the join after --finish did not complete"; }
for f in json csv txt; do
  same_file "$scratch/whole.$f" "$out/run.$f" "the finished run's $f"
done
[ -z "$(ls "$out"/*.failed 2>/dev/null)" ] || fail "failure marks stayed after the run was finished"
"$examples/submit.sh" --status "$out" >"$scratch/status.out" 2>&1 || fail "--status of the finished run failed"
expect "done 0-3 (4 of 4)" "complete: $out/run.txt, run.json, run.csv"
grep -qxF "job shards $shards" "$out/manifest" || fail "the manifest does not record the array of --finish"

# A requeue in the middle of shard 0: Slurm stops the task with SIGTERM and
# queues it again. Shard 1 fails meanwhile, and the run is finished while
# shard 0 waits in the queue: the old join, which can never start, is
# cancelled, and the new one waits for shard 0 too.
touch "$scratch/slow" "$scratch/broken"
out=$scratch/requeued
ids=$(submit "$out")
shards=$(job_id shards "$ids")
old_join=$(job_id join "$ids")
log=$out/slurm-${shards}_0.out
wait_until "the first attempt's start" grep -qs "^shard 0 (battles 0..6): job ${shards}_0, attempt 1" "$log"
sleep 3
scontrol requeue "${shards}_0"
wait_until "the partial file of the first attempt" test -f "$out/shard-0.json.partial"
wait_until "the failure mark of the stopped attempt" test -f "$out/shard-0.failed"
grep -q "^exit status 143 (stopped by SIGTERM" "$out/shard-0.failed" || fail "the requeued attempt's mark is wrong"
wait_until "the failure of shard 1" test -f "$out/shard-1.failed"
rm "$scratch/slow" "$scratch/broken"
wait_until "the requeued task's return to the queue" \
  bash -c "scontrol show job -o '${shards}_0' | grep -q JobState=PENDING"
ids=$("$examples/submit.sh" --finish "$out" 2>&1) || { echo "$ids"; fail "submit.sh --finish of the requeued run failed"; }
if ! grep -qx "running shard 0 (battles 0..6): PENDING" <<<"$ids" || ! grep -q "^failed shard 1 " <<<"$ids"; then
  echo "$ids"
  fail "--finish did not see the requeued shard waiting and shard 1 failed"
fi
join=$(job_id join "$ids")
[ "$(job_states "$(job_id shards "$ids")" | wc -l)" -eq 1 ] || fail "--finish played other than shard 1 again"
dependency=$(scontrol show job -o "$join" | grep -o 'Dependency=[^ ]*')
if [[ $dependency != *"afterok:$(job_id shards "$ids")"* ]] || [[ $dependency != *"afterok:${shards}_0"* ]]; then
  fail "the new join does not wait for both the shard played again and the requeued one: $dependency"
fi
wait_for "$old_join"
[ "$(job_states "$old_join")" = CANCELLED ] || fail "the old join is $(job_states "$old_join"), not cancelled"
# A requeued job may start again only once its old credential has expired
# (11 s on the test's cluster): starting it earlier by hand fails it when it
# lands on the node it ran on. The wait is Slurm's own.
wait_for "$join"
[ "$(job_states "$join")" = COMPLETED ] || { show_job_output "$out"; fail "the join after the requeue did not complete"; }
for line in "attempt 1" "battles completed kept in" "attempt 2" "going on from $out/shard-0.json.partial"; do
  grep -qF "$line" "$log" || { cat "$log"; fail "the requeued task's output lacks '$line'"; }
done
if grep -q "playing the shard from the start" "$log"; then cat "$log"; fail "the requeued task started over"; fi
for f in json csv txt; do
  same_file "$scratch/whole.$f" "$out/run.$f" "the requeued run's $f"
done
for f in shard-0.json.partial shard-0.csv.partial shard-0.failed; do
  [ ! -e "$out/$f" ] || fail "$f stayed after the requeued shard completed"
done
echo "PASSED: a throttled run with a failed, a cancelled and a killed shard finished through submit.sh --finish, and a requeued shard resumed in a run finished while it waited, both equal to the whole run, in $((SECONDS - started)) s"
