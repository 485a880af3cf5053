"""Serving HTTP on 127.0.0.1 for the test peers.

TLS: wrapping the listening socket would do every handshake inside accept(), on
the one thread that accepts: a client that connects and then says nothing
(a browser's spare connection, a client starved on a busy machine) would
hold back every later connection. Here each connection does its handshake
on its own thread, bounded in time; one that fails or stalls is closed
without reaching the handler, so it is never logged or answered.
"""

import json
import os
import ssl
import sys
import threading
from http.server import ThreadingHTTPServer

HANDSHAKE_TIMEOUT_S = 30


def serve_tls(server, cert, key):
    """Makes a socketserver.ThreadingMixIn server speak TLS with cert/key."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    plain_get_request = server.get_request
    plain_finish_request = server.finish_request

    def get_request():
        sock, address = plain_get_request()
        return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(request, client_address):
        timeout = request.gettimeout()
        request.settimeout(HANDSHAKE_TIMEOUT_S)
        try:
            request.do_handshake()
        except OSError:  # ssl.SSLError and socket.timeout among them
            return
        request.settimeout(timeout)
        plain_finish_request(request, client_address)

    server.get_request = get_request
    server.finish_request = finish_request


def watch_stdin():
    """Ends the process once standard input closes: the test has gone."""
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except Exception:
        pass
    os._exit(0)


def serve_until_closed(handler, cert=None, key=None, lifetime_s=300):
    """Serves handler on a free port, printed as "PORT <n>", over TLS when a
    cert is given, until standard input closes or lifetime_s pass."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if cert:
        serve_tls(server, cert, key)
    threading.Thread(target=watch_stdin, daemon=True).start()
    threading.Timer(lifetime_s, lambda: os._exit(0)).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


def answer_json(handler, body):
    """Answers a JSON body (bytes) with 200 and closes the connection."""
    handler.send_response(200)
    handler.send_header("Content-Type", "application/json")
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Connection", "close")
    handler.end_headers()
    handler.wfile.write(body)
    handler.close_connection = True


def stream_answer(handler, length, pieces, declared, headers=()):
    """Answers 200 with the byte strings from pieces (length bytes in all),
    with Content-Length declared or chunked, and extra headers after the
    Content-Type. Returns (bytes of body sent, whether all of it went): the
    client may close part way, which ends the sending, not the server."""
    sent = 0
    try:
        handler.send_response(200)
        handler.send_header("Content-Type", "application/octet-stream")
        for name, value in headers:
            handler.send_header(name, value)
        handler.send_header("Connection", "close")
        if declared:
            handler.send_header("Content-Length", str(length))
        else:
            handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        for piece in pieces:
            if declared:
                handler.wfile.write(piece)
            else:
                handler.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
            sent += len(piece)
        if not declared:
            handler.wfile.write(b"0\r\n\r\n")
        handler.wfile.flush()
        return sent, True
    except OSError:
        return sent, False
