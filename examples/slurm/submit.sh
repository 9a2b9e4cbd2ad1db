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
# and afterwards, for a run that did not end well:
#
#   examples/slurm/submit.sh --status DIR   lists the shards that are done, running,
#                                           partial, failed or missing, and the leftovers,
#                                           and prints the commands that finish the run
#   examples/slurm/submit.sh --finish DIR   submits those commands: resumes the partial
#                                           shards, plays the failed and missing ones
#                                           again, and merges
#
# Settings of a new run, read from the environment (defaults in brackets):
#   ZARNIK_BATCH       the zarnik-batch program, on a path every node can read
#                      [zarnik-batch on PATH, else build/zarnik-batch of this checkout]
#   BATTLES            battles in the whole run; for a sweep, battles per cell [100000]
#   BATTLES_PER_SHARD  battles one array task plays; the last task plays what is left [20000]
#   CELLS_PER_SHARD    for a sweep: cells one array task plays; the last task plays what is left [1]
#   SEED               run seed shared by every shard [the calendar second, picked once here]
#   OUT                folder for the shards and the result, on a filesystem every node
#                      shares; it must be new or empty [./zarnik-run-SEED, or
#                      ./zarnik-run-SEED.2, .3 ... when that one is taken]
#   CPUS_PER_TASK      cores each array task asks for and plays on [1]
#   ARRAY_THROTTLE     at most this many array tasks run at once (sbatch --array=...%K);
#                      the join job is not affected [no limit]
#   SBATCH_OPTIONS     further sbatch options for both jobs, e.g. "--partition=long";
#                      not --array, which this script sets []
# Arguments: scenario options given to every shard (positions, lives; see
# zarnik-batch --help), or "sweep" and the sweep's --vary options and scenario.
#
# Prints the run seed, the output folder and the two job ids, one a line
# ("seed S", "out DIR", "shards JOBID", "join JOBID"). OUT/manifest records
# every setting, the arguments, the shard plan and the job ids; --status and
# --finish read everything from it. The result is OUT/run.json, OUT/run.csv
# and OUT/run.txt (the statistics, or the cell table of a sweep), as the run
# played in one piece writes them; OUT/shard-K.{csv,json} are the shards,
# OUT/shard-K.failed the mark of a shard that failed (the failure and its
# output file), and OUT/slurm-*.out the jobs' own output, kept over a requeue.
#
# Exit status: 0 when the jobs were submitted (for --status: the report was
# printed), 1 when sbatch or squeue failed, 2 for wrong settings, arguments
# or a folder that is not a run's.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
readonly manifest_name=manifest

die() {
  echo "$1" >&2
  exit "${2:-2}"
}

# ranges K...: the sorted numbers as ranges, "0-2,5,7-9" (Slurm's --array form).
ranges() {
  local out='' first='' last='' k
  for k in "$@"; do
    if [ -n "$first" ] && [ "$k" -eq $((last + 1)) ]; then
      last=$k
      continue
    fi
    [ -z "$first" ] || out+="$([ "$first" = "$last" ] && echo "$first" || echo "$first-$last"),"
    first=$k last=$k
  done
  [ -z "$first" ] || out+="$([ "$first" = "$last" ] && echo "$first" || echo "$first-$last")"
  echo "$out"
}

# shell_words WORD...: the words as one shell command line, each quoted only
# where a shell would take it otherwise.
shell_words() {
  local word line=''
  for word in "$@"; do
    if [[ $word =~ ^[A-Za-z0-9_@%+=:,./-]+$ ]]; then line+=" $word"; else line+=" $(printf '%q' "$word")"; fi
  done
  echo "${line# }"
}

# The sbatch calls of a run, shared by a new run and by --finish, so that a
# finished run's jobs are submitted exactly as its first ones were. They take
# the run's settings from the variables below (set from the environment for a
# new run, from the manifest for --finish) and leave the commands in shards_cmd
# and join_cmd.
#   shards_command TASKS    the job array of the given tasks ("0-49", "3,7")
#   join_command DEPENDENCY the join job, after DEPENDENCY ("afterok:..." or empty)
shards_command() {
  local array=$1
  [ -z "$ARRAY_THROTTLE" ] || array+="%$ARRAY_THROTTLE"
  shards_cmd=(env -u SBATCH_ARRAY_INX ZARNIK_BATCH="$ZARNIK_BATCH" SEED="$SEED" BATTLES="$BATTLES"
    BATTLES_PER_SHARD="$BATTLES_PER_SHARD" OUT="$OUT" SHARDS="$SHARDS")
  [ "$kind" != sweep ] || shards_cmd+=(CELLS="$CELLS" CELLS_PER_SHARD="$CELLS_PER_SHARD")
  shards_cmd+=(sbatch --parsable "${extra[@]}" --array="$array" --cpus-per-task="$CPUS_PER_TASK"
    --output="$OUT/slurm-%A_%a.out" --export=ALL "$here/shard.sbatch" "${arguments[@]}")
}
join_command() {
  # An array setting in the environment would make the join an array too.
  join_cmd=(env -u SBATCH_ARRAY_INX ZARNIK_BATCH="$ZARNIK_BATCH" OUT="$OUT" SHARDS="$SHARDS"
    sbatch --parsable "${extra[@]}")
  [ -z "$1" ] || join_cmd+=(--dependency="$1" --kill-on-invalid-dep=yes)
  join_cmd+=(--output="$OUT/slurm-%j.out" --export=ALL "$here/join.sbatch")
}

# submit WHAT COMMAND...: runs an sbatch command, records the job id in the
# manifest as "job WHAT ID" and prints "WHAT ID".
submit() {
  local what=$1 id
  shift
  id=$("$@") || { echo "sbatch failed to submit the $what job" >&2; return 1; }
  id=${id%%;*}
  # The job runs whether or not it can be recorded.
  echo "job $what $id" >>"$OUT/$manifest_name" ||
    echo "the $what job $id could not be recorded in $OUT/$manifest_name" >&2
  echo "$what $id"
}

# check_decimal NAME...: each variable must hold a decimal number, which is
# then written without leading zeros (the shell's arithmetic would take 010
# for eight, and zarnik-batch takes it for ten).
check_decimal() {
  local name
  for name in "$@"; do
    [[ ${!name} =~ ^[0-9]{1,18}$ ]] || die "$name must be a decimal number, not '${!name}'"
    printf -v "$name" '%d' "$((10#${!name}))"
  done
}

# The extra sbatch options, split into words; the shard array is this
# script's to set.
read_sbatch_options() {
  read -r -a extra <<<"$SBATCH_OPTIONS"
  local word
  for word in "${extra[@]}"; do
    case $word in
      --array | --array=* | -a | -a?*)
        die "SBATCH_OPTIONS must not set the array ($word): use ARRAY_THROTTLE=K for at most K tasks at once"
        ;;
    esac
  done
}

# A new run: checks its settings, claims its folder, writes the manifest and
# submits the array and the join.
new_run() {
  if [ -z "${ZARNIK_BATCH:-}" ]; then
    ZARNIK_BATCH=$(command -v zarnik-batch || echo "$here/../../build/zarnik-batch")
  fi
  ZARNIK_BATCH=$(realpath "$ZARNIK_BATCH")
  BATTLES=${BATTLES:-100000}
  BATTLES_PER_SHARD=${BATTLES_PER_SHARD:-20000}
  SEED=${SEED:-$(date +%s)}
  CPUS_PER_TASK=${CPUS_PER_TASK:-1}
  CELLS_PER_SHARD=${CELLS_PER_SHARD:-1}
  ARRAY_THROTTLE=${ARRAY_THROTTLE:-}
  SBATCH_OPTIONS=${SBATCH_OPTIONS:-}
  arguments=("$@")

  [ -x "$ZARNIK_BATCH" ] || die "zarnik-batch not found: set ZARNIK_BATCH"
  check_decimal BATTLES BATTLES_PER_SHARD CELLS_PER_SHARD SEED CPUS_PER_TASK
  [ -z "$ARRAY_THROTTLE" ] || check_decimal ARRAY_THROTTLE
  if [ "$BATTLES" -lt 1 ] || [ "$BATTLES_PER_SHARD" -lt 1 ] || [ "$CELLS_PER_SHARD" -lt 1 ] ||
    [ "$CPUS_PER_TASK" -lt 1 ] || [ "${ARRAY_THROTTLE:-1}" -lt 1 ]; then
    die "BATTLES, BATTLES_PER_SHARD, CELLS_PER_SHARD, CPUS_PER_TASK and ARRAY_THROTTLE must be at least 1"
  fi
  read_sbatch_options
  local a
  for a in "${arguments[@]}"; do
    # The manifest keeps one argument a line.
    [[ $a != *$'\n'* ]] || die "an argument holds a line break, which the run's manifest cannot keep"
  done
  # Wrong scenario options are reported here, not by every array task.
  if [ "${1:-}" = sweep ]; then
    kind=sweep
    # The sweep's cell table of 0 battles: a header, then one row a cell.
    local rows
    rows=$("$ZARNIK_BATCH" "$@" --battles 0 --seed "$SEED" --csv - | wc -l)
    CELLS=$((rows - 1))
    SHARDS=$(((CELLS + CELLS_PER_SHARD - 1) / CELLS_PER_SHARD))
  else
    kind=run
    CELLS=
    "$ZARNIK_BATCH" --battles 0 --seed "$SEED" --stats-only "$@" >/dev/null
    SHARDS=$(((BATTLES + BATTLES_PER_SHARD - 1) / BATTLES_PER_SHARD))
  fi
  # A cluster takes arrays of at most MaxArraySize tasks (1001 unless configured).
  local max_array
  max_array=$( (scontrol show config 2>/dev/null || true) | awk '$1 == "MaxArraySize" {print $3}')
  if [[ ${max_array:-} =~ ^[0-9]+$ ]] && [ "$SHARDS" -gt "$max_array" ]; then
    die "$SHARDS shards are more than this cluster's MaxArraySize of $max_array: make BATTLES_PER_SHARD larger"
  fi
  claim_folder
  local content
  content=$(manifest_lines)
  if ! printf '%s\n' "$content" >>"$OUT/$manifest_name"; then
    rm -f "$OUT/$manifest_name"
    [ "$made_folder" = no ] || rmdir "$OUT" 2>/dev/null || true
    die "cannot write $OUT/$manifest_name: nothing was submitted" 1
  fi

  shards_command "0-$((SHARDS - 1))"
  local line
  if ! line=$(submit shards "${shards_cmd[@]}"); then
    # Nothing was submitted: the folder is free again.
    rm -f "$OUT/$manifest_name"
    [ "$made_folder" = no ] || rmdir "$OUT" 2>/dev/null || true
    exit 1
  fi
  echo "seed $SEED"
  echo "out $OUT"
  echo "$line"
  join_command "afterok:${line#shards }"
  submit join "${join_cmd[@]}" ||
    die "the shards run, but the join was not submitted: $0 --finish $OUT submits it" 1
}

# Makes OUT a folder of this run alone. Given a folder, it must be new or
# empty; the default one gets a suffix when taken, so that two runs of one
# seed never share a folder. Creating the manifest with noclobber claims the
# folder, also against another submission at the same moment.
claim_folder() {
  made_folder=no
  if [ -z "${OUT:-}" ]; then
    OUT=$PWD/zarnik-run-$SEED
    local n=1 base=$OUT
    until mkdir "$OUT" 2>/dev/null; do
      [ -d "$OUT" ] || die "cannot create the folder $OUT"
      n=$((n + 1))
      OUT=$base.$n
    done
    made_folder=yes
    [ $n -eq 1 ] || echo "$base holds another run; this one goes to $OUT" >&2
  else
    [ -d "$OUT" ] || { mkdir -p "$OUT" && made_folder=yes; } || die "cannot create the folder $OUT"
  fi
  OUT=$(realpath "$OUT")
  local present
  present=$(ls -A "$OUT")
  [ -z "$present" ] || die "$OUT holds another run's files (or other files: $(head -n 3 <<<"$present" | paste -sd' ')): give a new or empty folder as OUT"
  (set -o noclobber && : >"$OUT/$manifest_name") 2>/dev/null ||
    die "$OUT was taken by another run at the same moment: give a new or empty folder as OUT"
}

# The manifest's lines: the settings, the arguments and the shard plan.
manifest_lines() {
  local k first count end a
  {
    echo "# One zarnik-batch run on Slurm, written by examples/slurm/submit.sh;"
    echo "# read by submit.sh --status and --finish. One setting a line."
    echo "format 1"
    echo "submitted $(date -u +%Y-%m-%dT%H:%M:%SZ)"
    echo "kind $kind"
    echo "zarnik_batch $ZARNIK_BATCH"
    echo "seed $SEED"
    echo "battles $BATTLES"
    echo "battles_per_shard $BATTLES_PER_SHARD"
    if [ "$kind" = sweep ]; then
      echo "cells $CELLS"
      echo "cells_per_shard $CELLS_PER_SHARD"
    fi
    echo "shards $SHARDS"
    echo "cpus_per_task $CPUS_PER_TASK"
    echo "array_throttle $ARRAY_THROTTLE"
    echo "sbatch_options $SBATCH_OPTIONS"
    for a in "${arguments[@]}"; do echo "argument $a"; done
    for ((k = 0; k < SHARDS; k++)); do
      if [ "$kind" = sweep ]; then
        first=$((k * CELLS_PER_SHARD)) end=$(((k + 1) * CELLS_PER_SHARD))
        [ "$end" -le "$CELLS" ] || end=$CELLS
        echo "shard $k cells $first $end"
      else
        first=$((k * BATTLES_PER_SHARD)) count=$((BATTLES - k * BATTLES_PER_SHARD))
        [ "$count" -le "$BATTLES_PER_SHARD" ] || count=$BATTLES_PER_SHARD
        echo "shard $k battles $first $count"
      fi
    done
  }
}

# Reads DIR/manifest into the run's variables, the shard plan (plan[K]) and
# the job ids (shard_jobs, join_jobs). A damaged or foreign manifest is refused.
read_manifest() {
  OUT=$(realpath "$1" 2>/dev/null) || die "$1 does not exist"
  local file=$OUT/$manifest_name line key value
  [ -f "$file" ] || die "$OUT has no $manifest_name: it is not a folder of submit.sh"
  arguments=() shard_jobs=() join_jobs=() plan=()
  local format='' kind_seen=''
  ZARNIK_BATCH='' SEED='' BATTLES='' BATTLES_PER_SHARD='' CELLS='' CELLS_PER_SHARD='' SHARDS='' CPUS_PER_TASK=''
  ARRAY_THROTTLE='' SBATCH_OPTIONS='' kind=''
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in '#'* | '') continue ;; esac
    key=${line%% *}
    value=${line#"$key"}
    value=${value# }
    case $key in
      format) format=$value ;;
      submitted) ;;
      kind) kind=$value kind_seen=yes ;;
      zarnik_batch) ZARNIK_BATCH=$value ;;
      seed) SEED=$value ;;
      battles) BATTLES=$value ;;
      battles_per_shard) BATTLES_PER_SHARD=$value ;;
      cells) CELLS=$value ;;
      cells_per_shard) CELLS_PER_SHARD=$value ;;
      shards) SHARDS=$value ;;
      cpus_per_task) CPUS_PER_TASK=$value ;;
      array_throttle) ARRAY_THROTTLE=$value ;;
      sbatch_options) SBATCH_OPTIONS=$value ;;
      argument) arguments+=("$value") ;;
      shard)
        [[ $value =~ ^([0-9]+)\ (battles|cells)\ ([0-9]+)\ ([0-9]+)$ ]] ||
          die "$file: a damaged shard line: $line"
        plan[BASH_REMATCH[1]]="${BASH_REMATCH[2]} ${BASH_REMATCH[3]} ${BASH_REMATCH[4]}"
        ;;
      job)
        [[ $value =~ ^(shards|join)\ ([0-9]+)$ ]] || die "$file: a damaged job line: $line"
        if [ "${BASH_REMATCH[1]}" = shards ]; then shard_jobs+=("${BASH_REMATCH[2]}"); else join_jobs+=("${BASH_REMATCH[2]}"); fi
        ;;
      *) die "$file: an unknown line: $line" ;;
    esac
  done <"$file"
  [ "$format" = 1 ] || die "$file is not a manifest of this version of submit.sh (format '${format}')"
  case $kind_seen$kind in yesrun | yessweep) ;; *) die "$file: kind must be run or sweep" ;; esac
  check_decimal SEED BATTLES BATTLES_PER_SHARD SHARDS CPUS_PER_TASK
  [ "$kind" = run ] || check_decimal CELLS CELLS_PER_SHARD
  [ -z "$ARRAY_THROTTLE" ] || check_decimal ARRAY_THROTTLE
  if [ "${#plan[@]}" -ne "$SHARDS" ] || [ "$SHARDS" -lt 1 ]; then
    die "$file plans ${#plan[@]} shards, not its $SHARDS"
  fi
  # The plan must be the one the settings make, which the tasks follow.
  local k expected
  expected=$(manifest_lines | grep '^shard ')
  for ((k = 0; k < SHARDS; k++)); do
    [ -n "${plan[k]:-}" ] || die "$file has no plan for shard $k"
    grep -qxF "shard $k ${plan[k]}" <<<"$expected" || die "$file: the plan of shard $k is not what its settings make"
  done
  read_sbatch_options
}

# Fills task_state[K] and task_job[K] with the Slurm state and the array of
# every task of the run that is still queued or running (the newest array's
# when a task is in two), and join_state with the state of its join job.
ask_slurm() {
  task_state=() task_job=() join_state='' join_waiting=()
  local table job task state
  table=$(squeue -h -r -o '%F %K %T' 2>&1) || die "cannot ask Slurm which shards still run: $table" 1
  while read -r job task state; do
    if [[ " ${shard_jobs[*]} " == *" $job "* ]] && [[ $task =~ ^[0-9]+$ ]]; then
      if [ -z "${task_job[task]:-}" ] || [ "$job" -gt "${task_job[task]}" ]; then
        task_state[task]=$state task_job[task]=$job
      fi
    elif [[ " ${join_jobs[*]} " == *" $job "* ]]; then
      join_state=$state
      join_waiting+=("$job")
    fi
  done <<<"$table"
}

# Sorts the shards into done, running (queued, running or requeued),
# partial, failed and missing, and finds the leftovers.
survey() {
  done_shards=() running=() partial=() failed=() missing=() leftovers=()
  local k f
  for ((k = 0; k < SHARDS; k++)); do
    if [ -f "$OUT/shard-$k.json" ]; then
      done_shards+=("$k")
      for f in "$OUT/shard-$k.json.partial" "$OUT/shard-$k.csv.partial" "$OUT/shard-$k.failed"; do
        [ ! -e "$f" ] || leftovers+=("$f")
      done
    elif [ -n "${task_state[k]:-}" ]; then
      running+=("$k")
    elif [ -f "$OUT/shard-$k.json.partial" ]; then
      partial+=("$k")
    elif [ -f "$OUT/shard-$k.failed" ]; then
      failed+=("$k")
    else
      missing+=("$k")
    fi
  done
  # Temporary files of a program that was killed before it could remove them,
  # and the statistics of a join that was.
  for f in "$OUT"/.zarnik.* "$OUT/run.txt.part"; do
    [ ! -e "$f" ] || leftovers+=("$f")
  done
}

# shard_range K: what shard K plays, "battles 0..19999" or "cells 7..13".
shard_range() {
  local what first n
  read -r what first n <<<"${plan[$1]}"
  if [ "$what" = battles ]; then echo "battles $first..$((first + n - 1))"; else echo "cells $first..$((n - 1))"; fi
}

# partial_progress FILE: "N of M battles " as the partial file counts them
# (a run's battle range, a sweep's count), or nothing.
partial_progress() {
  local a b c d text
  text=$(grep -o '"battles_done":\[[0-9]*,[0-9]*\],"battles_wanted":\[[0-9]*,[0-9]*\]' "$1" 2>/dev/null |
    head -n 1 | tr -c '0-9\n' ' ' || true)
  read -r a b c d <<<"$text" || true
  if [ -n "${d:-}" ]; then
    echo "$((b - a)) of $((d - c)) battles "
    return 0
  fi
  a=$(grep -o '"jobs_done": [0-9]*' "$1" 2>/dev/null | head -n 1 | tr -dc '0-9' || true)
  b=$(grep -o '"jobs_wanted": [0-9]*' "$1" 2>/dev/null | head -n 1 | tr -dc '0-9' || true)
  [ -z "$a" ] || [ -z "$b" ] || echo "$a of $b battles "
}

# Prints the survey, one line a group, each shard not done with what it plays
# and why.
report() {
  local k line
  echo "run $OUT: $kind of $SHARDS shards, seed $SEED"
  echo "done $(ranges "${done_shards[@]}") (${#done_shards[@]} of $SHARDS)"
  for k in "${running[@]}"; do echo "running shard $k ($(shard_range "$k")): ${task_state[k]}"; done
  for k in "${partial[@]}"; do
    echo "partial shard $k ($(shard_range "$k")): $(partial_progress "$OUT/shard-$k.json.partial")kept in shard-$k.json.partial"
  done
  for k in "${failed[@]}"; do
    echo "failed shard $k ($(shard_range "$k")): $(head -n 1 "$OUT/shard-$k.failed")"
  done
  for k in "${missing[@]}"; do echo "missing shard $k ($(shard_range "$k")): no result, partial file or failure mark"; done
  [ ! -f "$OUT/join.failed" ] || echo "the last join failed: $(head -n 1 "$OUT/join.failed")"
  [ ${#leftovers[@]} -eq 0 ] || echo "leftovers: ${leftovers[*]#"$OUT/"}"
}

# finish no|yes: works out the commands that finish the run (play the
# partial, failed and missing shards again, merge after them and the shards
# still running) and prints them (no) or submits them (yes).
finish() {
  local act=$1 again=("${partial[@]}" "${failed[@]}" "${missing[@]}")
  if [ -f "$OUT/run.json" ] && [ -f "$OUT/run.csv" ] && [ -f "$OUT/run.txt" ] && [ ${#again[@]} -eq 0 ] &&
    [ ${#running[@]} -eq 0 ]; then
    echo "complete: $OUT/run.txt, run.json, run.csv"
    remove_leftovers "$act"
    return 0
  fi
  if [ ${#again[@]} -eq 0 ] && [ -n "$join_state" ]; then
    echo "nothing to do: the join job ${join_waiting[*]} is ${join_state,,} and merges once the shards are done"
    return 0
  fi
  # A join still waiting for a failed array would be cancelled at its end: a
  # new one waits for the shards that run and the ones played again.
  local dependency='' k
  for k in "${running[@]}"; do
    dependency+=":${task_job[k]}_$k"
  done
  [ ${#again[@]} -eq 0 ] || mapfile -t again < <(printf '%s\n' "${again[@]}" | sort -n)
  remove_leftovers "$act"
  if [ "$act" = no ]; then
    # The commands as a shell would take them; the join waits for the array
    # whose id the first command gives.
    echo "to finish, $0 --finish $OUT submits:"
    [ ${#join_waiting[@]} -eq 0 ] || echo "  scancel ${join_waiting[*]}"
    if [ ${#again[@]} -gt 0 ]; then
      shards_command "$(ranges "${again[@]}")"
      echo "  shards=\$($(shell_words "${shards_cmd[@]}"))"
      dependency=":@SHARDS@$dependency"
    fi
    join_command "${dependency:+afterok$dependency}"
    # shellcheck disable=SC2016
    echo "  $(shell_words "${join_cmd[@]}" | sed 's/@SHARDS@/${shards%%;*}/')"
    return 0
  fi
  [ ${#join_waiting[@]} -eq 0 ] || scancel "${join_waiting[@]}" || die "scancel ${join_waiting[*]} failed" 1
  local line
  if [ ${#again[@]} -gt 0 ]; then
    [ -x "$ZARNIK_BATCH" ] || die "the run's zarnik-batch, $ZARNIK_BATCH, is gone: the shards cannot be played"
    shards_command "$(ranges "${again[@]}")"
    line=$(submit shards "${shards_cmd[@]}") || exit 1
    echo "$line"
    dependency=":${line#shards }$dependency"
  fi
  join_command "${dependency:+afterok$dependency}"
  submit join "${join_cmd[@]}"
}

# Leftovers are this run's: the folder holds no other run. Once none of its
# tasks is queued or running, nothing can still be writing them, and
# --finish removes them.
remove_leftovers() {
  [ ${#leftovers[@]} -gt 0 ] || return 0
  if [ ${#running[@]} -gt 0 ] || [ -n "$join_state" ]; then
    [ "$1" = no ] || echo "leftovers kept while the run's jobs are queued or running"
    return 0
  fi
  if [ "$1" = no ]; then
    echo "with --finish the leftovers are removed: none of the run's jobs is queued or running"
    return 0
  fi
  rm -f "${leftovers[@]}"
  echo "removed ${leftovers[*]#"$OUT/"}"
}

case ${1:-} in
  --status | --finish)
    [ $# -eq 2 ] || die "usage: $0 --status DIR | --finish DIR"
    read_manifest "$2"
    ask_slurm
    survey
    report
    if [ "$1" = --finish ]; then finish yes; else finish no; fi
    ;;
  *) new_run "$@" ;;
esac
