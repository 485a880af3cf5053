#!/usr/bin/env python3
"""Loopback HTTP server of small answers, for long runs of GETs.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes or --lifetime seconds pass.

Every GET is answered 200 with a declared length:
  --keep-alive  HTTP/1.1, the connections kept open; else HTTP/1.0, a
                connection per GET
  --count       the body is the number of connections accepted so far
                (text/plain); else {"ok":1} (application/json)
"""

import argparse
import threading
from http.server import BaseHTTPRequestHandler

from loopback_http import serve_until_closed

connections = [0]
connections_lock = threading.Lock()
COUNT = [False]


class Handler(BaseHTTPRequestHandler):
    def setup(self):
        with connections_lock:
            connections[0] += 1
        super().setup()

    def do_GET(self):
        if COUNT[0]:
            with connections_lock:
                body = str(connections[0]).encode()
            kind = "text/plain"
        else:
            body = b'{"ok":1}'
            kind = "application/json"
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--keep-alive", action="store_true")
    parser.add_argument("--count", action="store_true")
    parser.add_argument("--lifetime", type=int, default=300)
    options = parser.parse_args()
    COUNT[0] = options.count
    if options.keep_alive:
        Handler.protocol_version = "HTTP/1.1"
        # The head and the body go out in two writes; with Nagle's rule the
        # body waits for the client's delayed ACK, 40 ms per GET on either side.
        Handler.disable_nagle_algorithm = True
    serve_until_closed(Handler, lifetime_s=options.lifetime)
