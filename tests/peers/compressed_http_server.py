#!/usr/bin/env python3
"""Loopback HTTP server that answers compressed, whatever the client asked.

Binds 127.0.0.1 on a free port, prints "PORT <n>" and serves until its
standard input closes or a hard lifetime passes.

Any path but /log, GET and POST alike (a POST's body is read and dropped):
  ?enc=gzip|deflate&inflated=N&length=1&tag=T
      200 with a body of N zero bytes compressed with Python's zlib, sent
      with "Content-Encoding: <enc>" (deflate is the zlib format); with
      length=1 the compressed length is declared, with length=0 the body
      goes chunked. --enc, --inflated and --length stand in for a query
      that lacks them.
  /log  JSON list of {tag, path, method, accept_encoding, sent, complete}
        for every compressed answer that has ended: the Accept-Encoding the
        client sent and the compressed bytes it let the server send.
"""

import argparse
import json
import threading
import zlib
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, urlsplit

from loopback_http import answer_json, serve_until_closed, stream_answer

PIECE = 1024 * 1024
WBITS = {"gzip": 31, "deflate": 15}

DEFAULTS = {"enc": "gzip", "inflated": "0", "length": "1"}

events = []
events_lock = threading.Lock()
bodies = {}
bodies_lock = threading.Lock()


def compressed(enc, inflated):
    """The body for N zero bytes, made once per kind and size.

    Each whole piece of zeros is compressed after a full flush, which resets
    the compressor, so every piece after the first is the same bytes and is
    compressed once: a bomb of hundreds of MiB is ready at once even on a busy
    machine, instead of after seconds of compressing that the client's own
    time-out would count. The packer saw at most two pieces, so its trailer
    is replaced by one that counts them all."""
    with bodies_lock:
        body = bodies.get((enc, inflated))
        if body is None:
            packer = zlib.compressobj(9, zlib.DEFLATED, WBITS[enc])
            zeros = bytes(PIECE)
            whole, rest = divmod(inflated, PIECE)
            out = []
            if whole > 0:
                out.append(packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH))
            if whole > 1:
                out.append((packer.compress(zeros) + packer.flush(zlib.Z_FULL_FLUSH)) * (whole - 1))
            tail = packer.compress(zeros[:rest]) + packer.flush()
            body = b"".join(out) + tail[: -trailer_length(enc)] + trailer(enc, inflated)
            bodies[(enc, inflated)] = body
        return body


def trailer_length(enc):
    return 8 if enc == "gzip" else 4


def trailer(enc, inflated):
    """The stream's end for N zero bytes: gzip's CRC-32 and size, zlib's Adler-32."""
    zeros = bytes(PIECE)
    check = zlib.crc32(b"") if enc == "gzip" else zlib.adler32(b"")
    left = inflated
    while left > 0:
        piece = zeros[: min(PIECE, left)]
        check = zlib.crc32(piece, check) if enc == "gzip" else zlib.adler32(piece, check)
        left -= len(piece)
    if enc == "gzip":
        return check.to_bytes(4, "little") + (inflated & 0xFFFFFFFF).to_bytes(4, "little")
    return check.to_bytes(4, "big")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            self.rfile.read(length)
        self.handle_any("POST")

    def handle_any(self, method):
        parts = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(parts.query, keep_blank_values=True).items()}
        if parts.path == "/log":
            with events_lock:
                body = json.dumps(events).encode()
            answer_json(self, body)
            return
        enc = query.get("enc", DEFAULTS["enc"])
        inflated = int(query.get("inflated", DEFAULTS["inflated"]))
        declared = query.get("length", DEFAULTS["length"]) == "1"
        body = compressed(enc, inflated)
        step = 64 * 1024
        pieces = (body[start: start + step] for start in range(0, len(body), step))
        sent, complete = 0, False
        try:
            sent, complete = stream_answer(self, len(body), pieces, declared,
                                           [("Content-Encoding", enc)])
        finally:
            with events_lock:
                events.append({"tag": query.get("tag", ""), "path": parts.path, "method": method,
                               "accept_encoding": self.headers.get("Accept-Encoding"),
                               "sent": sent, "complete": complete})
            self.close_connection = True


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--enc", default="gzip", choices=sorted(WBITS))
    parser.add_argument("--inflated", default="0")
    parser.add_argument("--length", default="1")
    options = parser.parse_args()
    DEFAULTS.update(enc=options.enc, inflated=options.inflated, length=options.length)
    serve_until_closed(Handler)
