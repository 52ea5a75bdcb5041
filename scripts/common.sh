# What the project's scripts share; sourced, never run.

# Installs the Debian packages named that are not installed yet (through sudo when not root).
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A free TCP port on 127.0.0.1.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Waits up to 10 s until something listens on HOST PORT; ends the script when nothing does.
wait_port() {
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('$1', $2), 1)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "nothing listens on $1:$2" >&2
  exit 1
}

# The start of a benchmark that runs the built program against a local server: installs python3,
# sqlite3 (and perf when TX_PERF asks for a profile) where they are missing, builds the program
# when $build holds none, makes the work folder $work, and ends the
# program ($program_pid) and the server ($server_pid) and removes the folder however the script ends.
# Usage: bench_begin NAME
bench_begin() {
  local name=$1 tool
  for tool in python3 sqlite3; do
    command -v "$tool" >/dev/null || install_missing "$tool"
  done
  # A profile asked for needs perf.
  [ -z "${TX_PERF:-}" ] || command -v perf >/dev/null || install_missing linux-perf
  # A fresh clone builds the program first.
  [ -x "$build/trawlix2000" ] || TX_BUILD_DIR="$build" bash "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
  [ -x "$build/trawlix2000" ] || { echo "$name: no program in $build" >&2; exit 1; }
  work=$(mktemp -d)
  server_pid=""
  program_pid=""
  trap bench_end EXIT
}

bench_end() {
  [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}

# The program's folder of a benchmark run, $run = $work/run: a copy of the program and a fresh data
# base made from data/ (the settings live in $run/config).
bench_program_folder() {
  run="$work/run"
  mkdir -p "$run/config/Trawlix2000"
  cp "$build/trawlix2000" "$run/"
  cat "$here/data/schema.sql" "$here/data/shipped.sql" | sqlite3 "$run/trawlix2000.mdb" >/dev/null
}

# Starts the program in $run unattended and offscreen, its output in $run/stderr.txt; sets
# $program_pid.
bench_start_program() {
  (cd "$run" && HOME="$run" XDG_CONFIG_HOME="$run/config" QT_QPA_PLATFORM=offscreen TRAWLIX_UNATTENDED=1 \
    DISPLAY= WAYLAND_DISPLAY= exec ./trawlix2000 >"$run/stderr.txt" 2>&1) &
  program_pid=$!
}
