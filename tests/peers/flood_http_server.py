#!/usr/bin/env python3
"""Loopback HTTP server that answers far more than a client should take.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes or a hard lifetime passes.

Endpoints (GET and POST alike):
  /flood?size=N&length=1&tag=T   200 with N bytes of "x": with length=1 a
                                 Content-Length of N is declared first, with
                                 length=0 the bytes go chunked (no length);
                                 any path under /flood/ floods too, with
                                 --size and --length standing in for a
                                 query that lacks them
  /log                           JSON list of {tag, sent, complete} for every
                                 flood that has ended: the body bytes the
                                 client let the server send before it closed
"""

import argparse
import json
import threading
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, urlsplit

from loopback_http import answer_json, serve_until_closed, stream_answer

PIECE = b"x" * (64 * 1024)

DEFAULTS = {"size": "0", "length": "1"}

events = []
events_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            self.rfile.read(length)
        self.handle_any()

    def handle_any(self):
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        if parts.path == "/log":
            with events_lock:
                body = json.dumps(events).encode()
            answer_json(self, body)
            return
        if parts.path != "/flood" and not parts.path.startswith("/flood/"):
            self.send_error(404)
            return
        size = int(query.get("size", DEFAULTS["size"]))
        declared = query.get("length", DEFAULTS["length"]) == "1"
        tag = query.get("tag", "")
        pieces = (PIECE[: min(len(PIECE), size - start)] for start in range(0, size, len(PIECE)))
        sent, complete = 0, False
        try:
            sent, complete = stream_answer(self, size, pieces, declared)
        finally:
            with events_lock:
                events.append({"tag": tag, "sent": sent, "complete": complete})
            self.close_connection = True


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", default="0")
    parser.add_argument("--length", default="1")
    options = parser.parse_args()
    DEFAULTS["size"] = options.size
    DEFAULTS["length"] = options.length
    serve_until_closed(Handler)
