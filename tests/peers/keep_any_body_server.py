#!/usr/bin/env python3
"""An upload server that refuses nothing, for checking what a client sends.

Listens on 127.0.0.1 on a free port and prints "PORT n". A POST's body is
read slowly (so that a test can cut the upload while it is on its way),
"MOVING n" is printed once the first bytes are in, and when the body has
ended (all of its Content-Length, or the connection closed first) one line
"BODY {json}" tells what came: declared and received sizes, whether the body
was all there and whether it ended with the form's closing boundary. A body
that came whole is answered as stored, as a file server would keep it.
"""
import http.server
import json
import re
import socketserver
import sys
import threading
import time

CHUNK = 64 * 1024
PAUSE = 0.01
print_lock = threading.Lock()


def say(line):
    with print_lock:
        try:
            print(line, flush=True)
        except BrokenPipeError:
            pass  # the test is gone


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        declared = int(self.headers.get("Content-Length", "0") or 0)
        match = re.search(r'boundary="?([^";]+)"?', self.headers.get("Content-Type", ""))
        boundary = match.group(1).encode() if match else b""
        body = bytearray()
        told = False
        while len(body) < declared:
            try:
                chunk = self.rfile.read1(min(CHUNK, declared - len(body)))
            except OSError:
                chunk = b""
            if not chunk:
                break
            body += chunk
            if not told:
                told = True
                say("MOVING %d" % len(body))
            time.sleep(PAUSE)
        whole = len(body) == declared
        closed = bool(boundary) and bytes(body).rstrip(b"\r\n").endswith(b"--" + boundary + b"--")
        say("BODY " + json.dumps({"declared": declared, "received": len(body), "whole": whole,
                                  "closing_boundary": closed}))
        if not whole:
            self.close_connection = True
            return
        answer = json.dumps({"status": {"status_code": 200}, "info": "/kept/upload.bin"}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    # Closed input (the test is done with it) ends the server.
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
