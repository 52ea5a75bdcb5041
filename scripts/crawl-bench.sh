#!/usr/bin/env bash
# Cost of a crawl: generates an N-page site on disk (every page links to following pages and holds
# pictures), serves it on 127.0.0.1 (scripts/bench-server.py, which answers without a stall), fetches
# it once with Debian's `wget -r` and once with the program's unattended run, and prints for each
# the CPU milliseconds per page and per picture, the wall time, their ratios and the peak memory,
# and for each client the requests the server answered and the bytes it sent (headers and bodies),
# against the site's own bytes and against each other. The scan takes one page per 3 s whatever the
# machine, so the run takes about 3 s per page and what it reports is cost, not speed. Not part of
# the test run.
#
# Usage: scripts/crawl-bench.sh [pages]   (default 100; build folder $TX_BUILD_DIR or ./build)
#        TX_STORED_LINKS=1000000 scripts/crawl-bench.sh 20   stores that many handled links of the site
#        before the program's run, for its cost and peak memory with a large table.
#        TX_PERF=file.data scripts/crawl-bench.sh   also records where the program's time goes
#        (perf record with call graphs, for perf report).
#        TX_BASELINE_BUILD=../main/build scripts/crawl-bench.sh   also crawls the site with the program
#        of that build folder, in the same run, and prints it beside the other as "baseline".
# Needs python3 (the server and the pictures), sqlite3 and wget; installs wget with apt-get when
# it is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pages=${1:-100}
build=${TX_BUILD_DIR:-$here/build}
pictures_per_page=2
links_per_page=4

source "$here/scripts/common.sh"
command -v wget >/dev/null || install_missing wget
bench_begin crawl-bench

# ---- the site: index.html and p1.htm .. p(N-1).htm, each with pictures of its own ----
python3 "$here/scripts/bench-site.py" "$work/site" "$pages" "$pictures_per_page" "$links_per_page"
total_pictures=$((pages * pictures_per_page))

start_server() {  # log file; sets port, base and server_pid
  port=$(free_port)
  python3 "$here/scripts/bench-server.py" "$work/site" "$port" "$1" >/dev/null 2>&1 &
  server_pid=$!
  wait_port 127.0.0.1 "$port"
  base="127.0.0.1:$port"
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; }
site_bytes=$(find "$work/site" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
now() { date +%s.%N; }

# ---- wget -r ----
start_server "$work/wget.log"
wget_out="$work/wget"
# Wall time, and CPU time to the microsecond (a run of 100 pages takes a few tens of milliseconds);
# /usr/bin/time, which only waits, gives the peak memory.
read -r w_wall w_ms < <(python3 - /usr/bin/time -f "%M" -o "$work/wget.time" \
  wget -q -r -l inf -np -nH -P "$wget_out" "http://$base/" <<'EOF'
import os, sys, time
began = time.monotonic()
_, _, used = os.wait4(os.posix_spawn(sys.argv[1], sys.argv[1:], os.environ), 0)
print("%.4f %.2f" % (time.monotonic() - began, (used.ru_utime + used.ru_stime) * 1000))
EOF
)
w_rss=$(tail -n 1 "$work/wget.time")  # after a line on the exit status, if any
w_pages=$(find "$wget_out" -name '*.htm*' | wc -l)
w_pictures=$(find "$wget_out" -name '*.png' | wc -l)
stop_server

# ---- the program, unattended: the program of the build folder $1, the server's log $2 ----
# Sets p_ms, p_pages, p_pictures, p_peak_kb and p_wall (seconds from its start until the site is done).
crawl_with_program() {
  local program_build=$1
  start_server "$2"
  rm -rf "$work/run"
  build=$program_build bench_program_folder
  sqlite3 "$run/trawlix2000.mdb" <<EOF
update pref set auto_scan = 'yes', quit_time = 10, max_connections = 3, hide_processes = 'no', overwrite_existing = 'no';
insert into site (id, name, upper_limit, lower_limit, pages_to_scan, files_to_download, download_path, auto_scan,
                  domain, alternate_matchpath, hops, unique_names, base_name)
  values (1, '$base', 1, 0, $((pages + 10)), $((total_pictures + 10)), '$run/site', 'yes', '$base', 'no', 0, 'no', 'NewFile');
insert into site_filetype_xref (site_id, file_type_id) values (1, 4);
update valid_sid set next_value = 2 where sid_name = 'site_id';
EOF
  if [ "$stored" -gt 0 ]; then
    # Handled pages and pictures of the same site, as a long-running scan leaves them.
    sqlite3 "$run/trawlix2000.mdb" <<EOF
begin;
with recursive n(i) as (select 1 union all select i + 1 from n where i < $stored)
insert into link (id, site_id, url, link_type, username, password, status, file_type)
  select 1000 + i, 1, '$base/stored/' || i || case when i % 5 = 0 then '.png' else '.htm' end,
         case when i % 5 = 0 then 'File' else 'Document' end, '', '', 'Done', case when i % 5 = 0 then 'png' else '' end
  from n;
update valid_sid set next_value = $((stored + 1001)) where sid_name = 'link_id';
commit;
EOF
  fi
  local started perf_pid="" done_pages saved ticks utime stime
  started=$(now)
  bench_start_program
  if [ -n "${TX_PERF:-}" ] && [ "$program_build" = "$build" ]; then
    perf record -q -F 2000 --call-graph dwarf,32768 -o "$TX_PERF" -p "$program_pid" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  # Every page but the start page is stored and scanned, every picture saved (or an hour passed).
  while :; do
    sleep 1
    kill -0 "$program_pid" 2>/dev/null || { echo "crawl-bench: the program ended early" >&2; cat "$run/stderr.txt" >&2; exit 1; }
    done_pages=$(sqlite3 "$run/trawlix2000.mdb" "select count(*) from link where link_type <> 'File' and status = 'Done' and url not like '%/stored/%'" 2>/dev/null || echo 0)
    saved=$( (find "$run/site" -name '*.png' 2>/dev/null || true) | wc -l)
    if [ "$done_pages" -ge $((pages - 1)) ] && [ "$saved" -ge "$total_pictures" ]; then break; fi
    python3 -c "import sys; sys.exit(0 if $(now) - $started < 3600 else 1)" ||
      { echo "crawl-bench: not done within an hour" >&2; break; }
  done
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid" 2>/dev/null || true; wait "$perf_pid" 2>/dev/null || true; fi
  ticks=$(getconf CLK_TCK)
  read -r utime stime < <(awk '{print $14, $15}' "/proc/$program_pid/stat")
  p_peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program_pid/status")
  p_wall=$(python3 -c "print($(now) - $started)")
  { kill -9 "$program_pid"; wait "$program_pid" || true; } 2>/dev/null
  program_pid=""
  stop_server
  p_ms=$(( (utime + stime) * 1000 / ticks ))
  p_pages=$((done_pages + 1))
  p_pictures=$saved
}

stored=${TX_STORED_LINKS:-0}
crawl_with_program "$build" "$work/program.log"
program="$p_ms, $p_pages, $p_pictures, $p_peak_kb, $p_wall"
baseline=""
: >"$work/baseline.log"
if [ -n "${TX_BASELINE_BUILD:-}" ]; then
  [ -x "$TX_BASELINE_BUILD/trawlix2000" ] || { echo "crawl-bench: no program in $TX_BASELINE_BUILD" >&2; exit 1; }
  crawl_with_program "$TX_BASELINE_BUILD" "$work/baseline.log"
  baseline="$p_ms, $p_pages, $p_pictures, $p_peak_kb, $p_wall"
fi

python3 - "$work/wget.log" "$work/program.log" "$work/baseline.log" <<EOF
import sys
def served(path):
    requests, sent, kinds = 0, 0, {}
    for line in open(path):
        method, _, size = line.split()
        requests += 1
        sent += int(size)
        kinds[method] = kinds.get(method, 0) + 1
    return requests, sent, kinds
site_bytes = $site_bytes
def per(x, n): return x / n if n else float("nan")
# name, CPU ms, pages, pictures, peak kB, wall s, what the server answered
rows = [("wget -r", $w_ms, $w_pages, $w_pictures, $w_rss, $w_wall, served(sys.argv[1])),
        ("trawlix2000", $program, served(sys.argv[2]))]
if "$baseline":
    rows.append(("baseline", $baseline${baseline:+,} served(sys.argv[3])))
print("site: %d pages, %d pictures (served on 127.0.0.1 by scripts/bench-server.py, which answers without a stall);"
      " %d links stored before the run" % ($pages, $total_pictures, $stored))
if "$baseline":
    print("baseline: the program in ${TX_BASELINE_BUILD:-}, run after trawlix2000 on the same site")
print("%-12s %6s %8s %9s %12s %15s %9s %13s %8s" %
      ("", "pages", "pictures", "CPU ms", "CPU ms/page", "CPU ms/picture", "wall s", "wall ms/page", "peak MB"))
for name, ms, pg, pic, kb, wall, _ in rows:
    print("%-12s %6d %8d %9.1f %12.2f %15.2f %9.2f %13.1f %8.1f" %
          (name, pg, pic, ms, per(ms, pg), per(ms, pic), wall, per(wall * 1000, pg), kb / 1024.0))
_, w_ms, w_pages, w_pictures, _, w_wall, (w_req, w_sent, _) = rows[0]
for name, ms, pg, pic, kb, wall, _ in rows[1:]:
    print("ratio (%s / wget): CPU %.1f per page, %.1f per picture; wall time %.0f per page" %
          (name, per(per(ms, pg), per(w_ms, w_pages)), per(per(ms, pic), per(w_ms, w_pictures)),
           per(per(wall, pg), per(w_wall, w_pages))))
if w_pages and w_wall / w_pages > 0.01:
    print("warning: wget needed %.1f ms of wall time per page: the server stalls its answers" % (w_wall * 1000 / w_pages))
def kinds(k): return ", ".join("%d %s" % (n, m) for m, n in sorted(k.items()))
print("%-12s %10s %12s %14s   %s" % ("", "requests", "bytes sent", "x site bytes", "by method"))
for name, *_, (req, sent, k) in rows:
    print("%-12s %10d %12d %14.2f   %s" % (name, req, sent, sent / site_bytes, kinds(k)))
p_req, p_sent, _ = rows[1][6]
print("server: the site is %d bytes; ratio (trawlix2000 / wget): %.2f bytes sent, %.2f requests" %
      (site_bytes, per(p_sent, w_sent), per(p_req, w_req)))
print("wall time: the program takes one page per scan tick (3 s) by design, whatever its CPU;"
      " wget asks for the next one as soon as the server has answered")
EOF
