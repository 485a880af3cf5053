#!/usr/bin/env python3
"""Loopback HTTP server that writes its answers byte for byte, well formed
or not, for the client's own HTTP layer.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes. Every request is read whole (its body by its
Content-Length) and answered on a connection that then closes, unless the
request's query says otherwise:
  then=keep            the connection stays open for the next request,
                       whatever the answer said
  then=drop            the next request on it is read and the connection
                       closed without an answer, as a server does that
                       ends an idle connection as the request comes

Paths:
  /huge?size=N&tag=T   200, chunked, one chunk whose size line says
                       7fffffff, then N bytes of "x" written from a ready
                       buffer for as long as the client reads; then prints
                       "SENT <tag> <bytes written>" on standard output
  /echo                200 with the request as it came: its head, a blank
                       line and its body
  /method              200 with the request's method as the body
  /case/<name>         one of the answers in CASES, written as it stands
  /interim             "100 Continue" and a blank line, again and again
                       until the client goes
  /slow-up?rate=R&tag=T  reads the request's body at R bytes a second,
                       prints "READ <tag> <bytes read> of <length>", then
                       answers as the chat file server stores an upload:
                       {"status": {"status_code": 200}, "info": "/stored/<bytes>"}
  /big-answer?size=N   the chat file server's answer to an upload, padded
                       to N bytes
  /bulk?size=N&framing=F  200 with N bytes of "x" from a ready buffer:
                       F=length by its Content-Length, F=chunked in 1 MiB
                       chunks, F=close as HTTP/1.0 until the close
  /connections         200 with the number of connections accepted so
                       far, this one included (Connection: close)
"""

import json
import os
import socketserver
import threading
import time
from urllib.parse import parse_qs, urlsplit

from loopback_http import watch_stdin

PIECE = b"x" * (1024 * 1024)


def head(*lines):
    return b"".join(line + b"\r\n" for line in lines) + b"\r\n"


CASES = {
    "length": head(b"HTTP/1.1 200 OK", b"Content-Length: 5", b"X-Twice: one", b"X-Twice: two",
                   b"X-Folded: first", b"\tsecond") + b"hello",
    "chunked": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked")
    + b"3;name=value;other\r\nhel\r\n0002\r\nlo\r\n0\r\nX-Trailer: t\r\nX-More: m\r\n\r\n",
    "wide-size": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked")
    + b"000000000000000000000000000005\r\nhello\r\n0\r\n\r\n",
    "until-close": head(b"HTTP/1.0 200 OK", b"Content-Type: text/plain") + b"hello",
    "interim": head(b"HTTP/1.1 100 Continue") + head(b"HTTP/1.1 103 Early Hints", b"Link: </x>")
    + head(b"HTTP/1.1 200 OK", b"Content-Length: 5") + b"hello",
    "no-content": head(b"HTTP/1.1 204 No Content", b"Content-Length: 5") + b"hello",
    "not-found": head(b"HTTP/1.1 404 Not Found", b"Content-Length: 7") + b"missing",
    "server-error": head(b"HTTP/1.1 503 Busy", b"Content-Length: 4") + b"busy",
    "redirect": head(b"HTTP/1.1 302 Found", b"Location: /case/length", b"Content-Length: 5") + b"moved",
    "redirect-chunked": head(b"HTTP/1.1 301 Moved", b"Location: /case/chunked", b"Content-Length: 0"),
    "see-other": head(b"HTTP/1.1 303 See Other", b"Location: /method", b"Content-Length: 0"),
    "keep-method": head(b"HTTP/1.1 307 Temporary", b"Location: /method", b"Content-Length: 0"),
    "loop": head(b"HTTP/1.1 302 Found", b"Location: /case/loop", b"Content-Length: 0"),
    "to-https": head(b"HTTP/1.1 302 Found", b"Location: https://127.0.0.1:1/", b"Content-Length: 0"),
    "to-ftp": head(b"HTTP/1.1 302 Found", b"Location: ftp://127.0.0.1/x", b"Content-Length: 0"),
    "bad-status": head(b"HTP/1.1 200 OK", b"Content-Length: 5") + b"hello",
    "bad-code": head(b"HTTP/1.1 2x0 OK", b"Content-Length: 5") + b"hello",
    "no-colon": head(b"HTTP/1.1 200 OK", b"Content-Length 5") + b"hello",
    "bad-size": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"zz\r\nhello\r\n0\r\n\r\n",
    "empty-size": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"\r\nhello\r\n0\r\n\r\n",
    "huge-size": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"1000000000000000\r\nhello",
    "chunk-overrun": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"3\r\nhello\r\n0\r\n\r\n",
    "negative-length": head(b"HTTP/1.1 200 OK", b"Content-Length: -5") + b"hello",
    "overflowing-length": head(b"HTTP/1.1 200 OK", b"Content-Length: 99999999999999999999999") + b"hello",
    "two-lengths": head(b"HTTP/1.1 200 OK", b"Content-Length: 5", b"Content-Length: 6") + b"hello!",
    "length-and-chunked": head(b"HTTP/1.1 200 OK", b"Content-Length: 5", b"Transfer-Encoding: chunked")
    + b"5\r\nhello\r\n0\r\n\r\n",
    "other-coding": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: gzip") + b"hello",
    "early-close": head(b"HTTP/1.1 200 OK", b"Content-Length: 100") + b"hello",
    "early-close-chunked": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"100\r\nhello",
    "nothing": b"",
    "many-headers": b"HTTP/1.1 200 OK\r\n" + b"".join(b"X-N%d: v\r\n" % i for i in range(200))
    + b"Content-Length: 5\r\n\r\nhello",
    "long-line": b"HTTP/1.1 200 OK\r\nX-Long: " + b"v" * (100 * 1024) + b"\r\nContent-Length: 5\r\n\r\nhello",
    "close": head(b"HTTP/1.1 200 OK", b"Content-Length: 5", b"Connection: close") + b"hello",
    "http10": head(b"HTTP/1.0 200 OK", b"Content-Length: 5") + b"hello",
    "http10-keep-alive": head(b"HTTP/1.0 200 OK", b"Content-Length: 5", b"Connection: keep-alive") + b"hello",
    "switching": head(b"HTTP/1.1 101 Switching Protocols", b"Upgrade: x"),
    "many-interim": head(b"HTTP/1.1 100 Continue") * 9 + head(b"HTTP/1.1 200 OK", b"Content-Length: 5") + b"hello",
    "cut-status": b"HTTP/1.1 20",
    "cut-header": b"HTTP/1.1 200 OK\r\nContent-Len",
    "cut-chunk-size": head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"5\r\nhello\r\n3",
    "bare-lf": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\n0\n\n",
    "no-location": head(b"HTTP/1.1 301 Moved", b"Content-Length: 0"),
    "moved-to-echo": head(b"HTTP/1.1 301 Moved", b"Location: /echo", b"Content-Length: 0"),
    "found-to-echo": head(b"HTTP/1.1 302 Found", b"Location: /echo", b"Content-Length: 0"),
}


CONNECTIONS = [0]
COUNT_LOCK = threading.Lock()


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        with COUNT_LOCK:
            CONNECTIONS[0] += 1
        while True:
            then = self.answer()
            if then == "drop":
                self.read_request()
                return
            if then != "keep":
                return

    def read_request(self):
        request_line, lines, length = self.read_head()
        body = self.rfile.read(length) if length else b""
        return request_line, lines, body

    def read_head(self):
        request_line = self.rfile.readline(65537)
        lines = []
        length = 0
        while True:
            line = self.rfile.readline(65537)
            if line in (b"\r\n", b"\n", b""):
                break
            lines.append(line)
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        return request_line, lines, length

    def read_slowly(self, length, rate, tag):
        """Reads the body at `rate` bytes a second, in tenths of a second."""
        got = 0
        started = time.monotonic()
        while got < length:
            # The buffered reader takes at most its 8 KiB ahead of this.
            piece = self.rfile.read(min(max(1, rate // 10), length - got))
            if not piece:
                break
            got += len(piece)
            ahead = started + got / rate - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
        print("READ %s %d of %d" % (tag, got, length), flush=True)
        return got

    def answer(self):
        request_line, lines, length = self.read_head()
        if not request_line:
            return "close"
        parts = request_line.split(b" ")
        method = parts[0]
        target = urlsplit(parts[1].decode("latin-1") if len(parts) > 1 else "/")
        query = {k: v[0] for k, v in parse_qs(target.query).items()}
        if target.path == "/slow-up":
            got = self.read_slowly(length, int(query.get("rate", "20000")), query.get("tag", ""))
            body = b""
        else:
            body = self.rfile.read(length) if length else b""
        try:
            if target.path == "/slow-up":
                stored = json.dumps({"status": {"status_code": 200}, "info": "/stored/%d" % got}).encode()
                self.wfile.write(head(b"HTTP/1.1 200 OK", b"Content-Length: %d" % len(stored)) + stored)
            elif target.path == "/bulk":
                self.bulk(int(query.get("size", "0")), query.get("framing", "length"))
                return "close"
            elif target.path == "/big-answer":
                size = int(query.get("size", "0"))
                start = b'{"status": {"status_code": 200}, "info": "/stored/big", "pad": "'
                padded = start + b"x" * max(0, size - len(start) - 2) + b'"}'
                self.wfile.write(head(b"HTTP/1.1 200 OK", b"Content-Length: %d" % len(padded)) + padded)
            if target.path == "/huge":
                self.huge(int(query.get("size", "0")), query.get("tag", ""))
            elif target.path == "/echo":
                answer = request_line + b"".join(lines) + b"\r\n" + body
                self.wfile.write(head(b"HTTP/1.1 200 OK", b"Content-Length: %d" % len(answer)) + answer)
            elif target.path == "/method":
                self.wfile.write(head(b"HTTP/1.1 200 OK", b"Content-Length: %d" % len(method)) + method)
            elif target.path == "/interim":
                while True:
                    self.wfile.write(head(b"HTTP/1.1 100 Continue"))
            elif target.path.startswith("/case/"):
                self.wfile.write(CASES[target.path[len("/case/"):]])
            elif target.path == "/connections":
                with COUNT_LOCK:
                    count = b"%d" % CONNECTIONS[0]
                self.wfile.write(head(b"HTTP/1.1 200 OK", b"Content-Length: %d" % len(count), b"Connection: close")
                                 + count)
                return "close"
            self.wfile.flush()
        except OSError:
            return "close"
        if target.path == "/huge" or target.path == "/case/until-close":
            return "close"
        return query.get("then", "close")

    def bulk(self, size, framing):
        view = memoryview(PIECE)
        if framing == "length":
            self.wfile.write(head(b"HTTP/1.1 200 OK", b"Content-Length: %d" % size, b"Connection: close"))
        elif framing == "chunked":
            self.wfile.write(head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked", b"Connection: close"))
        else:
            self.wfile.write(head(b"HTTP/1.0 200 OK"))
        sent = 0
        while sent < size:
            piece = view[: min(len(PIECE), size - sent)]
            if framing == "chunked":
                self.wfile.write(b"%x\r\n" % len(piece))
            self.wfile.write(piece)
            if framing == "chunked":
                self.wfile.write(b"\r\n")
            sent += len(piece)
        if framing == "chunked":
            self.wfile.write(b"0\r\n\r\n")
        self.wfile.flush()

    def huge(self, size, tag):
        sent = 0
        try:
            self.wfile.write(head(b"HTTP/1.1 200 OK", b"Transfer-Encoding: chunked") + b"7fffffff\r\n")
            view = memoryview(PIECE)
            while sent < size:
                piece = view[: min(len(PIECE), size - sent)]
                self.wfile.write(piece)
                sent += len(piece)
            self.wfile.flush()
        except OSError:
            pass
        print("SENT %s %d" % (tag, sent), flush=True)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


if __name__ == "__main__":
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Timer(600, lambda: os._exit(0)).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
