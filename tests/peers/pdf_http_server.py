#!/usr/bin/env python3
"""Serves the files of one folder over HTTP on 127.0.0.1, for the PDF viewer tests.

  pdf_http_server.py FOLDER

Binds a free port, prints "PORT <n>" and serves until its standard input
closes or a hard lifetime passes. Plain GETs are answered by Python's own
http.server (SimpleHTTPRequestHandler). A query "?delay_ms=N" holds the answer
back N milliseconds; "?chunked=1" leaves out Content-Length. Every request
path is appended to FOLDER/requests.log once it has been read, and again as
"answered PATH" once its answer has been written (or the client went away).
"""

import functools
import os
import sys
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

LIFETIME_S = 300
MAX_DELAY_MS = 20000


class Handler(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.log_request_line(self.path)
        try:
            self.answer()
        finally:
            self.log_request_line("answered " + self.path)

    def log_request_line(self, line):
        with open(os.path.join(self.directory, "requests.log"), "a") as log:
            log.write(line + "\n")

    def answer(self):
        parts = urlsplit(self.path)
        query = parse_qs(parts.query)
        delay = min(int(query.get("delay_ms", ["0"])[0]), MAX_DELAY_MS)
        if delay:
            time.sleep(delay / 1000.0)
        if query.get("chunked"):
            path = os.path.join(self.directory, os.path.basename(parts.path))
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except OSError:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/pdf")
            self.end_headers()
            self.wfile.write(data)
            return
        super().do_GET()


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that went away (a cancelled download) is expected


def main():
    folder = os.path.abspath(sys.argv[1])
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"PORT {server.server_address[1]}", flush=True)
    deadline = threading.Timer(LIFETIME_S, lambda: os._exit(0))
    deadline.daemon = True
    deadline.start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
