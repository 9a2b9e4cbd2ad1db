# shellcheck shell=bash disable=SC2034
# Shared by the tests on a Slurm cluster (sourced after test-support.sh): the
# three-node cluster of the test, and waiting for its jobs.

examples=$repository/examples/slurm
cluster=$repository/tests/cluster/slurm-cluster.sh
readonly job_wait_seconds=120

# start_cluster: starts the test's own cluster in $scratch/cluster, stopped
# at exit, and points SLURM_CONF at it; skips the test where no cluster can
# be started.
start_cluster() {
  started=$SECONDS
  local status=0
  "$cluster" start "$scratch/cluster" >"$scratch/cluster.out" 2>&1 || status=$?
  cleanups+=("'$cluster' stop '$scratch/cluster'")
  if [ $status -eq 77 ]; then
    skip "$(tail -n 1 "$scratch/cluster.out")"
  elif [ $status -ne 0 ]; then
    cat "$scratch/cluster.out"
    fail "the Slurm cluster did not start"
  fi
  export SLURM_CONF=$scratch/cluster/slurm.conf
  echo "cluster up after $((SECONDS - started)) s"
}

# job_states JOB: the state of the job, or of every task of an array, one a line.
job_states() {
  scontrol show job -o "$1" | grep -o 'JobState=[A-Z_]*' | cut -d= -f2
}

# wait_for JOB: waits until the job, or every task of the array, has ended.
wait_for() {
  local deadline=$((SECONDS + job_wait_seconds)) states
  while [ $SECONDS -lt $deadline ]; do
    states=$(job_states "$1")
    if ! grep -qvE '^(COMPLETED|FAILED|CANCELLED|TIMEOUT|NODE_FAIL|OUT_OF_MEMORY|BOOT_FAIL|DEADLINE|PREEMPTED)$' <<<"$states"; then
      return 0
    fi
    sleep 0.2
  done
  scontrol show job "$1"
  fail "job $1 did not end within $job_wait_seconds s"
}

# wait_until WHAT COMMAND...: waits until the command succeeds.
wait_until() {
  local what=$1 deadline=$((SECONDS + job_wait_seconds))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "$what did not happen within $job_wait_seconds s"
    sleep 0.1
  done
}

# job_id WHAT IDS: the job id on the line "WHAT ID" of submit.sh's output.
job_id() {
  awk -v what="$1" '$1 == what {print $2}' <<<"$2"
}

show_job_output() {
  local f
  for f in "$1"/slurm-*.out; do
    [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
  done
  return 0
}
