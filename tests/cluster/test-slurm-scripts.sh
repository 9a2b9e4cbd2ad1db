#!/usr/bin/env bash
# The Slurm example's scripts run by hand, without a cluster: each array task
# plays its own range of battles (the last one what is left), the join puts
# eleven shards back in numeric order (shard 10 after shard 9) to the whole
# run's CSV, and wrong input is refused before anything is submitted or joined.
# A task stopped by a signal marks itself failed and goes on from its partial
# file when it runs again (from the start when the partial file is damaged);
# a join that fails leaves a mark and no half statistics. A run's manifest,
# damaged, is refused by submit.sh --status.
#
#   test-slurm-scripts.sh ZARNIK_BATCH
set -euo pipefail
# shellcheck source=tests/cluster/test-support.sh
source "$(dirname "$0")/test-support.sh"
exe=$(realpath "$1")
examples=$repository/examples/slurm

# Eleven shards of 5 battles and the last of 3.
play_whole "$exe" 53
export ZARNIK_BATCH=$exe SEED=31 BATTLES=53 BATTLES_PER_SHARD=5 SHARDS=11

# shard OUT TASK: runs one array task as Slurm would, prints its exit status.
shard() {
  local status=0
  OUT=$1 SLURM_ARRAY_TASK_ID=$2 bash "$examples/shard.sbatch" "${scenario[@]:2}" \
    >"$1/task-$2.out" 2>&1 || status=$?
  echo "$status"
}

# join OUT: runs the join job, prints its exit status.
join() {
  local status=0
  OUT=$1 bash "$examples/join.sbatch" >"$1/join.out" 2>&1 || status=$?
  echo "$status"
}

out=$scratch/out
mkdir -p "$out"
for task in $(seq 0 10); do
  [ "$(shard "$out" "$task")" = 0 ] || { cat "$out/task-$task.out"; fail "task $task failed"; }
done
[ "$(($(wc -l <"$out/shard-10.csv") - 1))" -eq 3 ] || fail "the last task did not play the 3 battles left"
# The statistics of an earlier join that was killed are replaced.
: >"$out/run.txt.part"
[ "$(join "$out")" = 0 ] || { cat "$out/join.out"; fail "the join failed"; }
[ ! -e "$out/run.txt.part" ] || fail "the join left run.txt.part"
same_file "$scratch/whole.csv" "$out/run.csv" "the merged CSV of eleven shards"
same_file "$scratch/whole.json" "$out/run.json" "the merged JSON of eleven shards"
same_file "$scratch/whole.txt" "$out/run.txt" "the merged statistics of eleven shards"

# Refusals: each case is a task or a join that must fail and leave no result.
[ "$(shard "$out" 11)" = 2 ] || fail "a task past the run's end was not refused"
[ ! -e "$out/shard-11.csv" ] || fail "a task past the run's end wrote a shard"

for case in missing damaged; do
  dir=$scratch/$case
  cp -r "$out" "$dir"
  rm -f "$dir/run.csv" "$dir/run.json" "$dir/run.txt"
  case $case in
    missing) rm "$dir/shard-4.json" ;;
    damaged) truncate -s 100 "$dir/shard-7.json" ;;
  esac
  [ "$(join "$dir")" != 0 ] || fail "the join of a run with a $case shard did not fail"
  for f in run.csv run.json run.txt run.txt.part; do
    [ ! -e "$dir/$f" ] || fail "a run with a $case shard was joined ($f written)"
  done
  [ -s "$dir/join.failed" ] || fail "the failed join of a run with a $case shard left no mark"
done

# A sweep's tasks map to cell ranges; the last one plays the cells left.
sweep=(sweep --vary zrk-m.x=-200:0:3 --vary life-radar=100,200)
"$exe" "${sweep[@]}" --seed 31 --battles 6 --json "$scratch/sweep.json" --csv "$scratch/sweep.csv" \
  >"$scratch/sweep.txt" || fail "the unsharded sweep failed"
cells=$scratch/cells
mkdir -p "$cells"
for task in 0 1 2; do
  status=0
  BATTLES=6 CELLS=6 CELLS_PER_SHARD=4 OUT=$cells SLURM_ARRAY_TASK_ID=$task bash "$examples/shard.sbatch" \
    "${sweep[@]}" >"$cells/task-$task.out" 2>&1 || status=$?
  case $task in
    2) [ $status = 2 ] || fail "a task past the sweep's cells was not refused" ;;
    *) [ $status = 0 ] || { cat "$cells/task-$task.out"; fail "sweep task $task failed"; } ;;
  esac
done
[ "$(($(wc -l <"$cells/shard-1.csv") - 1))" -eq 2 ] || fail "the last sweep task did not play the 2 cells left"
status=0
SHARDS=2 OUT=$cells bash "$examples/join.sbatch" >"$cells/join.out" 2>&1 || status=$?
[ $status = 0 ] || { cat "$cells/join.out"; fail "the join of the sweep failed"; }
for f in sweep.json sweep.csv sweep.txt; do
  same_file "$scratch/$f" "$cells/run.${f#sweep.}" "the merged $f of two cell ranges"
done

# A task stopped by SIGTERM to all its processes, as Slurm stops one, keeps
# its battles and marks itself failed; run again it goes on from there. The
# program plays with a pause of 1 ms a step (which changes no result) while
# the file "slow" exists, so that the signal comes in the middle.
slow_batch=$scratch/slow-batch
cat >"$slow_batch" <<SLOW
#!/usr/bin/env bash
[ ! -e '$scratch/slow' ] || exec '$exe' "\$@" --delay 1
exec '$exe' "\$@"
SLOW
chmod +x "$slow_batch"
stopped=$scratch/stopped
mkdir "$stopped"
touch "$scratch/slow"
ZARNIK_BATCH=$slow_batch OUT=$stopped SLURM_ARRAY_TASK_ID=3 setsid bash "$examples/shard.sbatch" \
  "${scenario[@]:2}" >"$stopped/task.out" 2>&1 &
task_pid=$!
deadline=$((SECONDS + 60))
until grep -qs "^shard 3 (battles 15..19): job by hand_3, attempt 1" "$stopped/task.out"; do
  [ $SECONDS -lt $deadline ] || fail "the task did not start"
  sleep 0.1
done
sleep 1.5
kill -TERM -- "-$task_pid"
status=0
wait "$task_pid" || status=$?
[ $status -eq 143 ] || { cat "$stopped/task.out"; fail "the stopped task ended with status $status, not 143"; }
grep -q "^exit status 143 (stopped by SIGTERM: cancelled, requeued, preempted or out of time) in job by hand_3, attempt 1, on .*; output: standard error$" \
  "$stopped/shard-3.failed" || { cat "$stopped/shard-3.failed"; fail "the stopped task's mark is wrong"; }
[ -f "$stopped/shard-3.json.partial" ] || { cat "$stopped/task.out"; fail "the stopped task kept no partial file"; }
rm "$scratch/slow"
cp "$stopped/shard-3.json.partial" "$scratch/kept.partial"
[ "$(SLURM_RESTART_COUNT=1 shard "$stopped" 3)" = 0 ] || { cat "$stopped/task-3.out"; fail "the task run again failed"; }
grep -q "^shard 3: going on from $stopped/shard-3.json.partial$" "$stopped/task-3.out" ||
  { cat "$stopped/task-3.out"; fail "the task run again did not go on from its partial file"; }
grep -q "attempt 2" "$stopped/task-3.out" || fail "the second attempt does not say so"
for f in json csv; do
  cmp -s "$out/shard-3.$f" "$stopped/shard-3.$f" || fail "the resumed task's $f differs from the task played at once"
done
for f in shard-3.failed shard-3.json.partial shard-3.csv.partial; do
  [ ! -e "$stopped/$f" ] || fail "$f stayed after the task completed"
done
# A damaged partial file cannot be resumed: the task plays its battles again.
rm "$stopped"/shard-3.*
head -c 200 "$scratch/kept.partial" >"$stopped/shard-3.json.partial"
[ "$(shard "$stopped" 3)" = 0 ] || { cat "$stopped/task-3.out"; fail "the task with a damaged partial file failed"; }
grep -q "shard-3.json.partial was refused; playing the shard from the start" "$stopped/task-3.out" ||
  { cat "$stopped/task-3.out"; fail "the task did not say that it starts over"; }
cmp -s "$out/shard-3.json" "$stopped/shard-3.json" || fail "the task started over gave another result"

# submit.sh checks its settings and the scenario before it calls sbatch; a
# call that got as far as sbatch would fail differently (no cluster here).
declare -A bad_submit=(
  [BATTLES=abc]="BATTLES must be a decimal number"
  [BATTLES_PER_SHARD=0]="must be at least 1"
  [CELLS_PER_SHARD=x]="CELLS_PER_SHARD must be a decimal number"
  [sweep --vary zrk-m.x=1:2:0]="--vary"
  [SEED=-1]="SEED must be a decimal number"
  [scenario --zrk-m=1]="--zrk-m"
  [ARRAY_THROTTLE=0]="must be at least 1"
  [ARRAY_THROTTLE=2x]="ARRAY_THROTTLE must be a decimal number"
  [SBATCH_OPTIONS=--partition=a --array=0-2%1]="use ARRAY_THROTTLE=K"
  [SBATCH_OPTIONS=-a 0-2]="use ARRAY_THROTTLE=K"
  [OUT=the run above]="holds another run"
)
for name in "${!bad_submit[@]}"; do
  settings=() args=()
  case $name in
    scenario*) args=("${name#scenario }") ;;
    sweep*) read -r -a args <<<"$name" ;;
    OUT=*) settings=("OUT=$out") ;;
    *) settings=("$name") ;;
  esac
  status=0
  (cd "$scratch" && env OUT="$scratch/submitted" "${settings[@]}" "$examples/submit.sh" ${args[@]+"${args[@]}"}) \
    >"$scratch/submit.out" 2>&1 || status=$?
  [ $status -eq 2 ] || { cat "$scratch/submit.out"; fail "submit.sh with $name gave status $status, not 2"; }
  grep -qF -- "${bad_submit[$name]}" "$scratch/submit.out" ||
    { cat "$scratch/submit.out"; fail "submit.sh with $name did not say '${bad_submit[$name]}'"; }
done
# A run submitted through stand-ins for sbatch and squeue has a manifest
# that --status reads; each damage to it is refused with status 2.
stand_ins=$scratch/stand-ins
mkdir "$stand_ins"
printf '#!/bin/sh\necho "$*" >>%s/sbatch-calls\necho 41\n' "$scratch" >"$stand_ins/sbatch"
printf '#!/bin/sh\nexit 0\n' >"$stand_ins/squeue"
printf '#!/bin/sh\nexit 1\n' >"$stand_ins/scontrol"
chmod +x "$stand_ins"/*
export PATH=$stand_ins:$PATH
(cd "$scratch" && OUT=$scratch/manifested "$examples/submit.sh" "${scenario[@]:2}" >/dev/null) ||
  fail "submit.sh failed with the stand-in sbatch"
"$examples/submit.sh" --status "$scratch/manifested" >"$scratch/status.out" 2>&1 ||
  { cat "$scratch/status.out"; fail "--status of an intact manifest failed"; }
grep -qxF "missing shard 10 (battles 50..52): no result, partial file or failure mark" "$scratch/status.out" ||
  { cat "$scratch/status.out"; fail "--status did not read the shard plan"; }
# Every shard done but no merge (its job was cancelled): only the merge is
# left, with nothing to wait for.
cp "$out"/shard-*.json "$scratch/manifested/"
"$examples/submit.sh" --status "$scratch/manifested" >"$scratch/status.out" 2>&1 ||
  { cat "$scratch/status.out"; fail "--status of a run of done shards failed"; }
if ! grep -qxF "done 0-10 (11 of 11)" "$scratch/status.out" ||
  [ "$(sed -n '/^to finish, /,$p' "$scratch/status.out" | grep -c sbatch)" -ne 1 ] ||
  ! grep -q "sbatch --parsable --output=.*join.sbatch$" "$scratch/status.out"; then
  cat "$scratch/status.out"
  fail "--status of a run of done shards does not merge them at once, and only that"
fi
rm "$scratch"/manifested/shard-*.json
(cd "$scratch" && OUT=$scratch/manifested-sweep BATTLES=6 CELLS_PER_SHARD=4 "$examples/submit.sh" "${sweep[@]}" \
  >/dev/null) || fail "submit.sh failed on a sweep with the stand-in sbatch"
"$examples/submit.sh" --status "$scratch/manifested-sweep" >"$scratch/status.out" 2>&1 ||
  { cat "$scratch/status.out"; fail "--status of a sweep's manifest failed"; }
for line in "run $scratch/manifested-sweep: sweep of 2 shards, seed 31" \
  "missing shard 1 (cells 4..5): no result, partial file or failure mark"; do
  grep -qxF "$line" "$scratch/status.out" || { cat "$scratch/status.out"; fail "--status of a sweep: no line '$line'"; }
done
grep -qF -- "--array=0-1 " "$scratch/status.out" || { cat "$scratch/status.out"; fail "--status of a sweep plays no two shards"; }
# Numbers with leading zeros are decimal, as zarnik-batch reads them.
(cd "$scratch" && OUT=$scratch/zeros SEED=031 BATTLES=053 BATTLES_PER_SHARD=009 "$examples/submit.sh" \
  "${scenario[@]:2}" >/dev/null) || fail "submit.sh with leading zeros failed"
for line in "seed 31" "battles 53" "battles_per_shard 9" "shards 6" "shard 5 battles 45 8"; do
  grep -qxF "$line" "$scratch/zeros/manifest" || { cat "$scratch/zeros/manifest"; fail "leading zeros: no line '$line'"; }
done
declare -A damage=(
  ["s/^shard 4 battles 20 5$/shard 4 battles 20/"]="a damaged shard line"
  ["/^shard 7 /d"]="plans 10 shards, not its 11"
  ["s/^shard 3 battles 15 5$/shard 3 battles 16 5/"]="the plan of shard 3 is not what its settings make"
  ["s/^battles_per_shard 5$/battles_per_shard 6/"]="is not what its settings make"
  ["s/^format 1$/format 2/"]="not a manifest of this version"
  ["s/^seed 31$/seed 3x1/"]="SEED must be a decimal number"
  ["s/^kind run$/kind walk/"]="kind must be run or sweep"
  ["\$a rm -rf /"]="an unknown line"
  ["s/^job shards 41$/job shards 41; rm -rf \//"]="a damaged job line"
  ["s/^sbatch_options $/sbatch_options --array=1-3/"]="use ARRAY_THROTTLE=K"
)
for edit in "${!damage[@]}"; do
  rm -rf "$scratch/damaged-manifest"
  cp -r "$scratch/manifested" "$scratch/damaged-manifest"
  sed -i "$edit" "$scratch/damaged-manifest/manifest"
  cmp -s "$scratch/manifested/manifest" "$scratch/damaged-manifest/manifest" && fail "the edit $edit changed nothing"
  status=0
  "$examples/submit.sh" --status "$scratch/damaged-manifest" >"$scratch/status.out" 2>&1 || status=$?
  if [ $status -ne 2 ] || ! grep -qF -- "${damage[$edit]}" "$scratch/status.out"; then
    cat "$scratch/status.out"
    fail "--status of a manifest edited by $edit gave status $status, not 2 and '${damage[$edit]}'"
  fi
done
rm "$scratch/damaged-manifest/manifest"
status=0
"$examples/submit.sh" --status "$scratch/damaged-manifest" >"$scratch/status.out" 2>&1 || status=$?
if [ $status -ne 2 ] || ! grep -q "has no manifest" "$scratch/status.out"; then
  fail "a folder without a manifest was not refused"
fi

# On a full disk nothing is submitted and nothing is left: not the run's
# folder with a manifest cut short, nor a failed task's mark cut short.
if [ "$(id -u)" -eq 0 ] && mkdir "$scratch/full" && mount -t tmpfs -o size=8k tmpfs "$scratch/full"; then
  cleanups+=("umount '$scratch/full'")
  head -c 1M /dev/zero >"$scratch/full/filler" 2>/dev/null || true
  rm -f "$scratch/sbatch-calls"
  status=0
  (cd "$scratch" && OUT=$scratch/full/run "$examples/submit.sh" "${scenario[@]:2}") >"$scratch/full.out" 2>&1 || status=$?
  if [ $status -ne 1 ] || ! grep -q "nothing was submitted" "$scratch/full.out"; then
    cat "$scratch/full.out"
    fail "submit.sh on a full disk gave status $status"
  fi
  [ ! -e "$scratch/full/run" ] || fail "submit.sh on a full disk left its folder"
  [ ! -e "$scratch/sbatch-calls" ] || fail "submit.sh on a full disk called sbatch"
  mkdir "$scratch/full/task"
  [ "$(shard "$scratch/full/task" 0)" = 1 ] || fail "a task on a full disk did not fail with status 1"
  [ -z "$(ls -A "$scratch/full/task" | grep -v '^task-0.out$')" ] || fail "a task on a full disk left $(ls -A "$scratch/full/task")"
else
  echo "not tried: a full disk (needs root to mount a small tmpfs)"
fi

echo "PASSED: tasks map to their battle or cell ranges, eleven shards and a sweep's cell ranges merge to the whole run, wrong input is refused, a stopped task resumes, damaged manifests are refused"
