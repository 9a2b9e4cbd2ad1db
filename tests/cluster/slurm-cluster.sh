#!/usr/bin/env bash
# Starts and stops a throwaway Slurm cluster of three nodes on this one host
# that lives entirely in one folder: its own munge key and munged socket, its
# own slurm.conf, state, spools and logs, and its own free ports (one for the
# controller, one for each node's slurmd), so that it disturbs nothing else on
# the machine and several can run at once. Each node has a few processors, so
# that a job array spreads over the nodes as on a real cluster.
#
#   slurm-cluster.sh start DIR   creates DIR, starts munged, slurmctld and one slurmd
#                                per node (node1, node2, node3), and returns once
#                                every node is idle; then SLURM_CONF=DIR/slurm.conf
#                                reaches the cluster
#   slurm-cluster.sh stop DIR    cancels its jobs, ends every process it started
#                                and removes DIR
#
# Exit status of start: 0 when the cluster is up, 77 when it cannot be started
# on this machine (the reason is on standard error: not root, Slurm or munge
# not installed), 1 when a daemon failed (the ends of its logs are on
# standard error). The plugins are chosen to need no cgroups, no accounting
# database and no MPI: proctrack/linuxproc, task/none, select/cons_tres.
set -euo pipefail

readonly marker=.zarnik-slurm-cluster
readonly idle_wait_seconds=30
readonly nodes=(node1 node2 node3)
readonly cpus_per_node=3

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}

# Prints a free TCP port on the loopback interface: a random one that nothing
# answers on.
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}

# True while the process runs; a zombie waiting for its parent has ended.
alive() {
  local state
  state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ]
}

# Prints the tail of every log of the cluster, for a failure report.
show_logs() {
  local dir=$1 f
  for f in "$dir"/log/*; do
    [ -s "$f" ] || continue
    echo "--- $f" >&2
    tail -n 20 "$f" >&2
  done
}

# write_config DIR HOST MEMORY CTLD_PORT NODE_PORT...
write_config() {
  local dir=$1 host=$2 memory=$3 ctld_port=$4
  shift 4
  local i node_lines=
  for i in "${!nodes[@]}"; do
    # Every node is this host, told apart by its own slurmd port.
    node_lines+="NodeName=${nodes[i]} NodeHostname=$host NodeAddr=127.0.0.1 Port=${1:?} CPUs=$cpus_per_node RealMemory=$memory State=UNKNOWN"$'\n'
    shift
  done
  cat >"$dir/slurm.conf" <<EOF
ClusterName=zarniktest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
# A job's credential lives 10 s instead of 120: a requeued job may start
# again once its old credential has expired (on the node it ran on, a new
# attempt before that is refused as "Job credential revoked"), and Slurm
# holds it back that long.
AuthInfo=socket=$dir/munge/munge.socket,cred_expire=10
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd-%n.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd-%n.log
SlurmctldDebug=info
SlurmdDebug=info
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
ReturnToService=2
# Finished jobs stay visible to scontrol for ten minutes (there is no
# accounting to ask), and batch jobs start without the usual delay.
MinJobAge=600
SchedulerParameters=batch_sched_delay=0
${node_lines}# Jobs go to the least loaded node, so that even a small array spreads over
# the nodes.
PartitionName=debug Nodes=$(IFS=,; echo "${nodes[*]}") Default=YES MaxTime=INFINITE State=UP LLN=YES
EOF
}

# Waits until every node reports idle; fails early when a daemon has died.
wait_until_idle() {
  local dir=$1 state
  local deadline=$((SECONDS + idle_wait_seconds))
  while [ $SECONDS -lt $deadline ]; do
    while read -r pid; do
      if ! alive "$pid"; then
        echo "a daemon of the cluster (process $pid) ended" >&2
        return 1
      fi
    done <"$dir/run/pids"
    state=$(SLURM_CONF="$dir/slurm.conf" sinfo -h -N -o %T 2>/dev/null | sort -u | paste -sd, || true)
    if [ "$state" = idle ] && [ "$(SLURM_CONF="$dir/slurm.conf" sinfo -h -N -o %N | wc -l)" -eq ${#nodes[@]} ]; then
      return 0
    fi
    sleep 0.2
  done
  echo "the nodes did not become idle within ${idle_wait_seconds} s (last states: ${state:-none})" >&2
  return 1
}

start() {
  local dir=$1
  if [ "$(id -u)" -ne 0 ]; then
    echo "starting a Slurm cluster needs root (slurmd runs every job as its user), and this is $(id -un)" >&2
    return 77
  fi
  local tool
  for tool in munged mungekey slurmctld slurmd sbatch sinfo scontrol squeue scancel; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed (Debian packages slurm-wlm and munge)" >&2
      return 77
    fi
  done
  # munged insists that the socket's folder and its parents be reachable by
  # all, and the key's folder by its owner only.
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd -P)
  chmod 755 "$dir"
  local above=$dir
  while [ "$above" != / ]; do
    above=$(dirname "$above")
    if [ "$(find "$above" -maxdepth 0 -perm -o=x)" != "$above" ]; then
      echo "munged needs every folder above its socket to be searchable by all users, and $above is not" >&2
      return 1
    fi
  done
  touch "$dir/$marker"
  mkdir -m 755 "$dir/munge" "$dir/run"
  mkdir -m 700 "$dir/munge-key" "$dir/state" "$dir/spool" "$dir/log"
  local node
  for node in "${nodes[@]}"; do mkdir -m 700 "$dir/spool/$node"; done
  mungekey --create --keyfile="$dir/munge-key/munge.key" 2>>"$dir/log/munged.out"

  munged --foreground --socket="$dir/munge/munge.socket" --key-file="$dir/munge-key/munge.key" \
    --log-file="$dir/log/munged.log" --pid-file="$dir/run/munged.pid" \
    --seed-file="$dir/munge-key/munged.seed" </dev/null >>"$dir/log/munged.out" 2>&1 &
  local munged_pid=$!
  echo "$munged_pid" >"$dir/run/pids"
  local deadline=$((SECONDS + 10))
  until [ -S "$dir/munge/munge.socket" ]; do
    if [ $SECONDS -ge $deadline ] || ! alive "$munged_pid"; then
      echo "munged did not start" >&2
      show_logs "$dir"
      return 1
    fi
    sleep 0.1
  done

  local host hardware memory
  host=$(hostname -s)
  # The host's real processors and memory, as slurmd itself sees them: each
  # node takes a few of the processors and a third of the memory.
  hardware=$(slurmd -C | head -n 1)
  memory=$(grep -o 'RealMemory=[0-9]*' <<<"$hardware" | cut -d= -f2)
  if [ -z "$memory" ]; then
    echo "slurmd -C gave no node description: $hardware" >&2
    return 1
  fi
  memory=$((memory / ${#nodes[@]}))

  # A port that looked free can be taken before slurmctld binds it: try again
  # with other ports a few times.
  local attempt
  for attempt in 1 2 3; do
    local ports=() _
    for _ in ctld "${nodes[@]}"; do ports+=("$(free_port)"); done
    write_config "$dir" "$host" "$memory" "${ports[@]}"
    SLURM_CONF="$dir/slurm.conf" slurmctld -D -i -f "$dir/slurm.conf" \
      </dev/null >>"$dir/log/slurmctld.out" 2>&1 &
    local daemons=($!)
    for node in "${nodes[@]}"; do
      SLURM_CONF="$dir/slurm.conf" slurmd -D -N "$node" -f "$dir/slurm.conf" \
        </dev/null >>"$dir/log/slurmd-$node.out" 2>&1 &
      daemons+=($!)
    done
    printf '%s\n' "$munged_pid" "${daemons[@]}" >"$dir/run/pids"
    if wait_until_idle "$dir"; then
      return 0
    fi
    kill "${daemons[@]}" 2>/dev/null || true
    wait "${daemons[@]}" 2>/dev/null || true
    echo "attempt $attempt to start the Slurm daemons failed" >&2
  done
  show_logs "$dir"
  return 1
}

# Processes other than this script and its callers that have a file or their
# working folder inside DIR: the job steps and jobs of the cluster.
processes_inside() {
  local dir=$1 own=" $$ $BASHPID " ancestor=$$ p
  while [ "$ancestor" -gt 1 ]; do
    ancestor=$(awk '/^PPid:/ {print $2}' "/proc/$ancestor/status" 2>/dev/null || echo 1)
    own+="$ancestor "
  done
  local found=" "
  for p in $(find /proc/[0-9]*/cwd /proc/[0-9]*/fd -maxdepth 1 \( -lname "$dir" -o -lname "$dir/*" \) \
    2>/dev/null | cut -d/ -f3 | sort -u); do
    case $own in *" $p "*) ;; *) found+="$p " ;; esac
  done
  # Their descendants too: a job's programs need not touch the folder.
  local table grew=yes pid ppid
  table=$(ps -e -o pid= -o ppid=)
  while [ $grew = yes ]; do
    grew=no
    while read -r pid ppid; do
      case $found in *" $ppid "*) case $found in *" $pid "*) ;; *) found+="$pid " grew=yes ;; esac ;; esac
    done <<<"$table"
  done
  echo "${found# }"
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  if [ ! -e "$dir/$marker" ]; then
    echo "$dir is not a folder made by $0 start; left alone" >&2
    return 1
  fi
  dir=$(cd "$dir" && pwd -P)
  # Out of the folder, so that nothing this script starts is taken for a
  # process of the cluster.
  cd /
  local pids=()
  [ -f "$dir/run/pids" ] && mapfile -t pids <"$dir/run/pids"

  if [ -f "$dir/slurm.conf" ] && [ ${#pids[@]} -ge 2 ] && alive "${pids[1]}"; then
    export SLURM_CONF="$dir/slurm.conf"
    timeout 10 scancel --quiet --user=root 2>/dev/null || true
    local deadline=$((SECONDS + 10))
    while [ $SECONDS -lt $deadline ] &&
      [ -n "$(timeout 5 squeue -h -o %A 2>/dev/null || true)" ]; do
      sleep 0.2
    done
    timeout 10 scontrol shutdown >/dev/null 2>&1 || true
  fi

  local pid
  local deadline=$((SECONDS + 10))
  # The Slurm daemons first, munged last: they need it until they end.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    pid=${pids[i]}
    while alive "$pid" && [ $SECONDS -lt $deadline ]; do
      kill "$pid" 2>/dev/null || true
      sleep 0.1
    done
    if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  # Job steps outlive slurmd when a job was still running.
  local leftovers
  leftovers=$(processes_inside "$dir")
  if [ -n "$leftovers" ]; then
    # shellcheck disable=SC2086
    kill -KILL $leftovers 2>/dev/null || true
  fi
  rm -rf "$dir"
}

[ $# -eq 2 ] || usage
case $1 in
  start)
    if [ -e "$2" ] && [ -n "$(ls -A "$2")" ]; then
      echo "$2 exists and is not empty" >&2
      exit 1
    fi
    # A half-started cluster is taken down again at once.
    status=0
    start "$2" || status=$?
    [ $status -eq 0 ] || stop "$2" || true
    exit $status
    ;;
  stop) stop "$2" ;;
  *) usage ;;
esac
