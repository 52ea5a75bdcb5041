#!/usr/bin/env bash
# Cost of waiting: five sites that have nothing left to do (each start page is served and holds no
# link, no file waits), run unattended by the program, which keeps polling their queues. Prints the
# CPU seconds per minute that the program spends after it has settled, and its peak memory. The
# site is served by scripts/bench-server.py, which answers without a stall. Not part of the test run.
#
# Usage: scripts/idle-bench.sh [seconds]   (default 60; build folder $TX_BUILD_DIR or ./build)
#        TX_STORED_LINKS=1000000 scripts/idle-bench.sh   stores that many handled links, spread over
#        the five sites, before the run, for the cost and peak memory of polling a large table.
#        TX_PERF=file.data scripts/idle-bench.sh   also records where the measured time goes
#        (perf record with call graphs, for perf report).
# Needs python3 and sqlite3.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${TX_BUILD_DIR:-$here/build}
sites=5
settle=15
source "$here/scripts/common.sh"
bench_begin idle-bench

for i in $(seq "$sites"); do
  mkdir -p "$work/site/s$i"
  echo "<html><head><title>Site $i</title></head><body><p>Nothing to follow here.</p></body></html>" \
    >"$work/site/s$i/index.html"
done
port=$(free_port)
python3 "$here/scripts/bench-server.py" "$work/site" "$port" >/dev/null 2>&1 &
server_pid=$!
wait_port 127.0.0.1 "$port"
base="127.0.0.1:$port"

bench_program_folder
{
  echo "begin;"
  echo "update pref set auto_scan = 'yes', quit_time = 10, max_connections = $sites, hide_processes = 'no', overwrite_existing = 'no';"
  for i in $(seq "$sites"); do
    echo "insert into site (id, name, upper_limit, lower_limit, pages_to_scan, files_to_download, download_path, auto_scan,
                            domain, alternate_matchpath, hops, unique_names, base_name)
            values ($i, '$base/s$i/', 1, 0, 1000, 1000, '$run/site$i', 'yes', '$base', 'no', 0, 'no', 'NewFile');"
    echo "insert into site_filetype_xref (site_id, file_type_id) values ($i, 4);"
  done
  echo "update valid_sid set next_value = $((sites + 1)) where sid_name = 'site_id';"
  echo "commit;"
} | sqlite3 "$run/trawlix2000.mdb"
stored=${TX_STORED_LINKS:-0}
if [ "$stored" -gt 0 ]; then
  # Handled pages and pictures, as long-running scans leave them.
  sqlite3 "$run/trawlix2000.mdb" <<EOF
begin;
with recursive n(i) as (select 1 union all select i + 1 from n where i < $stored)
insert into link (id, site_id, url, link_type, username, password, status, file_type)
  select 1000 + i, 1 + i % $sites, '$base/s' || (1 + i % $sites) || '/stored/' || i || case when i % 5 = 0 then '.png' else '.htm' end,
         case when i % 5 = 0 then 'File' else 'Document' end, '', '', 'Done', case when i % 5 = 0 then 'png' else '' end
  from n;
update valid_sid set next_value = $((stored + 1001)) where sid_name = 'link_id';
commit;
EOF
fi
bench_start_program
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
sleep "$settle"
kill -0 "$program_pid" 2>/dev/null || { echo "idle-bench: the program ended early" >&2; cat "$run/stderr.txt" >&2; exit 1; }
first=$(cpu_ticks)
if [ -n "${TX_PERF:-}" ]; then
  perf record -q -F 2000 --call-graph dwarf,32768 -o "$TX_PERF" -p "$program_pid" -- sleep "$seconds" >/dev/null 2>&1 || true
else
  sleep "$seconds"
fi
kill -0 "$program_pid" 2>/dev/null || { echo "idle-bench: the program ended early" >&2; cat "$run/stderr.txt" >&2; exit 1; }
last=$(cpu_ticks)
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program_pid/status")
{ kill -9 "$program_pid"; wait "$program_pid" || true; } 2>/dev/null
program_pid=""
python3 - <<EOF
cpu = ($last - $first) / $ticks
print("idle: %d sites with nothing to do, %d links stored; %d s measured after %d s of start-up" %
      ($sites, $stored, $seconds, $settle))
print("trawlix2000: %.3f CPU s per minute, peak memory %.1f MB" % (cpu * 60.0 / $seconds, $peak_kb / 1024.0))
EOF
