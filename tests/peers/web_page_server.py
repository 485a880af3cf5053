#!/usr/bin/env python3
"""Loopback page server for the embedded web view tests.

Serves the files of --root on 127.0.0.1 (a free port, printed as "PORT <n>"),
over TLS when --cert/--key are given, until its standard input closes or a
hard lifetime passes. Every request that reaches the handler is appended to
--log as one JSON line: method, path and all headers (names in lower case).
A request whose TLS handshake fails never reaches the handler, so it is never
logged. Paths under /download/ are sent as attachments. A POST is logged
the same way (method "POST") and answered like a GET of its path, except
that a path without a file gets a small "200 OK".

Two paths are made up rather than read from --root:
/redir?to=URL answers "302 Found" with Location: URL (&code=307 for
"307 Temporary Redirect", which keeps the method and body);
/attach?cd=VALUE answers a small body with Content-Disposition: VALUE, so a
test can hand the client any file name a hostile server might send; with
&stall=1 it promises a large body, sends a few bytes and then nothing more
(the connection stays open until the server ends).

Any request whose query holds delay=MS (at most 60000) is answered that
many milliseconds after it is logged, so a test can hold a redirect or a
page open for a while. One whose query holds gate=NAME (a plain file name)
is answered, after any delay, once the file NAME exists in --root (waiting
at most 60 s), so a test holds an answer exactly as long as it needs. If the
client closes the connection meanwhile, the request is never answered and
the log gets a line {"dropped": {"method", "path", "query"}} (no "path" of
its own, so it is no request), telling that the client gave up on it.
"""

import argparse
import json
import mimetypes
import os
import select
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

from loopback_http import serve_tls


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--lifetime", type=float, default=300)
    args = ap.parse_args()
    lock = threading.Lock()
    root = os.path.realpath(args.root)

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def send_small(self, status, headers, body):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def client_gone(self, wait):
            # The client sends nothing more while it awaits the answer, so a
            # readable connection is one it closed.
            conn = self.connection
            if not select.select([conn], [], [], wait)[0]:
                return False
            try:
                if hasattr(conn, "pending"):
                    return conn.recv(1) == b""
                return conn.recv(1, socket.MSG_PEEK) == b""
            except OSError:
                return True

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if 0 < length <= 1 << 20:
                self.rfile.read(length)
            self.do_GET(method="POST")

        def do_GET(self, method="GET"):
            parts = urlsplit(self.path)
            path = unquote(parts.path)
            query = parse_qs(parts.query)
            with lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": method, "path": path, "query": parts.query,
                                      "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
            if "delay" in query:
                try:
                    time.sleep(min(max(int(query["delay"][0]), 0), 60000) / 1000.0)
                except ValueError:
                    pass
            gate = query.get("gate", [""])[0]
            if gate and gate == os.path.basename(gate) and gate not in (".", ".."):
                opened = os.path.join(root, gate)
                deadline = time.monotonic() + 60
                while not os.path.exists(opened) and time.monotonic() < deadline:
                    if self.client_gone(0.02):
                        with lock, open(args.log, "a", encoding="utf-8") as log:
                            log.write(json.dumps({"dropped": {"method": method, "path": path,
                                                              "query": parts.query}}) + "\n")
                        self.close_connection = True
                        return
            if path == "/redir" and "to" in query:
                code = 307 if query.get("code") == ["307"] else 302
                self.send_small(code, [("Location", query["to"][0])], b"moved")
                return
            if path == "/attach" and "cd" in query and "stall" in query:
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Disposition", query["cd"][0])
                self.send_header("Content-Length", "1000000")
                self.end_headers()
                self.wfile.write(b"p" * 65536)
                self.wfile.flush()
                threading.Event().wait(args.lifetime)
                self.close_connection = True
                return
            if path == "/attach" and "cd" in query:
                self.send_small(200, [("Content-Type", "application/octet-stream"),
                                      ("Content-Disposition", query["cd"][0])],
                                b"attached file\n")
                return
            local = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if method == "POST" and not os.path.isfile(local):
                self.send_small(200, [("Content-Type", "text/plain")], b"ok")
                return
            if not local.startswith(root + os.sep) or not os.path.isfile(local):
                body = b"not found"
                self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            with open(local, "rb") as f:
                body = f.read()
            self.send_response(200)
            ctype = mimetypes.guess_type(local)[0] or "application/octet-stream"
            if path.startswith("/download/"):
                ctype = "application/octet-stream"
                self.send_header("Content-Disposition",
                                 'attachment; filename="%s"' % os.path.basename(local))
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        serve_tls(server, args.cert, args.key)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Event().wait(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
