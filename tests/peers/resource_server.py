#!/usr/bin/python3
"""Loopback HTTP server that serves pictures by URL and counts the GETs.

Binds 127.0.0.1 on a free port, prints "PORT n" and serves until its standard
input closes. Routes (the first path element picks the answer):
  /ok/...     200 with 4 KiB of random bytes, fresh for each GET
  /fail/...   404
  /slow/...   waits 4 s, then 200 as /ok
  /hold/...   waits 1 s, then 200 as /ok
  /stats      JSON {path: {"count": n, "sha256": hex of the last body}} of
              every other GET (path as received, query included)
"""

import hashlib
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

stats = {}
stats_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/stats":
            with stats_lock:
                body = json.dumps(stats).encode()
            self.answer(200, body)
            return
        route = self.path.split("/")[1] if "/" in self.path else ""
        body = os.urandom(4096)
        with stats_lock:
            entry = stats.setdefault(self.path, {"count": 0, "sha256": ""})
            entry["count"] += 1
        if route == "slow":
            time.sleep(4)
        elif route == "hold":
            time.sleep(1)
        elif route != "ok":
            self.answer(404, b"")
            return
        with stats_lock:
            stats[self.path]["sha256"] = hashlib.sha256(body).hexdigest()
        try:
            self.answer(200, body)
        except OSError:
            pass


def main():
    # Many fetches connect at once: a short accept queue would add SYN
    # retries of a second or more to the timings.
    ThreadingHTTPServer.request_queue_size = 256
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
