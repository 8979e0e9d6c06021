# Sourced by the scripts that run VelkCons against the simulator: starts `velkscale serve` on a
# free loopback port and stops it again.

# start_simulator BIN DB LOG_PREFIX: starts BIN/velkscale on database DB, its output in
# LOG_PREFIX.out and LOG_PREFIX.log; sets sim_pid and sim_port.
start_simulator() {
  local bin="$1" db="$2" logs="$3"
  "$bin/velkscale" serve --port 0 --db "$db" >"$logs.out" 2>"$logs.log" &
  sim_pid=$!
  sim_port=""
  for _ in $(seq 100); do
    sim_port="$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$logs.out")"
    [[ -n "$sim_port" ]] && return 0
    kill -0 "$sim_pid" 2>/dev/null || { cat "$logs.log" >&2; return 1; }
    sleep 0.05
  done
  echo "velkscale did not start" >&2
  return 1
}

# stop_simulator: stops the simulator that start_simulator started, if it still runs.
stop_simulator() {
  if [[ -n "${sim_pid:-}" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
