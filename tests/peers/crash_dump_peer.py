#!/usr/bin/env python3
"""Loopback stand-in for the crash-dump server and the public IP-lookup service.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes or a hard lifetime passes.

  POST /start      start report; answered with the configured status
  POST /dumps      multipart upload; every part is recorded (headers, name,
                   filename, body in base64); answered with the configured status
  GET  /cityjson   answers the configured body after the configured delay
  POST /config     JSON object, merged into the configuration:
                   start_status, dumps_status, dumps_delay_ms, cityjson_body,
                   cityjson_delay_ms
  GET  /log        JSON list of the recorded requests (not /config or /log)
"""

import json
import threading
import time
from http.server import BaseHTTPRequestHandler
from urllib.parse import urlsplit

from loopback_http import serve_until_closed
from multipart_form import parse_multipart

LIFETIME_S = 300
MAX_BODY = 64 * 1024 * 1024

config = {
    "start_status": 200,
    "dumps_status": 200,
    "cityjson_body": "",
    "cityjson_delay_ms": 0,
    "dumps_delay_ms": 0,
}
records = []
lock = threading.Lock()




class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def answer(self, code, body=b"", content_type="text/plain"):
        try:
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up waiting

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(min(length, MAX_BODY)) if length > 0 else b""

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def handle_any(self, method):
        parts = urlsplit(self.path)
        body = self.read_body()
        path = parts.path
        if path == "/config":
            with lock:
                config.update(json.loads(body or b"{}"))
            self.answer(200, b"ok")
            return
        if path == "/log":
            with lock:
                data = json.dumps(records).encode()
            self.answer(200, data, "application/json")
            return

        content_type = self.headers.get("Content-Type", "")
        record = {"method": method, "path": path, "query": parts.query, "raw_path": self.path,
                  "content_type": content_type, "body": body.decode("utf-8", "replace")}
        with lock:
            current = dict(config)
        if path == "/dumps":
            record["body"] = ""
            try:
                record["parts"] = parse_multipart(content_type, body)
            except Exception as error:  # recorded for the test to see
                record["parse_error"] = str(error)
            status = current["dumps_status"]
        elif path == "/start":
            status = current["start_status"]
        elif path == "/cityjson":
            status = 200
        else:
            status = 404
        with lock:
            records.append(record)
        # Recorded before any delay, so a client that gave up is still seen.
        if path == "/dumps":
            time.sleep(current["dumps_delay_ms"] / 1000.0)
        elif path == "/cityjson":
            time.sleep(current["cityjson_delay_ms"] / 1000.0)
        if path == "/cityjson" and status == 200:
            self.answer(200, current["cityjson_body"].encode("utf-8"), "text/html")
        else:
            self.answer(status, b"{}" if status == 200 else b"error", "application/json")


def main():
    serve_until_closed(Handler, lifetime_s=LIFETIME_S)


if __name__ == "__main__":
    main()
