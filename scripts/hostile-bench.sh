#!/usr/bin/env bash
# An ordinary site beside hostile servers: an N-page site with pictures on 127.0.0.2 is fetched
# once alone and once while six hostile sites on 127.0.0.1 scan at the same time, each a server of
# one kind: header lines without end (as fast as the connection takes them), "100 Continue" answers
# without end, more than 100 header lines, a NUL byte in a header, 90 new cookies with every answer
# (on an endless site), and pictures with broken chunked bodies (chunk size "zz" and
# "ffffffffffffffff") or bodies shorter than their length. Prints, for both runs, the seconds until
# every picture of the ordinary site was saved, the program's CPU time and peak memory, and what was
# saved from the hostile sites. Not part of the test run.
#
# Usage: scripts/hostile-bench.sh [pages]   (default 20; build folder $TX_BUILD_DIR or ./build)
# Exits 1 when the ordinary site misses a picture, takes more than a quarter longer (plus 10 s)
# beside the hostile servers than alone, the peak memory reaches 150 MB, or anything was saved
# from a hostile site. Needs python3 and sqlite3.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pages=${1:-20}
build=${TX_BUILD_DIR:-$here/build}
pictures_per_page=2
limit_mb=150
source "$here/scripts/common.sh"
bench_begin hostile-bench

# ---- the ordinary site: index.html and p1.htm .. p(N-1).htm, each with pictures of its own ----
python3 "$here/scripts/bench-site.py" "$work/site" "$pages" "$pictures_per_page" 4
total_pictures=$((pages * pictures_per_page))

# ---- the hostile servers, one kind per port ----
kinds=(headers continue lines nul cookies chunked)
hostile_ports=()
for _ in "${kinds[@]}"; do hostile_ports+=("$(free_port)"); done
cat >"$work/hostile.py" <<'EOF'
import socketserver, sys, threading

OK = b"HTTP/1.1 200 OK\r\n"

def page(links, extra=b""):
    body = b"<html><body>" + b"".join(b'<a href="%s">x</a> ' % l for l in links) + b"</body></html>"
    return OK + extra + b"Content-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body) + body

class Handler(socketserver.BaseRequestHandler):
    kind = None
    counter = [0]
    lock = threading.Lock()

    def requests(self):
        data = b""
        while True:
            while b"\r\n\r\n" not in data:
                more = self.request.recv(65536)
                if not more:
                    return
                data += more
            head, data = data.split(b"\r\n\r\n", 1)
            line = head.split(b"\r\n", 1)[0].split(b" ")
            yield line[0], line[1] if len(line) > 1 else b"/"

    def handle(self):
        s = self.request
        try:
            for method, path in self.requests():
                if not self.answer(s, method, path):
                    return
        except OSError:
            pass

    def answer(self, s, method, path):
        k = self.kind
        if k == "headers":
            s.sendall(OK)
            filler = b"X-Filler: " + b"f" * 2000 + b"\r\n"
            while True:
                s.sendall(filler * 16)
        if k == "continue":
            while True:
                s.sendall(b"HTTP/1.1 100 Continue\r\n\r\n" * 64)
        if k == "lines":
            s.sendall(OK + b"".join(b"X-Line-%d: v\r\n" % i for i in range(150)) + b"Content-Length: 2\r\n\r\nok")
            return True
        if k == "nul":
            s.sendall(OK + b"X-Bad: a\0b\r\nContent-Length: 2\r\n\r\nok")
            return True
        if k == "cookies":
            with self.lock:
                self.counter[0] += 1
                n = self.counter[0]
            cookies = b"".join(b"Set-Cookie: c%d_%d=%s; Path=/\r\n" % (n, i, b"v" * 30) for i in range(90))
            s.sendall(page([b"/c%d_%d.htm" % (n, j) for j in range(4)], cookies))
            return True
        if k == "chunked":
            if not path.endswith(b".png"):
                s.sendall(page([b"/img/b%d.png" % i for i in range(15)]))
                return True
            i = int(path.rsplit(b"b", 1)[1].split(b".")[0])
            if i >= 10:  # shorter than its length, then the connection is closed
                s.sendall(OK + b"Content-Type: image/png\r\nContent-Length: 5000\r\n\r\n" + b"\x89PNG" + b"p" * 96)
                return False
            if method == b"HEAD":  # a size for the size check; the body comes chunked
                s.sendall(OK + b"Content-Type: image/png\r\nContent-Length: 100\r\n\r\n")
                return True
            s.sendall(OK + b"Content-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n")
            s.sendall(b"4\r\n\x89PNG\r\n" + (b"zz" if i % 2 else b"ffffffffffffffff") + b"\r\nabc\r\n0\r\n\r\n")
            return True
        return False

class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

servers = []
for spec in sys.argv[1:]:
    kind, port = spec.split("=")
    handler = type("H_" + kind, (Handler,), {"kind": kind})
    servers.append(Server(("127.0.0.1", int(port)), handler))
for s in servers[1:]:
    threading.Thread(target=s.serve_forever, daemon=True).start()
servers[0].serve_forever()
EOF
specs=()
for i in "${!kinds[@]}"; do specs+=("${kinds[$i]}=${hostile_ports[$i]}"); done
python3 "$work/hostile.py" "${specs[@]}" >"$work/hostile.log" 2>&1 &
hostile_pid=$!
for p in "${hostile_ports[@]}"; do wait_port 127.0.0.1 "$p"; done

# ---- the ordinary server on another host ----
ordinary_port=$(free_port)
(cd "$work/site" && exec python3 -m http.server --bind 127.0.0.2 "$ordinary_port") >/dev/null 2>&1 &
server_pid=$!
wait_port 127.0.0.2 "$ordinary_port"
ordinary="127.0.0.2:$ordinary_port"
trap 'kill "$hostile_pid" 2>/dev/null || true; bench_end' EXIT

site_sql() {  # id base folder pages files
  echo "insert into site (id, name, upper_limit, lower_limit, pages_to_scan, files_to_download, download_path,"
  echo "  auto_scan, domain, alternate_matchpath, hops, unique_names, base_name)"
  echo "  values ($1, '$2', 1, 0, $4, $5, '$3', 'yes', '$2', 'no', 0, 'no', 'NewFile');"
  echo "insert into site_filetype_xref (site_id, file_type_id) values ($1, 4);"
}

# One unattended run; with "hostile" the six hostile sites scan beside the ordinary one. Sets
# r_seconds, r_saved, r_cpu_ms, r_peak_mb, r_hostile_saved.
run_once() {
  bench_program_folder
  {
    echo "update pref set auto_scan = 'yes', quit_time = 10, max_connections = 10, hide_processes = 'no', overwrite_existing = 'no';"
    site_sql 1 "$ordinary" "$run/ordinary" $((pages + 10)) $((total_pictures + 10))
    local next=2
    if [ "$1" = hostile ]; then
      for i in "${!kinds[@]}"; do
        site_sql $next "127.0.0.1:${hostile_ports[$i]}" "$run/hostile_${kinds[$i]}" 1000 100
        next=$((next + 1))
      done
    fi
    echo "update valid_sid set next_value = $next where sid_name = 'site_id';"
  } | sqlite3 "$run/trawlix2000.mdb"
  bench_start_program
  local started saved
  started=$(date +%s)
  while :; do
    sleep 1
    kill -0 "$program_pid" 2>/dev/null || { echo "hostile-bench: the program ended early" >&2; cat "$run/stderr.txt" >&2; exit 1; }
    saved=$( (find "$run/ordinary" -name '*.png' -size +0 2>/dev/null || true) | wc -l)
    [ "$saved" -ge "$total_pictures" ] && break
    [ $(( $(date +%s) - started )) -lt 900 ] || { echo "hostile-bench: not done within 15 minutes" >&2; break; }
  done
  r_seconds=$(( $(date +%s) - started ))
  r_saved=$saved
  local ticks utime stime
  ticks=$(getconf CLK_TCK)
  read -r utime stime < <(awk '{print $14, $15}' "/proc/$program_pid/stat")
  r_cpu_ms=$(( (utime + stime) * 1000 / ticks ))
  r_peak_mb=$(( $(awk '/VmHWM/ {print $2}' "/proc/$program_pid/status") / 1024 ))
  { kill -9 "$program_pid"; wait "$program_pid" || true; } 2>/dev/null
  program_pid=""
  r_hostile_saved=$( (find "$run"/hostile_* -type f 2>/dev/null || true) | wc -l)
  r_errors=$( (grep -c "Code: " "$run/TX2Errors.txt" 2>/dev/null || true) | head -n 1)
  cp "$run/TX2Errors.txt" "$work/errors-$1.txt" 2>/dev/null || true
  rm -rf "$run"
}

run_once alone
a_seconds=$r_seconds a_saved=$r_saved a_cpu=$r_cpu_ms a_peak=$r_peak_mb
run_once hostile
h_seconds=$r_seconds h_saved=$r_saved h_cpu=$r_cpu_ms h_peak=$r_peak_mb

echo "ordinary site: $pages pages, $total_pictures pictures on $ordinary; hostile kinds: ${kinds[*]}"
printf '%-24s %10s %9s %8s %9s\n' "" "pictures" "seconds" "CPU ms" "peak MB"
printf '%-24s %10s %9d %8d %9d\n' "alone" "$a_saved/$total_pictures" "$a_seconds" "$a_cpu" "$a_peak"
printf '%-24s %10s %9d %8d %9d\n' "beside hostile servers" "$h_saved/$total_pictures" "$h_seconds" "$h_cpu" "$h_peak"
echo "files saved from the hostile sites: $r_hostile_saved; error records beside them: ${r_errors:-0}"
echo "reasons recorded for the hostile sites:"
(grep -h "Reason:" "$work/errors-hostile.txt" 2>/dev/null || true) | sed 's/^.*Reason: //' | sort | uniq -c | sort -rn | head -n 12
ok=1
[ "$h_saved" -ge "$total_pictures" ] || { echo "FAIL: the ordinary site missed pictures beside the hostile servers"; ok=0; }
[ "$h_seconds" -le $((a_seconds * 5 / 4 + 10)) ] || { echo "FAIL: the ordinary site was slowed down"; ok=0; }
[ "$h_peak" -lt "$limit_mb" ] || { echo "FAIL: peak memory $h_peak MB (goal: under $limit_mb MB)"; ok=0; }
[ "$r_hostile_saved" -eq 0 ] || { echo "FAIL: files were saved from hostile sites"; ok=0; }
[ "$ok" -eq 1 ]
