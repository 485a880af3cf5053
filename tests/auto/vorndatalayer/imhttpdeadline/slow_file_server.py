#!/usr/bin/python3
"""A file server that sends its answers slowly, standard library only.

Listens on 127.0.0.1 on a free port and prints "PORT n". Every POST is read
whole and answered 200 with a body of "x" bytes at 40 bytes a second (4 bytes
every 100 ms):
  POST /len/N    with a Content-Length of N, N bytes
  POST /nolen    without a Content-Length, the end marked by the close;
                 at most 60 s
It stops sending when the client goes. EOF of stdin ends the server, and
so does an hour gone by.
"""

import os
import sys
import time
from http.server import BaseHTTPRequestHandler

# The peers' shared serving loop.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "peers"))
from loopback_http import serve_until_closed  # noqa: E402

STEP_BYTES = 4
STEP_S = 0.1
NOLEN_MAX_S = 60


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        parts = self.path.strip("/").split("/")
        if parts[0] == "len" and len(parts) == 2 and parts[1].isdigit():
            total = int(parts[1])
        elif parts[0] == "nolen":
            total = None
        else:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if total is not None:
            self.send_header("Content-Length", str(total))
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        sent = 0
        started = time.monotonic()
        try:
            while (total is None and time.monotonic() - started < NOLEN_MAX_S) or (total is not None and sent < total):
                step = STEP_BYTES if total is None else min(STEP_BYTES, total - sent)
                self.wfile.write(b"x" * step)
                self.wfile.flush()
                sent += step
                time.sleep(STEP_S)
        except OSError:  # the client gave up
            pass


def main():
    serve_until_closed(Handler, lifetime_s=3600)


if __name__ == "__main__":
    main()
