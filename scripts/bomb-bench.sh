#!/usr/bin/env bash
# Peak memory of the program against compression bombs: three sites whose start pages, and the
# update server's message.txt, are each 2 MB of gzip that decode to 2 GB of zeros. The program runs
# unattended with the three sites scanning at once; the script waits until each site's page has
# ended as a failed request (an error record in the error log), then prints the program's peak
# resident size and whether anything was saved. Not part of the test run.
#
# Usage: scripts/bomb-bench.sh [mebibytes decoded per bomb]   (default 2048; build folder
#        $TX_BUILD_DIR or ./build). Exits 1 when the peak is 150 MB or more, or a bomb was kept.
# Needs python3 and sqlite3.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
mebibytes=${1:-2048}
build=${TX_BUILD_DIR:-$here/build}
limit_mb=150
source "$here/scripts/common.sh"
bench_begin bomb-bench

# ---- the bomb: one mebibyte of zeros compressed with a full flush, repeated ----
python3 - "$work/bomb.gz" "$mebibytes" <<'EOF'
import struct, sys, zlib
path, n = sys.argv[1], int(sys.argv[2])
zeros = bytes(1 << 20)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
block = c.compress(zeros) + c.flush(zlib.Z_FULL_FLUSH)
crc = 0
with open(path, "wb") as f:
    f.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03")
    for _ in range(n):
        f.write(block)
        crc = zlib.crc32(zeros, crc)
    f.write(b"\x03\x00" + struct.pack("<II", crc & 0xffffffff, (n << 20) & 0xffffffff))
EOF

# ---- the server: HTTP/1.1 on three ports, every page and message.txt a bomb ----
ports=()
for _ in 1 2 3; do
  ports+=("$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')")
done
python3 - "$work/bomb.gz" "${ports[@]}" >"$work/server.log" 2>&1 <<'EOF' &
import http.server, socketserver, sys, threading
bomb = open(sys.argv[1], "rb").read()
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def log_request(self, code="-", size="-"):
        sys.stdout.write("%s %s\n" % (self.command, self.path))
        sys.stdout.flush()
    def answer(self, body):
        if self.path.startswith("/trawlix2000/") and not self.path.endswith("message.txt"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/plain" if self.path.endswith(".txt") else "text/html")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(bomb)))
        self.end_headers()
        if body:
            try:
                self.wfile.write(bomb)
            except OSError:
                pass
    def do_GET(self):
        self.answer(True)
    def do_HEAD(self):
        self.answer(False)
class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
servers = [Server(("127.0.0.1", int(p)), Handler) for p in sys.argv[2:]]
for s in servers[1:]:
    threading.Thread(target=s.serve_forever, daemon=True).start()
servers[0].serve_forever()
EOF
server_pid=$!
for _ in $(seq 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', ${ports[2]}), 1)" 2>/dev/null && break
  sleep 0.1
done

# ---- the program, unattended, three sites at once ----
bench_program_folder
{
  echo "update pref set auto_scan = 'yes', auto_update = 'yes', quit_time = 10, max_connections = 3, hide_processes = 'no';"
  for i in 1 2 3; do
    base="127.0.0.1:${ports[$((i - 1))]}"
    echo "insert into site (id, name, upper_limit, lower_limit, pages_to_scan, files_to_download, download_path,"
    echo "  auto_scan, domain, alternate_matchpath, hops, unique_names, base_name)"
    echo "  values ($i, '$base', 1, 0, 10, 10, '$run/site$i', 'yes', '$base', 'no', 0, 'no', 'NewFile');"
    echo "insert into site_filetype_xref (site_id, file_type_id) values ($i, 4);"
  done
  echo "update valid_sid set next_value = 4 where sid_name = 'site_id';"
} | sqlite3 "$run/trawlix2000.mdb"
printf '[Links]\nUpdateServer=http://127.0.0.1:%s\n' "${ports[0]}" >"$run/config/Trawlix2000/Trawlix2000.conf"

bench_start_program
started=$(date +%s)
records=0
while :; do
  sleep 1
  kill -0 "$program_pid" 2>/dev/null || { echo "bomb-bench: the program ended early" >&2; cat "$run/stderr.txt" >&2; exit 1; }
  records=$( (grep -c "Code: 901" "$run/TX2Errors.txt" 2>/dev/null || true) | head -n 1)
  [ "${records:-0}" -ge 3 ] && break
  [ $(( $(date +%s) - started )) -lt 120 ] || { echo "bomb-bench: fewer than 3 failed pages within 2 minutes" >&2; break; }
done
sleep 3  # the update texts are asked for at the start; let every request end
peak_kb=$(awk '/VmHWM/ {print $2}' "/proc/$program_pid/status")
{ kill -9 "$program_pid"; wait "$program_pid" || true; } 2>/dev/null
program_pid=""
saved=$( (find "$run"/site* -type f 2>/dev/null || true) | wc -l)
links=$(sqlite3 "$run/trawlix2000.mdb" "select count(*) from link")

echo "bombs: $(stat -c %s "$work/bomb.gz") bytes of gzip decoding to $mebibytes MiB each, 3 sites and message.txt"
asked=$(grep -c "message.txt" "$work/server.log" || true)
echo "failed pages (code 901) in the error log: $records; files saved: $saved; links stored: $links; message.txt asked for $asked times"
echo "trawlix2000: peak resident size $((peak_kb / 1024)) MB (goal: under $limit_mb MB)"
[ "$((peak_kb / 1024))" -lt "$limit_mb" ] && [ "$saved" -eq 0 ] && [ "$links" -eq 0 ]
