#!/usr/bin/env bash
# Cost of a crawl: generates an N-page site on disk (every page links to following pages and holds
# pictures), serves it on 127.0.0.1, fetches it once with Debian's `wget -r` and once with the
# program's unattended run, and prints the CPU milliseconds per page and per picture of each, their
# ratio and the program's peak memory, and for each client the requests the server answered and the
# bytes it sent (headers and bodies), against the site's own bytes and against each other. The scan takes one page per 3 s whatever the machine, so the
# run takes about 3 s per page and what it reports is cost, not speed. Not part of the test run.
#
# Usage: scripts/crawl-bench.sh [pages]   (default 100; build folder $TX_BUILD_DIR or ./build)
#        TX_STORED_LINKS=1000000 scripts/crawl-bench.sh 20   stores that many handled links of the site
#        before the program's run, for its cost and peak memory with a large table.
#        TX_PERF=file.data scripts/crawl-bench.sh   also records where the program's time goes
#        (perf record with call graphs, for perf report).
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
python3 - "$work/site" "$pages" "$pictures_per_page" "$links_per_page" <<'EOF'
import os, struct, sys, zlib
root, pages, pics, links = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
os.makedirs(os.path.join(root, "img"), exist_ok=True)

def png(width, height, seed):
    rows = b"".join(b"\0" + bytes(((x * 7 + y * 3 + seed) % 256) for x in range(width * 3)) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))

def name(i):
    return "index.html" if i == 0 else "p%d.htm" % i

for i in range(pages):
    targets = sorted({(i + 1 + k * (k + 1)) % pages for k in range(links)} - {i})
    body = ["<html><head><title>Page %d</title></head><body><h1>Page %d</h1>" % (i, i)]
    body += ['<p><a href="/%s">%s</a></p>' % (name(t) if t else "", "page %d" % t) for t in targets]
    for k in range(pics):
        pic = "img/p%d_%d.png" % (i, k)
        with open(os.path.join(root, pic), "wb") as f:
            f.write(png(160, 120, i * pics + k))
        body.append('<img src="/%s" alt="picture">' % pic)
    body.append("<p>" + "Some text of the page. " * 40 + "</p></body></html>")
    with open(os.path.join(root, name(i)), "w") as f:
        f.write("\n".join(body))
EOF
total_pictures=$((pages * pictures_per_page))

# The server speaks HTTP/1.1 (a client may keep its connection) and writes one line for each
# request it answers: the method, the path and the bytes it sent (headers and body).
cat >"$work/server.py" <<'EOF2'
import http.server, sys, threading
log_path, root = sys.argv[1], sys.argv[2]
lock = threading.Lock()
log = open(log_path, "a", buffering=1)

class Counting:
    def __init__(self, raw):
        self.raw, self.sent = raw, 0
    def write(self, data):
        n = self.raw.write(data)
        self.sent += len(data) if n is None else n
        return n
    def flush(self):
        self.raw.flush()

class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def setup(self):
        super().setup()
        self.wfile = Counting(self.wfile)
    def handle_one_request(self):
        self.wfile.sent = 0
        self.command = None
        super().handle_one_request()
        if self.command:
            with lock:
                log.write("%s %s %d\n" % (self.command, self.path, self.wfile.sent))
    def log_message(self, *args):
        pass

http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[3])), Handler).serve_forever()
EOF2
start_server() {  # log file; sets port, base and server_pid
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 "$work/server.py" "$1" "$work/site" "$port" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && break
    sleep 0.1
  done
  : >"$1"  # the readiness probe is not counted
  base="127.0.0.1:$port"
}
stop_server() { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; server_pid=""; }
site_bytes=$(find "$work/site" -type f -printf '%s\n' | awk '{s += $1} END {print s}')
start_server "$work/wget.log"

# ---- wget -r ----
wget_out="$work/wget"
/usr/bin/time -f "%U %S %M" -o "$work/wget.time" \
  wget -q -r -l inf -np -nH -P "$wget_out" "http://$base/" || true
read -r w_user w_sys w_rss < <(tail -n 1 "$work/wget.time")  # after a line on the exit status, if any
w_pages=$(find "$wget_out" -name '*.htm*' | wc -l)
w_pictures=$(find "$wget_out" -name '*.png' | wc -l)
w_ms=$(python3 -c "print(round(($w_user + $w_sys) * 1000))")
stop_server
start_server "$work/program.log"

# ---- the program, unattended ----
bench_program_folder
sqlite3 "$run/trawlix2000.mdb" <<EOF
update pref set auto_scan = 'yes', quit_time = 10, max_connections = 3, hide_processes = 'no', overwrite_existing = 'no';
insert into site (id, name, upper_limit, lower_limit, pages_to_scan, files_to_download, download_path, auto_scan,
                  domain, alternate_matchpath, hops, unique_names, base_name)
  values (1, '$base', 1, 0, $((pages + 10)), $((total_pictures + 10)), '$run/site', 'yes', '$base', 'no', 0, 'no', 'NewFile');
insert into site_filetype_xref (site_id, file_type_id) values (1, 4);
update valid_sid set next_value = 2 where sid_name = 'site_id';
EOF
stored=${TX_STORED_LINKS:-0}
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
bench_start_program
perf_pid=""
if [ -n "${TX_PERF:-}" ]; then
  perf record -q -F 2000 --call-graph dwarf,32768 -o "$TX_PERF" -p "$program_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi
started=$(date +%s)
# Every page but the start page is stored and scanned, every picture saved (or an hour passed).
while :; do
  sleep 2
  kill -0 "$program_pid" 2>/dev/null || { echo "crawl-bench: the program ended early" >&2; cat "$run/stderr.txt" >&2; exit 1; }
  done_pages=$(sqlite3 "$run/trawlix2000.mdb" "select count(*) from link where link_type <> 'File' and status = 'Done' and url not like '%/stored/%'" 2>/dev/null || echo 0)
  saved=$( (find "$run/site" -name '*.png' 2>/dev/null || true) | wc -l)
  if [ "$done_pages" -ge $((pages - 1)) ] && [ "$saved" -ge "$total_pictures" ]; then break; fi
  [ $(( $(date +%s) - started )) -lt 3600 ] || { echo "crawl-bench: not done within an hour" >&2; break; }
done
if [ -n "$perf_pid" ]; then kill -INT "$perf_pid" 2>/dev/null || true; wait "$perf_pid" 2>/dev/null || true; fi
ticks=$(getconf CLK_TCK)
read -r p_utime p_stime < <(awk '{print $14, $15}' "/proc/$program_pid/stat")
p_peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program_pid/status")
elapsed=$(( $(date +%s) - started ))
{ kill -9 "$program_pid"; wait "$program_pid" || true; } 2>/dev/null
program_pid=""
stop_server
p_ms=$(( (p_utime + p_stime) * 1000 / ticks ))
p_pages=$((done_pages + 1))
p_pictures=$saved

python3 - "$work/wget.log" "$work/program.log" <<EOF
import sys
def served(path):
    requests, sent, kinds = 0, 0, {}
    for line in open(path):
        method, _, size = line.split()
        requests += 1
        sent += int(size)
        kinds[method] = kinds.get(method, 0) + 1
    return requests, sent, kinds
w_req, w_sent, w_kinds = served(sys.argv[1])
p_req, p_sent, p_kinds = served(sys.argv[2])
site_bytes = $site_bytes
w_ms, p_ms = $w_ms, $p_ms
w_pages, w_pictures, p_pages, p_pictures = $w_pages, $w_pictures, $p_pages, $p_pictures
def per(ms, n): return ms / n if n else float("nan")
print("site: %d pages, %d pictures (served by python3 http.server on 127.0.0.1); %d links stored before the run" %
      ($pages, $total_pictures, $stored))
print("%-12s %8s %8s %10s %12s %14s" % ("", "pages", "pictures", "CPU ms", "ms per page", "ms per picture"))
print("%-12s %8d %8d %10d %12.2f %14.2f" % ("wget -r", w_pages, w_pictures, w_ms, per(w_ms, w_pages), per(w_ms, w_pictures)))
print("%-12s %8d %8d %10d %12.2f %14.2f" % ("trawlix2000", p_pages, p_pictures, p_ms, per(p_ms, p_pages), per(p_ms, p_pictures)))
print("ratio (trawlix2000 / wget): %.1f per page, %.1f per picture" %
      (per(p_ms, p_pages) / per(w_ms, w_pages) if w_ms else float("nan"),
       per(p_ms, p_pictures) / per(w_ms, w_pictures) if w_ms else float("nan")))
def kinds(k): return ", ".join("%d %s" % (n, m) for m, n in sorted(k.items()))
print("%-12s %10s %12s %14s   %s" % ("", "requests", "bytes sent", "x site bytes", "by method"))
print("%-12s %10d %12d %14.2f   %s" % ("wget -r", w_req, w_sent, w_sent / site_bytes, kinds(w_kinds)))
print("%-12s %10d %12d %14.2f   %s" % ("trawlix2000", p_req, p_sent, p_sent / site_bytes, kinds(p_kinds)))
print("server: the site is %d bytes; ratio (trawlix2000 / wget): %.2f bytes sent, %.2f requests" %
      (site_bytes, p_sent / w_sent if w_sent else float("nan"), p_req / w_req if w_req else float("nan")))
print("trawlix2000: peak memory %.1f MB, %d s of wall time (one page per 3 s); wget peak memory %.1f MB" %
      ($p_peak_kb / 1024.0, $elapsed, $w_rss / 1024.0))
EOF
