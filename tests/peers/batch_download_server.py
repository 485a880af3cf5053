#!/usr/bin/env python3
"""Loopback HTTP server for the batch download tests.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes (the test went away) or a hard lifetime passes.
With --tls-cert and --tls-key it speaks HTTPS.

Endpoints:
  /file?size=N&tag=T    200 with N bytes, byte i being i % 251, and a
                        Content-Length. &delay=MS waits first; &hold=1 sends
                        the first half, then waits for /release of the tag.
  /cut?size=N&tag=T     announces N bytes, sends half of them, then closes.
  /empty?tag=T          200 with an empty body.
  /status?code=N&tag=T  answers status N with a short body.
  /redirect?to=P&tag=T  302 to P.
  /disposition?size=N&tag=T
                        like /file, with a Content-Disposition that names a
                        file outside any folder ("../../escaped.bin").
  /silent?tag=T         sends nothing until /release of the tag.
  /release?tag=T        lets a held request go on; &all=1 releases every
                        present and future one.
  /reset                releases every held request, waits (briefly) until
                        none is being handled, then forgets all releases
                        and clears the log, for the next test.
  /log                  JSON: {"events": [{event, tag, t}], "max_active": n}
                        where event is "start" (request read) or "end"
                        (handler done) and max_active is the most requests
                        handled at once; /log?clear=1 resets both.
"""

import argparse
import json
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, urlsplit

from loopback_http import serve_until_closed

LIFETIME_S = 300
HOLD_MAX_S = 60
RESET_WAIT_S = 5

state_lock = threading.Lock()
events = []
active = 0
max_active = 0
releases = {}
release_all = False


def release_event(tag):
    with state_lock:
        event = releases.get(tag)
        if event is None:
            event = releases[tag] = threading.Event()
            if release_all:
                event.set()
        return event


PATTERN_BLOCK = bytes(range(251))


def pattern(size):
    return (PATTERN_BLOCK * (size // len(PATTERN_BLOCK) + 1))[:size]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        global active, max_active, release_all
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        path = parts.path

        if path == "/log":
            with state_lock:
                payload = json.dumps({"events": events, "max_active": max_active}).encode()
                if query.get("clear"):
                    events.clear()
                    max_active = active
            self.reply(200, payload, "application/json")
            return
        if path == "/reset":
            with state_lock:
                for event in releases.values():
                    event.set()
            deadline = time.time() + RESET_WAIT_S
            while time.time() < deadline:
                with state_lock:
                    if active == 0:
                        break
                time.sleep(0.01)
            with state_lock:
                releases.clear()
                release_all = False
                events.clear()
                max_active = active
            self.reply(200, b"reset")
            return
        if path == "/release":
            if query.get("all"):
                with state_lock:
                    release_all = True
                    for event in releases.values():
                        event.set()
            else:
                release_event(query.get("tag", "")).set()
            self.reply(200, b"released")
            return

        tag = query.get("tag", "")
        with state_lock:
            events.append({"event": "start", "tag": tag, "t": time.time()})
            active += 1
            max_active = max(max_active, active)
        try:
            self.route(path, query, tag)
        except (BrokenPipeError, ConnectionResetError):
            pass
        finally:
            with state_lock:
                active -= 1
                events.append({"event": "end", "tag": tag, "t": time.time()})

    def reply(self, code, body, content_type="text/plain", extra=None):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def route(self, path, query, tag):
        size = int(query.get("size", "0"))
        delay_ms = int(query.get("delay", "0"))
        if delay_ms:
            time.sleep(delay_ms / 1000.0)
        if path == "/file" and query.get("hold"):
            body = pattern(size)
            half = size // 2
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(body[:half])
            self.wfile.flush()
            release_event(tag).wait(HOLD_MAX_S)
            self.wfile.write(body[half:])
            self.wfile.flush()
        elif path == "/file" and query.get("nolength"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            self.wfile.write(pattern(size))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/file":
            self.reply(200, pattern(size), "application/octet-stream")
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(pattern(size // 2))
            self.wfile.flush()
            self.close_connection = True
        elif path == "/empty":
            self.reply(200, b"", "application/octet-stream")
        elif path == "/status":
            code = int(query.get("code", "200"))
            self.reply(code, ("status %d" % code).encode())
        elif path == "/redirect":
            self.reply(302, b"moved", extra={"Location": query.get("to", "/empty")})
        elif path == "/disposition":
            self.reply(200, pattern(size), "application/octet-stream",
                       {"Content-Disposition": 'attachment; filename="../../escaped.bin"'})
        elif path == "/silent":
            release_event(tag).wait(HOLD_MAX_S)
            self.reply(200, b"late")
        else:
            self.reply(404, b"no such path")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()
    serve_until_closed(Handler, args.tls_cert, args.tls_key, LIFETIME_S)


if __name__ == "__main__":
    main()
