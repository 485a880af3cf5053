#!/usr/bin/env python3
"""Loopback HTTP(S) server for the HTTP client tests.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes (the test went away) or a hard lifetime passes.

Endpoints (GET and POST alike):
  /echo                 200, JSON: method, path, query, content_type, body_hex,
                        form (body parsed as application/x-www-form-urlencoded)
  /delay?ms=N&tag=T     waits N ms, then 200 with body T
  /status?code=N        answers status N (no body for 204 and 304)
  /redirect?to=P        302 to P
  /bytes?size=N         N bytes of "x"; &nolength=1 leaves out Content-Length
                        and sends them in ten pieces
  /silent               never answers (until the client gives up)
  /log                  JSON list of {event, path, tag, t} for every other
                        request: "start" once the request is read, "end" just
                        before the answer goes out (or when the handler gives
                        up); /log?clear=1 empties it
"""

import argparse
import json
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, parse_qsl, urlsplit

from loopback_http import serve_until_closed

LIFETIME_S = 300
SILENT_MAX_S = 20
MAX_BODY = 16 * 1024 * 1024

events = []
events_lock = threading.Lock()


def record(event, path, tag):
    with events_lock:
        events.append({"event": event, "path": path, "tag": tag, "t": time.time()})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def mark_end(self):
        if not self.ended:
            self.ended = True
            record("end", self.parts.path, self.tag)

    def send_body(self, code, body, content_type="text/plain", length=True, extra=None):
        self.mark_end()
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        if length and code not in (204, 304):
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code not in (204, 304):
            self.wfile.write(body)
        self.wfile.flush()

    def handle_any(self):
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(min(length, MAX_BODY)) if length > 0 else b""

        if parts.path == "/log":
            self.ended = True
            with events_lock:
                payload = json.dumps(events).encode()
                if query.get("clear"):
                    events.clear()
            self.send_body(200, payload, "application/json")
            return

        tag = query.get("tag", "")
        self.parts, self.tag, self.ended = parts, tag, False
        record("start", parts.path, tag)
        try:
            self.route(parts, query, body, tag)
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            self.mark_end()

    def route(self, parts, query, body, tag):
        path = parts.path
        if path == "/echo":
            form = parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
            payload = {
                "method": self.command,
                "path": path,
                "query": parts.query,
                "content_type": self.headers.get("Content-Type", ""),
                "body_hex": body.hex(),
                "form": [[k, v] for k, v in form],
            }
            self.send_body(200, json.dumps(payload).encode(), "application/json")
        elif path == "/delay":
            time.sleep(int(query.get("ms", "0")) / 1000.0)
            self.send_body(200, tag.encode())
        elif path == "/status":
            code = int(query.get("code", "200"))
            self.send_body(code, ("status %d" % code).encode())
        elif path == "/redirect":
            self.send_body(302, b"moved", extra={"Location": query.get("to", "/echo")})
        elif path == "/bytes":
            size = int(query.get("size", "0"))
            if not query.get("nolength"):
                self.send_body(200, b"x" * size, "application/octet-stream")
                return
            self.mark_end()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            step = max(1, size // 10)
            for offset in range(0, size, step):
                self.wfile.write(b"x" * min(step, size - offset))
                self.wfile.flush()
                time.sleep(0.02)
        elif path == "/silent":
            deadline = time.time() + SILENT_MAX_S
            while time.time() < deadline:
                time.sleep(0.05)
        else:
            self.send_body(404, b"no such path")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    serve_until_closed(Handler, args.tls_cert, args.tls_key, LIFETIME_S)


if __name__ == "__main__":
    main()
