#!/usr/bin/python3
"""Stand-in for the chat file server, standard library only.

Start:  chat_file_server.py --folder DIR [--cert CERT --key KEY]
Listens on 127.0.0.1 on a free port (HTTPS with --cert/--key) and prints
"PORT n". Every POST is parsed with Python's own MIME parser and printed as
one line "REC <json>": path, content type, per part its
Content-Disposition, name, filename, Content-Type and body (base64), and
"open": how many connections were open when the request was read.

Routes (the last path element picks the answer):
  POST /up/ok        {"status": {"status_code": 200}, "info": "<stored path>"}
  POST /up/s500      {"status": {"status_code": 500}}
  POST /up/nostatus  {"info": "x"}
  POST /up/notjson   a body that is not JSON
  POST /up/http500   HTTP status 500
  POST /up/noinfo    {"status": {"status_code": 200}}
  POST /up/emptyinfo {"status": {"status_code": 200}, "info": ""}
  POST /up/numinfo   {"status": {"status_code": 200}, "info": 12345}
  POST /down/ok      the bytes of DIR/<last element of the form's filepath>,
                     404 when there is no such file; a file whose name starts
                     with "reset_" gets its connection reset instead, "drop_"
                     a close without an answer, "short_" half its bytes under
                     the full Content-Length and then a close; "droptwice_"
                     a close without an answer the first two times it is
                     asked for, then the file; "dropthrice_" the same the
                     first three times; a NUL byte ends the
                     name, as a server that keeps names in C strings reads it
  POST .../stall     reads the request, then never answers
  POST .../trickle   answers 200 with a Content-Length of 100000, then sends
                     one byte a second (at most 120 s)
  POST .../gate_X    holds the answer until the file DIR/release exists (at
                     most 60 s), then answers as the route X (/up/gate_ok,
                     /up/gate_s500, /down/gate_ok ...)
EOF of stdin ends the peer.
"""

import argparse
import base64
import json
import os
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from multipart_form import parse_multipart
from loopback_http import serve_tls

STORED_PATH = "/data/im_server/filesave/2026/12/voice.wav"
NOT_JSON = b"<html>busy</html>"
TRICKLE_LENGTH = 100000
TRICKLE_MAX_S = 120

folder = "."
asked = {}  # download name -> how many times it was asked for
print_lock = threading.Lock()
open_lock = threading.Lock()
open_connections = 0




class Server(ThreadingHTTPServer):
    # The default backlog of five is less than the client's six connections
    # plus its reconnects.
    request_queue_size = 64


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        global open_connections
        with open_lock:
            open_connections += 1
        super().setup()

    def finish(self):
        global open_connections
        try:
            super().finish()
        finally:
            with open_lock:
                open_connections -= 1

    def reset(self):
        # SO_LINGER 0: close() sends RST instead of FIN.
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()
        self.close_connection = True

    def answer(self, code, body, content_type="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def trickle(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(TRICKLE_LENGTH))
        self.end_headers()
        self.close_connection = True
        try:
            for _ in range(min(TRICKLE_LENGTH, TRICKLE_MAX_S)):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(1)
        except OSError:  # the client gave up
            pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        content_type = self.headers.get("Content-Type", "")
        with open_lock:
            record = {"path": self.path, "content_type": content_type, "open": open_connections}
        try:
            record["parts"] = parse_multipart(content_type, body)
        except Exception as error:  # the record says what went wrong
            record["parse_error"] = str(error)
        with print_lock:
            print("REC " + json.dumps(record), flush=True)

        mode = self.path.rstrip("/").rsplit("/", 1)[-1]
        if mode.startswith("gate_"):
            deadline = time.time() + 60
            while not os.path.exists(os.path.join(folder, "release")) and time.time() < deadline:
                time.sleep(0.02)
            mode = mode[len("gate_"):]
        if mode == "stall":
            time.sleep(3600)
            return
        if mode == "trickle":
            self.trickle()
            return
        if self.path.startswith("/up/"):
            if mode == "ok":
                self.answer(200, json.dumps({"status": {"status_code": 200}, "info": STORED_PATH}).encode())
            elif mode == "s500":
                self.answer(200, json.dumps({"status": {"status_code": 500}}).encode())
            elif mode == "http500":
                self.answer(500, b"oops", "text/plain")
            elif mode == "nostatus":
                self.answer(200, json.dumps({"info": "x"}).encode())
            elif mode == "noinfo":
                self.answer(200, json.dumps({"status": {"status_code": 200}}).encode())
            elif mode == "emptyinfo":
                self.answer(200, json.dumps({"status": {"status_code": 200}, "info": ""}).encode())
            elif mode == "numinfo":
                self.answer(200, json.dumps({"status": {"status_code": 200}, "info": 12345}).encode())
            else:
                self.answer(200, NOT_JSON, "text/html")
            return
        fields = {p["name"]: base64.b64decode(p["body_b64"]) for p in record.get("parts", [])}
        name = os.path.basename(fields.get("filepath", b"").split(b"\0")[0].decode("utf-8", "replace"))
        path = os.path.join(folder, name)
        with open_lock:
            asked[name] = asked.get(name, 0) + 1
            times = asked[name]
        if name.startswith("reset_"):
            self.reset()
        elif (name.startswith("drop_") or (name.startswith("droptwice_") and times <= 2)
              or (name.startswith("dropthrice_") and times <= 3)):
            self.close_connection = True
        elif name and os.path.isfile(path):
            with open(path, "rb") as f:
                data = f.read()
            if name.startswith("short_"):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
            else:
                self.answer(200, data, "application/octet-stream")
        else:
            self.answer(404, b"not found", "text/plain")


def main():
    global folder
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    folder = args.folder

    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        serve_tls(server, args.cert, args.key)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
