#!/usr/bin/python3
"""A stand-in for the web program: connects to the local socket given as its
only argument and speaks the length-prefixed JSON frames of the web link with
its own framing. Every event goes as one JSON line to the file named by
FAKE_WEB_LOG. FAKE_WEB_MODE picks the behaviour:
answer (default), abort, exit1, exit0, silent (never connects), late,
hangup (closes the link after its first answer and stays alive).
FAKE_WEB_IGNORE lists widget ids never answered; FAKE_WEB_ANSWER_DELAY holds
each answer back by that many seconds."""
import json
import os
import socket
import struct
import sys
import time

mode = os.environ.get("FAKE_WEB_MODE", "answer")
log_path = os.environ.get("FAKE_WEB_LOG")
ignored = {i for i in os.environ.get("FAKE_WEB_IGNORE", "").split(",") if i}


def log(record):
    record["pid"] = os.getpid()
    if log_path:
        with open(log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")


def send(sock, message):
    payload = json.dumps(message, sort_keys=True).encode("utf-8")
    sock.sendall(struct.pack("<i", len(payload) + 4) + payload)


log({"event": "start", "argv": sys.argv[1:]})
if mode == "abort":
    os.abort()
if mode == "exit1":
    sys.exit(1)
if mode == "exit0":
    sys.exit(0)
if mode == "silent":
    time.sleep(30)
    sys.exit(0)
if mode == "late":
    time.sleep(float(os.environ.get("FAKE_WEB_DELAY", "1.5")))

sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
sock.connect(sys.argv[1])
log({"event": "connected"})
buffer = b""
while True:
    data = sock.recv(65536)
    if not data:
        break
    buffer += data
    while len(buffer) >= 4:
        (length,) = struct.unpack("<i", buffer[:4])
        if length < 4:
            log({"event": "bad frame"})
            sys.exit(3)
        if len(buffer) < length:
            break
        text = buffer[4:length].split(b"\0", 1)[0].decode("utf-8")
        buffer = buffer[length:]
        message = json.loads(text) if text else {}
        log({"event": "message", "message": message})
        widget = message.get("widget_id", "")
        if message.get("web_cmd") == "new webview" and widget not in ignored:
            time.sleep(float(os.environ.get("FAKE_WEB_ANSWER_DELAY", "0")))
            send(sock, {"response": "response_core", "web_cmd": "new_webview_response",
                        "widget_id": widget, "hwnd": str(1000 + int(widget))})
            log({"event": "answered", "widget_id": widget})
            if mode == "hangup":
                # Half-close and read to the end, so that nothing unread makes
                # the close look like a reset that loses the answer.
                sock.shutdown(socket.SHUT_WR)
                sock.settimeout(10)
                try:
                    while sock.recv(65536):
                        pass
                except OSError:
                    pass
                sock.close()
                log({"event": "hung up"})
                time.sleep(30)
                sys.exit(0)
        elif message.get("function_name") == "ping":
            send(sock, {"response": "response_widget", "web_cmd": "function_call",
                        "function_name": "pong", "widget_id": widget,
                        "seq": message.get("seq", "")})
log({"event": "eof"})
