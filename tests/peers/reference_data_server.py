#!/usr/bin/env python3
"""Loopback stand-in for the reference-data server.

Binds 127.0.0.1 on a free port, prints "PORT <n>", then serves GET requests
from routes that the test sets over standard input, one JSON command per
line, each answered by one JSON line on standard output:

  {"op": "route", "path": P, "body": TEXT}        200 with TEXT (UTF-8)
      or "body_hex": HEX       the body as raw bytes
      optional "status": N     answer with status N instead
      optional "delay_ms": N   wait N ms before answering
      optional "silent": true  never answer (until the client gives up)
      optional "pad_to": N     append blanks up to N bytes (large documents
                               without sending them over standard input)
  {"op": "unroute", "path": P}                    P answers 404 again
  {"op": "hits"}       -> {"hits": {path: number of GETs so far}}
  {"op": "reset"}      drops every route and the counts
Every command answers {"ok": true} unless it returns data. A path without a
route answers 404. The server ends when standard input closes or after a
hard lifetime.
"""

import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

LIFETIME_S = 300
SILENT_MAX_S = 20

lock = threading.Lock()
routes = {}
hits = {}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        path = urlsplit(self.path).path
        with lock:
            hits[path] = hits.get(path, 0) + 1
            route = dict(routes[path]) if path in routes else None
        try:
            if route is None:
                self.answer(404, b"no such path")
                return
            if route.get("silent"):
                deadline = time.time() + SILENT_MAX_S
                while time.time() < deadline:
                    time.sleep(0.05)
                return
            delay = route.get("delay_ms", 0)
            if delay:
                time.sleep(delay / 1000.0)
            if "body_hex" in route:
                body = bytes.fromhex(route["body_hex"])
            else:
                body = route.get("body", "").encode("utf-8")
            pad_to = route.get("pad_to", 0)
            if pad_to > len(body):
                body += b" " * (pad_to - len(body))
            self.answer(route.get("status", 200), body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()


def reply(payload):
    sys.stdout.write(json.dumps(payload) + "\n")
    sys.stdout.flush()


def control():
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
            op = command.get("op")
            with lock:
                if op == "route":
                    routes[command["path"]] = command
                    result = {"ok": True}
                elif op == "unroute":
                    routes.pop(command["path"], None)
                    result = {"ok": True}
                elif op == "hits":
                    result = {"hits": dict(hits)}
                elif op == "reset":
                    routes.clear()
                    hits.clear()
                    result = {"ok": True}
                else:
                    result = {"error": "unknown op %r" % op}
        except (ValueError, KeyError, AttributeError) as error:
            result = {"error": str(error)}
        reply(result)
    os._exit(0)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Timer(LIFETIME_S, lambda: os._exit(0)).start()
    reply_port = server.server_address[1]
    sys.stdout.write("PORT %d\n" % reply_port)
    sys.stdout.flush()
    threading.Thread(target=control, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
