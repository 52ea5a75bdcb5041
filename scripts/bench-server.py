# The local web server of the benchmarks: serves a folder on 127.0.0.1 over HTTP/1.1 (a client may
# keep its connection) and answers each request without a stall of its own: TCP_NODELAY, and the
# headers and body of an answer leave in one write. (Python's http.server writes them apart without
# TCP_NODELAY, so every answer waits about 40 ms for the client's delayed acknowledgement.)
# With a log file, it writes one line for each request it answers: the method, the path and the
# bytes it sent (headers and body).
#
# Usage: python3 scripts/bench-server.py ROOT PORT [LOG]
import http.server
import sys
import threading

root, port = sys.argv[1], int(sys.argv[2])
log = open(sys.argv[3], "a", buffering=1) if len(sys.argv) > 3 else None
lock = threading.Lock()


class Counting:
    def __init__(self, raw):
        self.raw, self.sent = raw, 0

    def write(self, data):
        n = self.raw.write(data)
        self.sent += len(data) if n is None else n
        return n

    def flush(self):
        self.raw.flush()

    def __getattr__(self, name):  # closed, and whatever else the server asks of its stream
        return getattr(self.raw, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    # Headers and body gather here and leave together when the request has been answered.
    wbufsize = 1 << 20

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def setup(self):
        super().setup()
        self.wfile = Counting(self.wfile)

    def handle_one_request(self):
        self.wfile.sent = 0
        self.command = None
        super().handle_one_request()
        if self.command and log:
            with lock:
                log.write("%s %s %d\n" % (self.command, self.path, self.wfile.sent))

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
