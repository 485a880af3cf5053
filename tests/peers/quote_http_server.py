#!/usr/bin/env python3
"""Loopback stand-in of the quote-HTTP server for the HTTP quote center tests.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes (the test went away) or a hard lifetime passes.

Control endpoints (under /__peer/):
  POST /__peer/reply    body {"path": P, "status": N, "body": TEXT, "delay_ms": D}
                        answers later requests of path P (query ignored) with
                        status N and TEXT after D ms; kept until replaced
  POST /__peer/reset    forgets every canned reply and the request log
  GET  /__peer/log      JSON list, in arrival order, of every other request:
                        method, path, query (raw), content_type, body (text),
                        body_canon (the body parsed by Python's json module and
                        written back with sorted keys and no spaces; null when
                        the body is empty or not JSON)

Any other path without a canned reply gets 404.
"""

import json
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import urlsplit

from loopback_http import serve_until_closed

LIFETIME_S = 300
MAX_BODY = 4 * 1024 * 1024

lock = threading.Lock()
requests = []
replies = {}


def canon(body):
    if not body:
        return None
    try:
        value = json.loads(body.decode("utf-8"))
    except (ValueError, UnicodeDecodeError):
        return None
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def answer(self, status, body, content_type="application/json"):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def handle_any(self):
        parts = urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(min(length, MAX_BODY)) if length > 0 else b""

        if parts.path == "/__peer/reply":
            spec = json.loads(body.decode("utf-8"))
            with lock:
                replies[spec["path"]] = spec
            self.answer(200, "{}")
            return
        if parts.path == "/__peer/reset":
            with lock:
                replies.clear()
                requests.clear()
            self.answer(200, "{}")
            return
        if parts.path == "/__peer/log":
            with lock:
                payload = json.dumps(requests, ensure_ascii=False)
            self.answer(200, payload)
            return

        with lock:
            requests.append({
                "method": self.command,
                "path": parts.path,
                "query": parts.query,
                "content_type": self.headers.get("Content-Type", ""),
                "body": body.decode("utf-8", "replace"),
                "body_canon": canon(body),
            })
            spec = replies.get(parts.path)
        if spec is None:
            self.answer(404, "no canned reply", "text/plain")
            return
        time.sleep(spec.get("delay_ms", 0) / 1000.0)
        try:
            self.answer(spec.get("status", 200), spec.get("body", ""))
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    serve_until_closed(Handler, lifetime_s=LIFETIME_S)


if __name__ == "__main__":
    main()
