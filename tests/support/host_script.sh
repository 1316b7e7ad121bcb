# Test support for shell tests that start a host: sourced after `work` (a
# temp directory) is set. The host's output goes to $work/host.log; the
# host, when one runs, is stopped and $work removed at exit.
host_pid=""
cleanup() {
  if [[ -n $host_pid ]]; then kill -TERM "$host_pid" 2>/dev/null || true; wait "$host_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [[ -f $work/host.log ]] && cat "$work/host.log"; exit 1; }

# A port of 127.0.0.1 that is free now.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits up to 30 s for the host started as $host_pid to say it listens;
# fails with the text given when the host ends first.
wait_until_listening() {
  for _ in $(seq 300); do
    grep -q "Listening on" "$work/host.log" && return 0
    kill -0 "$host_pid" 2>/dev/null || fail "$1"
    sleep 0.1
  done
}

# Stops the host in order; fails with the text given when it does not.
stop_host() {
  kill -TERM "$host_pid"
  wait "$host_pid" || fail "$1"
  host_pid=""
}
