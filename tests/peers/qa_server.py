#!/usr/bin/python3
"""Stand-in for the question-and-answer service, standard library plus protoc.

Start:  qa_server.py --proto PATH/im_msg_body.proto
Listens on 127.0.0.1 on a free port and prints "PORT n". Every POST is
checked and decoded with `protoc --decode` and printed as one line
"REC <json>": path, content_type, message (the IMClient type it was decoded
as), text (protoc's text format) or error.

The first path element picks the answer; the rest must be /im-qa/question
(decoded as QAListRequest) or /im-qa/answer (decoded as GetQARequest):
  /three/...   list: three questions (ids 7, 3, 9), in that order
  /empty/...   200 with an empty body
  /zero/...    answer: type 13 (Image) whose msg is an ImageMessage with
               zero bytes in it (built with `protoc --encode`)
  /file-HEX/... answer: type 13 (Image) whose ImageMessage names the local
               file HEX (the path's UTF-8 bytes in hex) and no remote address
  /junk/...    a truncated message (a length that runs past the end)
  /missing/... 404
  /slow/...    waits 3 s, then answers like /three
A wrong path or content type, or a body protoc cannot decode, is answered
400 and recorded with "error". EOF of stdin ends the peer.
"""

import argparse
import json
import os
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CONTENT_TYPE = "application/x-www-form-urlencoded"
QUESTIONS = [(7, "如何开户？"), (3, "交易时间是什么时候?"), (9, "How do I \"reset\" my password")]

proto_dir = "."
proto_name = ""
print_lock = threading.Lock()


def protoc(mode, message, data):
    result = subprocess.run(
        ["protoc", "--proto_path=" + proto_dir, "--%s=IMClient.%s" % (mode, message), proto_name],
        input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
    if result.returncode != 0:
        raise ValueError(result.stderr.decode("utf-8", "replace").strip())
    return result.stdout


def text_bytes(raw):
    """Bytes as a protobuf text-format string literal (octal escapes)."""
    return '"' + "".join("\\%03o" % b for b in raw) + '"'


def list_reply():
    text = "".join('qaList { id: %d question: %s } ' % (i, text_bytes(q.encode("utf-8"))) for i, q in QUESTIONS)
    return protoc("encode", "QAListResponse", text.encode("utf-8"))


def zero_answer():
    image = protoc("encode", "ImageMessage", b'displayName: "" width: 0 height: 0 localUrl: "a\\000b"')
    assert b"\x00" in image
    return protoc("encode", "GetQAResponse", ("type: 13 msg: %s" % text_bytes(image)).encode("ascii"))


def file_answer(path):
    image = protoc("encode", "ImageMessage",
                   ('displayName: "answer.png" width: 40 height: 30 localUrl: %s' % text_bytes(path)).encode("ascii"))
    return protoc("encode", "GetQAResponse", ("type: 13 msg: %s" % text_bytes(image)).encode("ascii"))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        content_type = self.headers.get("Content-Type", "")
        parts = self.path.split("/", 2)
        mode = parts[1] if len(parts) > 2 else ""
        route = "/" + parts[2] if len(parts) > 2 else self.path
        record = {"path": self.path, "content_type": content_type, "body_hex": body.hex()}
        message = {"/im-qa/question": "QAListRequest", "/im-qa/answer": "GetQARequest"}.get(route)
        ok = True
        if message is None:
            record["error"] = "unknown path"
            ok = False
        elif content_type != CONTENT_TYPE:
            record["error"] = "content type"
            ok = False
        else:
            record["message"] = message
            try:
                record["text"] = " ".join(protoc("decode", message, body).decode("utf-8").split())
            except ValueError as error:
                record["error"] = str(error)
                ok = False
        with print_lock:
            print("REC " + json.dumps(record, ensure_ascii=False), flush=True)
        if not ok:
            self.answer(400, b"bad request")
            return
        if mode == "slow":
            time.sleep(3)
            mode = "three"
        if mode == "three":
            self.answer(200, list_reply())
        elif mode == "empty":
            self.answer(200, b"")
        elif mode == "junk":
            self.answer(200, b"\x0a\x05ab")
        elif mode == "zero":
            self.answer(200, zero_answer())
        elif mode.startswith("file-"):
            try:
                path = bytes.fromhex(mode[len("file-"):])
            except ValueError:
                self.answer(404, b"not found")
                return
            self.answer(200, file_answer(path))
        else:
            self.answer(404, b"not found")


def main():
    global proto_dir, proto_name
    parser = argparse.ArgumentParser()
    parser.add_argument("--proto", required=True)
    args = parser.parse_args()
    proto_dir = os.path.dirname(os.path.abspath(args.proto))
    proto_name = os.path.basename(args.proto)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
